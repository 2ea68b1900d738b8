#!/usr/bin/env bash
# The Win32 backend's own checks (tests/win32_checks), for one bitness
# (x86|x64): handles, enumeration, ANSI captions, kernel calls, geometry,
# styles, timers, input, painting, fonts and pictures on a real desktop.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach
checks=$(ql_tool "$arch" ql_win32_checks)
launcher=$(ql_tool "$arch" launch_at)
ql_require_file "$checks"
ql_require_file "$launcher"
# With a start-up position: new windows' default position is then not the
# screen's corner (the default position check).
ql_wine "$arch" "$(ql_winpath "$launcher")" 210 170 "$(ql_winpath "$checks")" | tr -d '\r' | grep -v ' ok$'
status=${PIPESTATUS[0]}
ql_expect_eq "every backend check passes (exit status)" 0 "$status"
ql_finish
