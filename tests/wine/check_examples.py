#!/usr/bin/env python3
"""Checks the examples that cannot run under Wine (PowerShell, C#, VBA)
and the ones that can, against the type library's source:

- each creates the class through the ProgID (library name "." class name)
  or, for C++, through the generated identifiers;
- every member it writes is a property of _Display, spelt as there; it
  reads none (the properties are write-only) and calls Popup;
- the values it writes are ones the component takes: icon codes 1-8 or 99,
  display times 0-65, sizes 0 or at least the design size, opacity 0-100.

    check_examples.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

src = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
idl = (src / "component/win32/Quenlow.idl").read_text()

library = re.search(r"\blibrary\s+(\w+)", idl).group(1)
coclass = re.search(r"\bcoclass\s+(\w+)", idl).group(1)
progid = f"{library}.{coclass}"
interface = re.search(r"interface\s+(\w+)\s*:\s*IDispatch\s*\{(.*?)\};", idl, re.S)
properties = set(re.findall(r"propput\]\s*HRESULT\s+(\w+)\s*\(", interface.group(2)))
methods = set(re.findall(r"\]\s*HRESULT\s+(\w+)\s*\(\s*\)", interface.group(2)))
assert properties and "Popup" in methods, "cannot read _Display from Quenlow.idl"

# Values the component takes without a start-up error or a silent surprise.
def valid(name, value):
    return {
        "Icon": lambda v: 1 <= v <= 8 or v == 99,
        "DisplayTimeSeconds": lambda v: 0 <= v <= 65,
        "PopupHeight": lambda v: v == 0 or v >= 1230,
        "PopupWidth": lambda v: v == 0 or v >= 5160,
        "TransparencyLevel": lambda v: 0 <= v <= 100,
    }.get(name, lambda v: True)(value)

# Per example: how the object is created, and how a member write, a member
# read and a call look in that language (the object variable is found from
# the creation line).
scripted = {
    "hello.vbs": (r"Set\s+(\w+)\s*=\s*CreateObject\(\"([^\"]+)\"\)", "'"),
    "hello.js": (r"(?:var\s+)?(\w+)\s*=\s*new\s+ActiveXObject\(\"([^\"]+)\"\)", "//"),
    "hello.ps1": (r"(\$\w+)\s*=\s*New-Object\s+-ComObject\s+([\w.]+)", "#"),
    "Hello.cs": (r"Type\.GetTypeFromProgID\(\"([^\"]+)\".*?\n.*?dynamic\s+(\w+)\s*=", "//"),
    "Quenlow.bas": (r"Set\s+(\w+)\s*=\s*CreateObject\(\"([^\"]+)\"\)", "'"),
}

failures = []


def fail(where, message):
    failures.append(f"{where}: {message}")


def strip_comment(line, marker):
    # Comment markers inside string literals are rare enough in these
    # examples to ignore; a quote count keeps "http://" safe.
    at = 0
    while True:
        at = line.find(marker, at)
        if at < 0:
            return line
        if line[:at].count('"') % 2 == 0:
            return line[:at]
        at += len(marker)


for name, (creation, comment) in scripted.items():
    path = src / "examples" / name
    if not path.exists():
        fail(name, "missing")
        continue
    text = path.read_text()
    match = re.search(creation, text, re.S)
    if not match:
        fail(name, "does not create the object the expected way")
        continue
    if name == "Hello.cs":
        used_progid, var = match.group(1), match.group(2)
    else:
        var, used_progid = match.group(1), match.group(2)
    if used_progid != progid:
        fail(name, f"creates '{used_progid}', not '{progid}'")
    written, called = [], False
    for number, raw in enumerate(text.splitlines(), 1):
        line = strip_comment(raw, comment).strip()
        where = f"{name}:{number}"
        for m in re.finditer(re.escape(var) + r"\.(\w+)", line):
            rest = line[m.end():]
            member_name = m.group(1)
            assign = re.match(r"\s*=(?!=)\s*(.*?)\s*;?\s*$", rest)
            if assign:
                if member_name not in properties:
                    fail(where, f"writes '{member_name}', which is not a property of _Display")
                    continue
                written.append(member_name)
                value = re.sub(r"^\((short|int|long)\)\s*", "", assign.group(1))
                if re.fullmatch(r"-?\d+", value) and not valid(member_name, int(value)):
                    fail(where, f"{member_name} = {value} is outside what the component takes")
            elif member_name in methods:
                called = True
            elif member_name in properties:
                fail(where, f"reads '{member_name}', which is write-only")
            else:
                fail(where, f"uses '{member_name}', which _Display does not have")
    if not called:
        fail(name, "never calls Popup")
    if not written:
        fail(name, "writes no property")

# The C++ example binds early: the generated interface, every put_ a real
# property, and the class and interface identifiers from the header.
cpp = src / "examples/cpp/hello.cpp"
if cpp.exists():
    text = cpp.read_text()
    if '#include "Quenlow_h.h"' not in text:
        fail("cpp/hello.cpp", "does not include the generated header")
    if not re.search(r"CoCreateInstance\(\s*CLSID_" + coclass + r"\b.*IID_" + interface.group(1), text, re.S):
        fail("cpp/hello.cpp", "does not create the class through CLSID_/IID_ identifiers")
    for put in re.findall(r"->put_(\w+)\(", text):
        if put not in properties:
            fail("cpp/hello.cpp", f"calls put_{put}, which is not a property of _Display")
    if "->Popup()" not in text:
        fail("cpp/hello.cpp", "never calls Popup")
else:
    fail("cpp/hello.cpp", "missing")

# The registration-free manifests name the identifiers of the type library.
guids = {
    "library": re.search(r"uuid\(([0-9A-Fa-f-]+)\)\s*,\s*version\(1\.0\)\s*,\s*lcid", idl).group(1).upper(),
    "coclass": re.search(r"uuid\(([0-9A-Fa-f-]+)\)[^\]]*\]\s*coclass", idl, re.S).group(1).upper(),
    "interface": re.search(r"uuid\(([0-9A-Fa-f-]+)\)[^\]]*\]\s*interface", idl, re.S).group(1).upper(),
}
manifest = (src / "component/win32/Quenlow.X.manifest").read_text()
for attribute, key in (("clsid", "coclass"), ("tlbid", "library"), ("iid", "interface")):
    for value in re.findall(attribute + r'="\{([^}]+)\}"', manifest):
        if value.upper() != guids[key]:
            fail("Quenlow.X.manifest", f"{attribute} {value} is not the type library's {key}")
if f'progid="{progid}"' not in manifest:
    fail("Quenlow.X.manifest", f"does not name the ProgID {progid}")
if 'threadingModel="Apartment"' not in manifest:
    fail("Quenlow.X.manifest", "does not declare the apartment threading model")

if failures:
    print("\n".join("FAIL " + f for f in failures))
    sys.exit(1)
print(f"ok   the examples use {progid} and only the properties {', '.join(sorted(properties))}")
