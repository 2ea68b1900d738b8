#!/usr/bin/env python3
"""Writes a fuzz target's seed corpus from the html5lib data: every #data
input of the tree-construction files and every tokenizer input, one file
each, behind a selector byte. The CSS target gets the component's sheet,
the text of every <style> and style="" of the inputs; the render target
gets markup with a sheet appended (see render_fuzz.cpp). Leaves a corpus
folder that already has files alone (the fuzzer grows it).

usage: seed_corpus.py TARGET HTML5LIB_DIR SHEET OUT_DIR"""
import hashlib
import json
import os
import re
import sys


def dat_inputs(path):
    lines = open(path, encoding="utf-8", errors="surrogateescape").read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i] == "#data":
            j = i + 1
            while j < len(lines) and lines[j] != "#errors":
                j += 1
            yield "\n".join(lines[i + 1:j])
            i = j
        i += 1


def test_inputs(path):
    try:
        data = json.load(open(path, encoding="utf-8"))
    except (ValueError, UnicodeDecodeError):
        return
    for case in data.get("tests", []):
        text = case.get("input", "")
        if case.get("doubleEscaped"):
            text = text.encode("utf-8", "surrogatepass").decode("unicode_escape")
        yield text


def markup(data_dir):
    for root, _, files in os.walk(data_dir):
        for name in sorted(files):
            path = os.path.join(root, name)
            if name.endswith(".dat"):
                yield from dat_inputs(path)
            elif name.endswith(".test"):
                yield from test_inputs(path)


def encode(text):
    """UTF-8 when the text has no lone surrogate, else raw UTF-16LE (the
    targets' selector bit 0x80)."""
    try:
        return text.encode("utf-8", errors="surrogateescape"), 0
    except UnicodeEncodeError:
        return text.encode("utf-16-le", errors="surrogatepass"), 0x80


def main():
    target, data_dir, sheet_path, out_dir = sys.argv[1:5]
    if os.path.isdir(out_dir) and os.listdir(out_dir):
        return
    os.makedirs(out_dir, exist_ok=True)
    sheet = open(sheet_path, encoding="utf-8", errors="replace").read() if os.path.exists(sheet_path) else ""
    blobs = []
    texts = list(markup(data_dir))
    if target == "css_fuzz":
        css = [sheet] + [m for t in texts for m in re.findall(r"<style[^>]*>(.*?)</style>", t, re.S | re.I)]
        css += [m for t in texts for m in re.findall(r'style="([^"]*)"', t)]
        css += ["a:hover { color: red !important } p > b + i ~ u { margin: 1em -2px }",
                "@media screen { p { x: y } } [title~=a i], #id.cls::before { width: calc(1px + 2%) }"]
        for k, c in enumerate(css):
            body, flag = encode(c)
            blobs.append(bytes([(k % 3) | flag]) + body)
    elif target == "render_fuzz":
        for k, t in enumerate(texts):
            body, flag = encode(t)
            style = sheet.encode("utf-8")[:255] if k % 4 == 0 and not flag else b""
            blobs.append(bytes([(k % 64) | flag, len(style)]) + body + style)
    else:
        for k, t in enumerate(texts):
            body, flag = encode(t)
            blobs.append(bytes([(k % 16) | flag]) + body)
    for blob in blobs:
        with open(os.path.join(out_dir, hashlib.sha1(blob).hexdigest()), "wb") as f:
            f.write(blob)
    print(f"seeded {len(blobs)} inputs into {out_dir}")


if __name__ == "__main__":
    main()
