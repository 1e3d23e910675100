# The objects and trailer of a PDF file from qpdf's JSON, shared by the
# test scripts that read sheet PDF files.
import json, subprocess


def load(path):
    data = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, check=False).stdout)
    objects = {}
    trailer = None
    for key, value in data["qpdf"][1].items():
        if key == "trailer":
            trailer = value["value"]
        else:
            objects[int(key.split(":")[1].split()[0])] = value
    return objects, trailer


def value_of(objects, n):
    o = objects[n]
    return o["value"] if "value" in o else o["stream"]["dict"]
