#!/usr/bin/env python3
"""Checks the events examples that cannot run under Wine (VBScript with a
prefix, PowerShell, C#) against the type library's source: each creates
Quenlow.Display, handles every event of its event interface by the name
and with the number of arguments the library gives it, and shows its
pop-up through ShowPopup, the new interface's method.

    check_event_examples.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

src = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
idl = (src / "component/win32/Quenlow.idl").read_text()
progid = re.search(r"\blibrary\s+(\w+)", idl).group(1) + "." + re.search(r"\bcoclass\s+(\w+)", idl).group(1)
source = re.search(r"\[([^\]]*)\]\s*dispinterface\s+(\w+)\s*;", re.search(r"coclass\s+\w+\s*\{(.*?)\};", idl, re.S).group(1))
events_name = source.group(2) if source and "source" in source.group(1) else None
body = re.search(r"dispinterface\s+" + str(events_name) + r"\s*\{(.*?)\};", idl, re.S)
events = {m.group(1): len([a for a in re.sub(r"\[[^\]]*\]", "", m.group(2)).split(",") if a.strip()])
          for m in re.finditer(r"\]\s*void\s+(\w+)\s*\(([^)]*)\)", body.group(1) if body else "")}
assert events, "cannot read the event interface from Quenlow.idl"
assert re.search(r"HRESULT\s+ShowPopup\s*\(", idl), "cannot find ShowPopup in Quenlow.idl"

failures = []


def fail(where, message):
    failures.append(f"{where}: {message}")


def read(name):
    path = src / "examples" / name
    if not path.exists():
        fail(name, "missing")
        return None
    return path.read_text()


def check_handled(name, handled):
    for event, count in handled.items():
        if event not in events:
            fail(name, f"handles '{event}', which is no event of {events_name}")
        elif count is not None and count != events[event]:
            fail(name, f"'{event}' takes {count} argument(s), the library gives {events[event]}")
    for event in events:
        if event not in handled:
            fail(name, f"does not handle '{event}'")


text = read("events.vbs")
if text is not None:
    m = re.search(r"Set\s+(\w+)\s*=\s*WScript\.CreateObject\(\"([^\"]+)\"\s*,\s*\"(\w+)\"\)", text)
    if not m:
        fail("events.vbs", "does not connect through WScript.CreateObject with a prefix")
    else:
        var, used, prefix = m.groups()
        if used != progid:
            fail("events.vbs", f"creates '{used}', not '{progid}'")
        subs = {s.group(1): len([a for a in s.group(2).split(",") if a.strip()])
                for s in re.finditer(r"^Sub\s+" + re.escape(prefix) + r"(\w+)\s*\(([^)]*)\)", text, re.M)}
        check_handled("events.vbs", subs)
        if not re.search(re.escape(var) + r"\.ShowPopup\b", text):
            fail("events.vbs", "never calls ShowPopup")

text = read("events.ps1")
if text is not None:
    m = re.search(r"(\$\w+)\s*=\s*New-Object\s+-ComObject\s+([\w.]+)", text)
    if not m or m.group(2) != progid:
        fail("events.ps1", f"does not create {progid} with New-Object -ComObject")
    else:
        names = re.search(r"foreach\s*\(\$\w+\s+in\s+([^)]*)\)\s*\{\s*Register-ObjectEvent", text)
        registered = re.findall(r"'(\w+)'", names.group(1)) if names else []
        check_handled("events.ps1", {n: None for n in registered})
        if not re.search(re.escape(m.group(1)) + r"\.ShowPopup\(\)", text):
            fail("events.ps1", "never calls ShowPopup")

text = read("Events.cs")
if text is not None:
    if not re.search(r"new\s+DisplayClass\(\)", text):
        fail("Events.cs", "does not create the imported class")
    handlers = {}
    for h in re.finditer(r"\.(\w+)\s*\+=\s*(\([^)]*\)|\w+)\s*=>", text):
        params = h.group(2).strip("()")
        handlers[h.group(1)] = len([p for p in params.split(",") if p.strip()])
    check_handled("Events.cs", handlers)
    if ".ShowPopup()" not in text:
        fail("Events.cs", "never calls ShowPopup")

if failures:
    print("\n".join("FAIL " + f for f in failures))
    sys.exit(1)
print(f"ok   the events examples handle {', '.join(sorted(events))} and call ShowPopup")
