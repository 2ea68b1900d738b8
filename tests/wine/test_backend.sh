#!/usr/bin/env bash
# The Win32 backend's own checks (platform/win32/checks), for one bitness
# (x86|x64): handles, enumeration, ANSI captions, kernel calls, geometry,
# styles, timers, input, painting, fonts and pictures on a real desktop.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach
ql_run_checks "$arch" ql_win32_checks ' ok$' "every backend check passes"
ql_finish
