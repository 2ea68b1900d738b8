#!/usr/bin/env python3
"""Writes the fuzz seed corpus: every #data input of the html5lib
tree-construction files, one file each, behind a context byte. Leaves a
corpus folder that already has files alone (the fuzzer grows it)."""
import hashlib
import os
import sys


def inputs(dat_path):
    lines = open(dat_path, encoding="utf-8", errors="surrogateescape").read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i] == "#data":
            j = i + 1
            while j < len(lines) and lines[j] != "#errors":
                j += 1
            yield "\n".join(lines[i + 1:j])
            i = j
        i += 1


def main():
    data_dir, out_dir = sys.argv[1], sys.argv[2]
    if os.path.isdir(out_dir) and os.listdir(out_dir):
        return
    os.makedirs(out_dir, exist_ok=True)
    n = 0
    for root, _, files in os.walk(data_dir):
        for name in sorted(files):
            if not name.endswith(".dat"):
                continue
            for k, text in enumerate(inputs(os.path.join(root, name))):
                blob = bytes([k % 16]) + text.encode("utf-8", errors="surrogateescape")
                with open(os.path.join(out_dir, hashlib.sha1(blob).hexdigest()), "wb") as f:
                    f.write(blob)
                n += 1
    print(f"seeded {n} inputs into {out_dir}")


if __name__ == "__main__":
    main()
