#!/usr/bin/env python3
"""Holds docs/ARCHITECTURE.md to the code: every repository path it names in
backticks exists, every row of its "where is it" tables that names a file
and a symbol (| what | `file` | `symbol` |) finds the symbol in that file,
and its table of layers is the include rule the code keeps: no folder
includes from a folder that its row does not allow.

    check_architecture.py SOURCE_DIR        exit 0 held, 1 not
"""
import re
import sys
from pathlib import Path

src = Path(sys.argv[1])
doc = (src / "docs/ARCHITECTURE.md").read_text()
failures = []

folders = "component|popup|desktop|htmlview|platform|tests|testkit|bench|tools|examples|docs|cmake"
for path in sorted(set(re.findall(rf"`((?:{folders})/[^`\s]*)`", doc))):
    if "<" in path or "*" in path:
        continue
    if not (src / path).exists():
        failures.append(f"names {path}, which does not exist")

rows = re.findall(rf"^\|[^|\n]+\| `((?:{folders})/[^`]+)` \| `([^`]+)` \|", doc, re.M)
if len(rows) < 20:
    failures.append(f"its where-is-it tables have {len(rows)} rows that name a file and a symbol, not 20")
for path, symbol in rows:
    f = src / path
    if f.is_file() and symbol not in f.read_text(errors="replace"):
        failures.append(f"says {symbol} is in {path}, which does not have it")

# | `folder/` | may include | `a/`, `b/` |  (the layers table)
layers = re.findall(r"^\| `([\w/]+)/` \| ([^|\n]*) \|", doc, re.M)
allowed = {folder: set(re.findall(r"`([\w/]+)/`", rest)) for folder, rest in layers}
if not allowed:
    failures.append("has no table of layers")
include = re.compile(r'^#include "([\w/]+)/[\w.]+"', re.M)
for folder, may in allowed.items():
    base = src / folder
    if not base.is_dir():
        continue
    nested = [f for f in allowed if f != folder and f.startswith(folder + "/")]
    for f in sorted(base.rglob("*")):
        if f.suffix not in (".h", ".cpp") or any(str(f).startswith(str(src / n) + "/") for n in nested):
            continue
        for target in include.findall(f.read_text(errors="replace")):
            # The deepest layer that holds the included file.
            owner = max((l for l in allowed if target == l or target.startswith(l + "/")), key=len, default=None)
            if owner is None or owner == folder or owner in may:
                continue
            failures.append(f"{f.relative_to(src)} includes {target}/, which the layer {folder}/ may not")

for f in failures:
    print(f"FAIL docs/ARCHITECTURE.md {f}")
sys.exit(1 if failures else 0)
