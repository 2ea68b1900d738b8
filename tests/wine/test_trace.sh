#!/usr/bin/env bash
# The trace of swallowed failures, under Wine (one bitness):
# - off (no QUENLOW_TRACE, no registry value), a start-up that fails at its
#   display time writes nothing, not even to a file used before;
# - QUENLOW_TRACE naming a file: the same failure appends one line naming
#   Form_Load, the step and the error;
# - the value "Trace" under HKCU\Software\Quenlow does the same when the
#   variable is not set.
set -uo pipefail
source "$(dirname "$0")/lib_motion.sh"
arch=${1:-x86}
ql_motion_attach "$arch"
reg_key='HKCU\Software\Quenlow'
trap "ql_wine $arch reg delete '$reg_key' /f >/dev/null 2>&1; ql_unregister $arch; ql_cleanup_tmp" EXIT
ql_wine "$arch" reg delete "$reg_key" /f >/dev/null 2>&1
unset QUENLOW_TRACE

# One pop-up whose start-up fails at the display time (66 s): the error box
# is read and dismissed from outside, the untagged pop-up closed.
failing_popup() {
    local name=$1
    ql_host2 "$name" "$arch" --time 66 --pump 20000 --until-closed
    local box
    box=$(ql_probe "$arch" msgbox 20000 --title Error)
    ql_check "$name: the error box appears" test -n "$box"
    local pid shown
    pid=$(ql_host2_pid "$name")
    shown=$(ql_probe "$arch" wait 1 10000 --class QuenlowForm | grep -P "\tpid=$pid(\t|$)" | head -n1)
    [ -n "$shown" ] && ql_probe "$arch" close "$(ql_field "$shown" hwnd)"
    ql_host2_wait "$name"
    ql_expect_eq "$name: host exit status" 0 "$QL_BG_RC"
}

line_re='Quenlow: Form_Load: display time: error 380: Invalid property value$'
env_log=$QL_TMP/env-trace.log
reg_log=$QL_TMP/reg-trace.log

# Variable on.
export QUENLOW_TRACE=$(ql_winpath "$env_log")
failing_popup with-variable
unset QUENLOW_TRACE
ql_check "variable: the trace file is written" test -s "$env_log"
ql_expect_eq "variable: one line names the routine, the step and the error" 1 \
    "$(tr -d '\r' <"$env_log" | grep -cE "$line_re")"

# Registry value on.
ql_wine "$arch" reg add "$reg_key" /v Trace /d "$(ql_winpath "$reg_log")" /f >/dev/null
failing_popup with-registry
ql_expect_eq "registry: one line names the routine, the step and the error" 1 \
    "$(tr -d '\r' <"$reg_log" 2>/dev/null | grep -cE "$line_re")"

# Off: neither set; the files used before stay as they are.
ql_wine "$arch" reg delete "$reg_key" /f >/dev/null 2>&1
before_env=$(cat "$env_log")
before_reg=$(cat "$reg_log" 2>/dev/null)
failing_popup trace-off
ql_expect_eq "off: nothing more in the variable's file" "$before_env" "$(cat "$env_log")"
ql_expect_eq "off: nothing more in the registry's file" "$before_reg" "$(cat "$reg_log" 2>/dev/null)"

ql_finish
