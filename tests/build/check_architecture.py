#!/usr/bin/env python3
"""Holds docs/ARCHITECTURE.md to the code: every repository path it names in
backticks exists, every table row that names a file and a symbol
(| what | `file` | `symbol` |) finds the symbol in that file, as a whole
name and outside comments, its "Where is it" section has at least twenty
such rows, and its table of layers (| `folder/` | may include | `a/`, `b/` |)
is the include rule the code keeps: no folder includes from a folder that
its row does not allow, nor from a folder of the repository that is no
layer at all (tests/, testkit/).

    check_architecture.py SOURCE_DIR [DOC]     exit 0 held, 1 not

DOC defaults to SOURCE_DIR/docs/ARCHITECTURE.md.
"""
import os
import re
import sys
from pathlib import Path

MIN_WHERE_ROWS = 20
SOURCES = {".h", ".hpp", ".inl", ".c", ".cc", ".cpp", ".rc", ".idl"}

# Comments go; string and character literals stay, so that a "//" inside a
# string does not hide the rest of its line.
LEXEME = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"\n]+)"', re.M)


def without_comments(text):
    return LEXEME.sub(lambda m: " " if m.group(0).startswith("/") else m.group(0), text)


def top_folders(src):
    # The folders a path may start with: the usual ones, so that a path into
    # a folder that was renamed away still counts, and whatever is there now.
    known = {"component", "popup", "desktop", "htmlview", "platform", "tests", "testkit", "bench",
             "tools", "examples", "docs", "cmake"}
    here = {p.name for p in src.iterdir() if p.is_dir() and not p.name.startswith(".") and p.name != "out"}
    return known | here


def where_section(doc):
    """The text from a heading that says "Where is it" to the next heading
    of the same or a higher level."""
    m = re.search(r"^(#+)[^\n]*where is it[^\n]*$", doc, re.M | re.I)
    if not m:
        return ""
    level = len(m.group(1))
    rest = doc[m.end():]
    end = re.search(rf"^#{{1,{level}}}[^#]", rest, re.M)
    return rest[: end.start()] if end else rest


def check(src, doc):
    failures = []
    folders = "|".join(sorted(re.escape(f) for f in top_folders(src)))

    for path in sorted(set(re.findall(rf"`((?:{folders})/[^`\s]*)`", doc))):
        if "<" in path or "*" in path:
            continue
        if not (src / path).exists():
            failures.append(f"names {path}, which does not exist")

    # | what | `file` | `symbol` |: the symbol cell may name several.
    row = re.compile(rf"^\|[^|\n]+\|\s*`((?:{folders})/[^`]+)`\s*\|([^|\n]*)\|", re.M)
    texts = {}
    for path, cell in row.findall(doc):
        f = src / path
        symbols = re.findall(r"`([^`]+)`", cell)
        if not symbols:
            failures.append(f"has a row for {path} that names no symbol")
            continue
        if not f.exists():
            continue  # said above
        if not f.is_file():
            failures.append(f"has a row for {path}, which is a folder, not a file")
            continue
        if path not in texts:
            texts[path] = without_comments(f.read_text(errors="replace"))
        for symbol in symbols:
            if not re.search(rf"(?<![\w]){re.escape(symbol)}(?![\w])", texts[path]):
                failures.append(f"says {symbol} is in {path}, which does not have it outside its comments")

    where = {(what.strip(), path) for what, path, _ in
             re.findall(rf"^\|([^|\n]+)\|\s*`((?:{folders})/[^`]+)`\s*\|([^|\n]*`[^|\n]*)\|", where_section(doc), re.M)}
    if len(where) < MIN_WHERE_ROWS:
        failures.append(f"its \"Where is it\" section has {len(where)} distinct rows that name a file and a symbol, "
                        f"not {MIN_WHERE_ROWS}")

    # | `folder/` | may include | `a/`, `b/` |
    layers = re.findall(r"^\|\s*`([\w/]+?)/?`\s*\|\s*may include\s*\|([^|\n]*)\|", doc, re.M | re.I)
    allowed = {folder: {a.rstrip("/") for a in re.findall(r"`([\w/]+/?)`", rest)} for folder, rest in layers}
    if not allowed:
        failures.append("has no table of layers (| `folder/` | may include | `a/`, `b/` |)")
    for folder, may in allowed.items():
        for a in sorted(may - set(allowed)):
            failures.append(f"lets {folder}/ include {a}/, which is no layer of its table")
    tops = top_folders(src)
    for folder, may in allowed.items():
        base = src / folder
        if not base.is_dir():
            continue
        nested = [f for f in allowed if f != folder and f.startswith(folder + "/")]
        for f in sorted(base.rglob("*")):
            rel = f.relative_to(src).as_posix()
            if f.suffix not in SOURCES or not f.is_file() or any(rel.startswith(n + "/") for n in nested):
                continue
            for name in INCLUDE.findall(without_comments(f.read_text(errors="replace"))):
                if name.startswith("."):
                    # Relative to the file; a path that leaves the repository is no layer's.
                    target = os.path.normpath(os.path.join(os.path.dirname(rel), name)).replace(os.sep, "/")
                elif "/" in name:
                    target = name
                else:
                    continue  # beside the file, or a generated header on the include path
                target = target.rsplit("/", 1)[0] if "/" in target else ""
                # The deepest layer that holds the included file.
                owner = max((l for l in allowed if target == l or target.startswith(l + "/")), key=len, default=None)
                if owner is None:
                    if target.split("/")[0] in tops or target.startswith(".."):
                        failures.append(f"{rel} includes {name}, which lies in no layer of its table")
                    continue
                if owner == folder or owner in may:
                    continue
                failures.append(f"{rel} includes {target}/, which the layer {folder}/ may not")
    return failures


def main():
    src = Path(sys.argv[1])
    doc_path = Path(sys.argv[2]) if len(sys.argv) > 2 else src / "docs/ARCHITECTURE.md"
    failures = check(src, doc_path.read_text())
    for f in failures:
        print(f"FAIL docs/ARCHITECTURE.md {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
