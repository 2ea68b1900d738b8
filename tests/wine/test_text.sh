#!/usr/bin/env bash
# The canvas's text against GDI's own DrawTextW (tests/win32_checks/
# text_checks.cpp), for one bitness: Tahoma regular, bold and italic at
# 8.25 pt for 96 and 144 dpi; glyph positions within 1 pixel, word spaces
# at least the font's space, italic runs as dark as upright ones.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
arch=${1:?x86 or x64}
ql_attach
ql_run_checks "$arch" ql_text_checks '^    ' "the canvas draws text where and as dark as GDI does"
ql_finish
