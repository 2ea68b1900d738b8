#!/usr/bin/env bash
# When the DLL may go (ARCH: x86 or x64), with memhost.exe: a worker thread
# that showed a pop-up and closed it still has its state, whose teardown at
# the thread's end runs code of the DLL (its hidden window and fonts go
# then, and only its own thread can destroy them), so DllCanUnloadNow asked
# on another thread says no while the thread stands, and yes once it has
# ended (or COM let the DLL go at the worker's own last call: a thread's own
# state goes with the DLL, on that thread). A worker that shows a pop-up, lets COM go and ends leaves a
# host that is still running, whether COM unloaded the DLL or not.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:-x86}
ql_attach_registered "$arch" memhost
memhost=$(ql_winpath "$(ql_tool "$arch" memhost)")

line=$(ql_wine "$arch" "$memhost" unload | tr -d '\r' | grep '^shown=')
ql_expect_eq "the worker's pop-up showed" 1 "$(ql_field "$line" shown)"
ql_expect_eq "DllCanUnloadNow while the worker's state stands" no "$(ql_field "$line" while-thread)"
after=$(ql_field "$line" after-thread)
ql_check "once the worker ended the DLL may go, or went with the worker's last call into COM (the control: $after)" \
    test "$after" = yes -o "$after" = unloaded

line=$(ql_wine "$arch" "$memhost" worker 1000 | tr -d '\r' | grep '^shown=')
ql_expect_eq "the host lives on after its only user thread ended" 1 "$(ql_field "$line" survived)"
ql_finish
