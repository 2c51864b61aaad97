#!/usr/bin/env python3
"""Writes the specimens of a landmark file in the other forms the readers
take, so that the end-to-end tests can compare their reports with the
landmark file's. Imported by cli_forms.py."""
import json
import os


def read_lmk(path):
    """[(id, [[x, y(, z)], ...])] of a landmark file of LM= or LM3= specimens."""
    specimens = []
    lines = [l.strip() for l in open(path) if l.strip()]
    i = 0
    while i < len(lines):
        key, _, value = lines[i].partition("=")
        i += 1
        if key.upper() in ("LM", "LM3"):
            n = int(value.split()[0])
            points = [[float(v) for v in lines[i + k].split()] for k in range(n)]
            i += n
            specimens.append([str(len(specimens)), points])
        elif key.upper() == "ID":
            specimens[-1][0] = value.strip()
    return specimens


def dims_of(specimens):
    return len(specimens[0][1][0])


def write_wide(specimens, path, sep=",", decimal=".", header="x1", ids=True):
    d = dims_of(specimens)
    n = len(specimens[0][1])
    axes = "xyz"[:d]
    with open(path, "w") as f:
        if header:
            names = []
            for k in range(1, n + 1):
                for a in axes:
                    names.append("%s%d" % (a, k) if header == "x1" else "LM%d_%s" % (k, a))
            f.write(sep.join((["ID"] if ids else []) + names) + "\n")
        for sid, points in specimens:
            # A text cell (empty, NA) stands for a missing coordinate.
            cells = [v if isinstance(v, str) else repr(v).replace(".", decimal) for p in points for v in p]
            f.write(sep.join(([sid] if ids else []) + cells) + "\n")


def write_long(specimens, path):
    d = dims_of(specimens)
    with open(path, "w") as f:
        f.write("specimen,landmark," + ",".join("xyz"[:d]) + "\n")
        for sid, points in specimens:
            for k, p in enumerate(points, 1):
                f.write("%s,LM%d,%s\n" % (sid, k, ",".join(repr(v) for v in p)))


def write_morphologika(specimens, path):
    d = dims_of(specimens)
    with open(path, "w") as f:
        f.write("'made from a landmark file\n[individuals]\n%d\n[landmarks]\n%d\n[dimensions]\n%d\n"
                % (len(specimens), len(specimens[0][1]), d))
        f.write("[names]\n" + "".join(sid + "\n" for sid, _ in specimens))
        f.write("[rawpoints]\n")
        for k, (sid, points) in enumerate(specimens, 1):
            f.write("'#%d\n" % k)
            for p in points:
                f.write(" ".join(repr(v) for v in p) + "\n")


def write_markups_json(points, path, system="LPS", missing=()):
    cps = []
    for k, p in enumerate(points):
        cp = {"id": str(k + 1), "label": "F-%d" % (k + 1), "position": p, "positionStatus": "defined"}
        if k in missing:
            cp["position"] = []
            cp["positionStatus"] = "missing"
        cps.append(cp)
    doc = {"@schema": "markups-schema-v1.0.3.json#",
           "markups": [{"type": "Fiducial", "coordinateSystem": system, "coordinateUnits": "mm",
                        "controlPoints": cps}]}
    with open(path, "w") as f:
        json.dump(doc, f, indent=4)


def write_fcsv(points, path):
    with open(path, "w") as f:
        f.write("# Markups fiducial file version = 4.11\n# CoordinateSystem = LPS\n"
                "# columns = id,x,y,z,ow,ox,oy,oz,vis,sel,lock,label,desc,associatedNodeID\n")
        for k, p in enumerate(points, 1):
            f.write("%d,%s,0,0,0,1,1,1,0,F-%d,,\n" % (k, ",".join(repr(v) for v in p), k))


def write_lmk(specimens, path):
    with open(path, "w") as f:
        for sid, points in specimens:
            f.write("LM%s=%d\n" % ("3" if len(points[0]) == 3 else "", len(points)))
            for p in points:
                f.write(" ".join(repr(v) for v in p) + "\n")
            f.write("ID=%s\n" % sid)
