#!/usr/bin/env python3
# Prints the structure of a sheet PDF from qpdf's JSON, one fact a line, in
# terms of object numbers, so tests compare it with plain text.
import json, sys

from qpdf_objects import load, value_of

objects, trailer = load(sys.argv[1])

def val(n):
    return value_of(objects, n)

def num(ref):
    return int(ref.split()[0])

def show(v):
    if isinstance(v, str):
        return v[2:] if v.startswith(("u:", "b:")) else (str(num(v)) if v.endswith(" R") else v)
    if isinstance(v, list):
        return "[" + " ".join(show(x) for x in v) + "]"
    if isinstance(v, dict):
        return "<<" + " ".join(k + " " + show(x) for k, x in v.items()) + ">>"
    return json.dumps(v)

info = num(trailer["/Info"])
root = num(trailer["/Root"])
catalog = val(root)
tree = num(catalog["/Pages"])
print("info", info, "tree", tree, "catalog", root)
print("keys", " ".join(val(info).keys()))
print("kids", show(val(tree)["/Kids"]), "count", val(tree)["/Count"])
for ref in val(tree)["/Kids"]:
    page = val(num(ref))
    res = page["/Resources"]
    line = ["page", str(num(ref)), "keys", ",".join(page.keys()), "contents", show(page["/Contents"]), "length", show(val(num(page["/Contents"]))["/Length"]),
            "res", ",".join(res.keys())]
    if "/SeparationInfo" in page:
        line += ["sep", show(page["/SeparationInfo"]["/Pages"]), show(val(num(page["/SeparationInfo"]["/Pages"]))),
                 page["/SeparationInfo"]["/DeviceColorant"]]
    if "/ColorSpace" in res:
        line += ["cs", " ".join(k + "=" + show(val(num(v))) for k, v in res["/ColorSpace"].items())]
    print(" ".join(line))
if "/PageLabels" in catalog:
    print("labels", num(catalog["/PageLabels"]), show(val(num(catalog["/PageLabels"]))["/Nums"]))
print("objects", len(objects))
