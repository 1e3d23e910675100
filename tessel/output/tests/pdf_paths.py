#!/usr/bin/env python3
# Prints values of a PDF found by paths from its trailer, one line a path,
# from qpdf's JSON: "/Root/Pages/Kids/0/Resources/ExtGState/GS1/HT".
# References met on the way are followed; the value at the end is shown
# with "@n" in front when a reference led to it, and references inside it
# as "n R", so tests can tell shared objects from copies.
import json, sys

from qpdf_objects import load, value_of

objects, trailer = load(sys.argv[1])

def is_ref(v):
    return isinstance(v, str) and v.endswith(" R")

def val(n):
    return value_of(objects, n)

def show(v):
    if isinstance(v, str):
        return v[2:] if v.startswith(("u:", "b:")) else v
    if isinstance(v, list):
        return "[" + " ".join(show(x) for x in v) + "]"
    if isinstance(v, dict):
        return "<<" + " ".join(k + " " + show(x) for k, x in sorted(v.items())) + ">>"
    return json.dumps(v)

for path in sys.argv[2:]:
    v, number = trailer, None
    for part in [p for p in path.split("/") if p]:
        if isinstance(v, list):
            v = v[int(part)] if int(part) < len(v) else None
        elif isinstance(v, dict):
            v = v.get("/" + part)
        else:
            v = None
        number = None
        while is_ref(v):
            number = int(v.split()[0])
            v = val(number) if number in objects else None
    print(("@%d " % number if number is not None else "") + ("missing" if v is None else show(v)))
