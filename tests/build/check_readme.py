#!/usr/bin/env python3
"""Holds the README to the tree: every repository path it names in
backticks exists, every `make TARGET` it names is a target of the Makefile,
and its table of the Wine tests' programs lists exactly the programs that
make dll puts in out/<arch>/testing/ (both bitnesses alike).

    check_readme.py SOURCE_DIR OUT_DIR     exit 0 held, 1 not (the table is
                                           left out, saying so, before make dll)
"""
import re
import sys
from pathlib import Path

src, out = Path(sys.argv[1]), Path(sys.argv[2])
readme = (src / "README.md").read_text()
failures = []

folders = "component|popup|desktop|htmlview|platform|tests|testkit|bench|tools|examples|docs|cmake"
for path in sorted(set(re.findall(rf"`((?:{folders})/[^`\s]*)`", readme))):
    if "<" in path or "*" in path:  # a pattern, not a path
        continue
    if not (src / path).exists():
        failures.append(f"names {path}, which does not exist")

makefile = (src / "Makefile").read_text()
targets = set(re.findall(r"^([a-z][\w-]*)\s*:(?!=)", makefile, re.M))
for target in sorted(set(re.findall(r"`make ([a-z][\w-]*)", readme))):
    if target not in targets:
        failures.append(f"names make {target}, which the Makefile does not have")

start = readme.find("The programs in `out/<arch>/testing/`")
if start < 0:
    failures.append("has no table of the programs in out/<arch>/testing/")
else:
    table = readme[start:readme.find("\n\n", readme.find("|", start))]
    listed = set(re.findall(r"^\| `([\w.-]+\.exe)` \|", table, re.M))
    built = {}
    for arch in ("x86", "x64"):
        folder = out / arch / "testing"
        if folder.is_dir():
            built[arch] = {p.name for p in folder.glob("*.exe")}
    if not built:
        print(f"skipped: the table of test programs needs make dll ({out}/x86/testing is absent)")
    for arch, names in sorted(built.items()):
        for name in sorted(names - listed):
            failures.append(f"does not list {arch}/testing/{name}")
        for name in sorted(listed - names):
            failures.append(f"lists {name}, which {arch}/testing/ does not hold")

for f in failures:
    print(f"FAIL README.md {f}")
if failures:
    sys.exit(1)
print("README.md matches the tree")
