#!/usr/bin/env bash
# When the DLL may go (ARCH: x86 or x64), with memhost.exe: a worker thread
# that showed a pop-up and closed it still has its state, whose teardown at
# the thread's end runs code of the DLL (its hidden window and fonts go
# then), so DllCanUnloadNow says no while the thread stands, and yes once
# it has ended. A worker that shows a pop-up, lets COM go and ends leaves a
# host that is still running, whether COM unloaded the DLL or not.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:-x86}
ql_attach_registered "$arch" memhost
memhost=$(ql_winpath "$(ql_tool "$arch" memhost)")

line=$(ql_wine "$arch" "$memhost" unload | tr -d '\r' | grep '^shown=')
ql_expect_eq "the worker's pop-up showed" 1 "$(ql_field "$line" shown)"
ql_expect_eq "DllCanUnloadNow while the worker's state stands" no "$(ql_field "$line" while-thread)"
ql_expect_eq "DllCanUnloadNow once the worker ended (the control)" yes "$(ql_field "$line" after-thread)"

line=$(ql_wine "$arch" "$memhost" worker 1000 | tr -d '\r' | grep '^shown=')
ql_expect_eq "the host lives on after its only user thread ended" 1 "$(ql_field "$line" survived)"
ql_finish
