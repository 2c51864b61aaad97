#!/usr/bin/env python3
"""End-to-end tests of the data forms of ovalis-cli: the examples written
as tables, Morphologika files and markups files (one file per specimen, as
a folder and as a list) give the report of the same data as a landmark
file; each missing-landmark policy gives the report of the data dropped by
hand; refused files say what to do.

    cli_forms.py PATH/TO/ovalis-cli     (run from tests/)
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_forms as forms  # noqa: E402

CLI = sys.argv[1]
failures = []


def run(*args):
    e = dict(os.environ)
    e["XDG_CONFIG_HOME"] = CONFIG
    return subprocess.run([CLI, *args], capture_output=True, text=True, env=e)


def check(condition, what):
    if not condition:
        failures.append(what)


def body(report):
    """The report without the date line, the data file's name, the
    coordinate system of markups and what was dropped, which tell the
    files apart (the last two are checked on their own)."""
    return [l for l in report.split("\n")[2:]
            if not l.startswith(("Data file: ", "Markups coordinate system: ", "Missing landmarks: "))]


def same_report(args, reference, what):
    r = run(*args)
    if r.returncode != 0:
        failures.append("%s: exit %d: %s" % (what, r.returncode, r.stderr))
        return r
    if body(r.stdout) != body(reference):
        import difflib
        failures.append("%s: report differs:\n%s" % (what, "".join(difflib.unified_diff(
            [l + "\n" for l in body(reference)], [l + "\n" for l in body(r.stdout)], "lmk", what))))
    return r


with tempfile.TemporaryDirectory() as tmp:
    CONFIG = os.path.join(tmp, "config")
    at = lambda name: os.path.join(tmp, name)

    wings = forms.read_lmk("../examples/wings-small-variation.lmk")
    skulls = forms.read_lmk("../examples/skulls-large-variation.lmk")
    forms.write_lmk(wings, at("wings.lmk"))
    forms.write_lmk(skulls, at("skulls.lmk"))
    wings_report = run(at("wings.lmk")).stdout
    skulls_report = run(at("skulls.lmk")).stdout
    check("There are 30 2D specimens with 12 landmarks." in wings_report, "the wings as .lmk: %r" % wings_report)

    # 2D: every table layout and Morphologika.
    forms.write_wide(wings, at("wide.csv"))
    forms.write_wide(wings, at("semicolon.csv"), sep=";", decimal=",", header="LM")
    forms.write_wide(wings, at("bare.tsv"), sep="\t", header=None, ids=False)
    forms.write_long(wings, at("long.csv"))
    forms.write_wide(wings, at("spreadsheet.txt"))
    forms.write_morphologika(wings, at("wings-morphologika.txt"))
    for args in ([at("wide.csv")], [at("semicolon.csv")], ["--dimension", "2", at("bare.tsv")], [at("long.csv")],
                 ["--format", "table", at("spreadsheet.txt")],
                 ["--format", "morphologika", at("wings-morphologika.txt")]):
        same_report(args, wings_report, " ".join(os.path.basename(a) for a in args))

    # 3D: tables, and markups of one specimen per file, as a folder and as
    # a list of files.
    forms.write_wide(skulls, at("skulls.csv"))
    forms.write_long(skulls, at("skulls-long.csv"))
    os.makedirs(at("json"))
    os.makedirs(at("fcsv"))
    for sid, points in skulls:
        forms.write_markups_json(points, at("json/%s.mrk.json" % sid))
        forms.write_fcsv(points, at("fcsv/%s.fcsv" % sid))
    fcsv_files = sorted(at("fcsv/" + n) for n in os.listdir(at("fcsv")))
    for args in ([at("skulls.csv")], [at("skulls-long.csv")], [at("json")], fcsv_files):
        same_report(args, skulls_report, os.path.basename(args[0]))
    r = run(at("json"))
    check("Markups coordinate system: LPS (read as given)" in r.stdout, "markups report their coordinate system")
    check("Data file: %s\n" % at("json") in r.stdout, "a folder is named in the report")
    r = run(*fcsv_files)
    check("Data file: %s and 19 more\n" % fcsv_files[0] in r.stdout, "a list of files is named by its first")

    # Several landmark files as one sample give the report of one file.
    forms.write_lmk(wings[:10], at("part1.lmk"))
    forms.write_lmk(wings[10:], at("part2.lmk"))
    same_report([at("part1.lmk"), at("part2.lmk")], wings_report, "two landmark files")

    # The first file of another shape stops the reading, named.
    r = run(at("json"), at("wings.lmk"))
    check(r.returncode == 1 and r.stderr == "%s: 12 2D landmarks, but the files before hold 10 3D landmarks\n"
          % at("wings.lmk"), "a file of another shape: %r" % r.stderr)

    # A file of another extension: refused with a hint, read once its form is named.
    os.rename(at("wings.lmk"), at("wings.dat"))
    r = run(at("wings.dat"))
    check(r.returncode == 1 and r.stderr == "%s: Unknown file extension: .DAT. Ovalis Ver. 1.36\n"
          "Its content reads as the landmark form: name that form to read it.\n" % at("wings.dat"),
          "refused with a hint: %r" % r.stderr)
    same_report(["--format", "landmark", at("wings.dat")], wings_report, "--format landmark")
    r = run(at("wings-morphologika.txt"))
    check("Its content reads as the morphologika form" in r.stderr, "a Morphologika file is recognised")

    # Missing landmarks: each policy gives what dropping by hand gives.
    holed = [[sid, [list(p) for p in points]] for sid, points in wings]
    holed[3][1][4] = ["", ""]
    holed[7][1][0][1] = "NA"
    forms.write_wide(holed, at("holed.csv"))
    r = run(at("holed.csv"))
    check(r.returncode == 1 and r.stderr == "%s:5: Missing landmarks are not permitted\nThe first missing landmark is "
          "landmark 5 of specimen 4 (ID=%s); the policies for missing landmarks are refuse, drop-landmarks, "
          "drop-specimens and estimate.\n" % (at("holed.csv"), wings[3][0]),
          "missing landmarks refused by default, with the first one: %r" % r.stderr)
    by_hand = [[sid, [p for k, p in enumerate(points) if k not in (0, 4)]] for sid, points in wings]
    forms.write_lmk(by_hand, at("no-landmarks.lmk"))
    r = same_report(["--missing", "drop-landmarks", at("holed.csv")], run(at("no-landmarks.lmk")).stdout,
                    "drop-landmarks")
    check("Missing landmarks: dropped 2 landmarks (1, 5), missing in 2 specimens; 10 landmarks kept" in r.stdout,
          "the report says which landmarks were dropped: %r" % r.stdout[:400])
    by_hand = [s for k, s in enumerate(wings) if k not in (3, 7)]
    forms.write_lmk(by_hand, at("no-specimens.lmk"))
    r = same_report(["--missing", "drop-specimens", at("holed.csv")], run(at("no-specimens.lmk")).stdout,
                    "drop-specimens")
    check("Missing landmarks: dropped 2 specimens (ID=%s, ID=%s); 28 specimens kept" % (wings[3][0], wings[7][0])
          in r.stdout, "the report says which specimens were dropped")

    # Estimated: against the same superimposition done here, the estimates
    # put where each specimen's fit on its present landmarks maps the
    # consensus's.
    r = run("--missing", "estimate", "--projection", "none", "--save-aligned", at("estimated.csv"),
            "--save-centroid-sizes", at("estimated-sizes.kmx"), at("holed.csv"))
    check(r.returncode == 0, "estimate: %r" % r.stderr)
    check("Missing landmarks: 2 landmarks of 2 specimens estimated in the superimposition (ID=%s: 5; ID=%s: 1)"
          % (wings[3][0], wings[7][0]) in r.stdout, "the report says what is estimated: %r" % r.stdout[:400])
    check("Missing landmarks estimated: 2 landmarks of 2 specimens." in r.stdout, "the estimates are reported")
    missing = {3: {4}, 7: {0}}
    raw = [[complex(x, y) for x, y in points] for _, points in wings]

    def fit(x, target, keep):
        """The least-squares similarity of x's landmarks keep onto target's,
        as a function of a point."""
        xm = sum(x[i] for i in keep) / len(keep)
        tm = sum(target[i] for i in keep) / len(keep)
        a = sum((x[i] - xm).conjugate() * (target[i] - tm) for i in keep) / sum(abs(x[i] - xm) ** 2 for i in keep)
        return lambda z: a * (z - xm) + tm, lambda z: (z - tm) / a + xm

    def normalised(x):
        m = sum(x) / len(x)
        size = sum(abs(z - m) ** 2 for z in x) ** 0.5
        return [(z - m) / size for z in x]

    def estimated(x, k, target):
        keep = [i for i in range(12) if i not in missing.get(k, ())]
        back = fit(x, target, keep)[1]
        return [back(target[i]) if i in missing.get(k, ()) else x[i] for i in range(12)]

    consensus = normalised(raw[0])
    for _ in range(200):
        aligned = []
        for k, x in enumerate(raw):
            x = normalised(estimated(x, k, consensus))
            aligned.append(normalised([fit(x, consensus, range(12))[0](z) for z in x]))
        consensus = normalised([sum(a[i] for a in aligned) / len(aligned) for i in range(12)])
    rows = [l.split(",") for l in open(at("estimated.csv")).read().split("\n")[1:] if l]
    worst = 0.0
    for k, row in enumerate(rows):
        got = [complex(float(row[1 + 2 * i]), float(row[2 + 2 * i])) for i in range(12)]
        # The program's consensus has its own orientation (its principal axes).
        turn = sum(a.conjugate() * g for a, g in zip(aligned[k], got))
        worst = max(worst, max(abs(a * turn / abs(turn) - g) for a, g in zip(aligned[k], got)))
    # Its iterations stop once a step moves the consensus by less than
    # the square root of 1e-7.
    check(len(rows) == 30 and worst < 1e-7 ** 0.5, "estimated aligned specimens differ by %g" % worst)
    sizes = [float(v) for v in open(at("estimated-sizes.kmx")).read().split("\n")[2:] if v.strip()]
    for k in missing:
        x = estimated(raw[k], k, consensus)
        m = sum(x) / 12
        size = sum(abs(z - m) ** 2 for z in x) ** 0.5
        check(abs(sizes[k] - size) < 1e-4 * size, "centroid size with the estimates: %g, not %g" % (sizes[k], size))
    few = [[sid, [list(p) for p in points]] for sid, points in wings]
    for i in range(10):
        few[2][1][i] = ["", ""]
    forms.write_wide(few, at("few.csv"))
    r = run("--missing", "estimate", at("few.csv"))
    check(r.returncode == 1 and "Specimen 3 (ID=%s) has 2 landmarks present: at least 3 are needed to estimate "
          "its missing landmarks" % wings[2][0] in r.stderr, "too few landmarks to estimate: %r" % r.stderr)

    # A digitiser's -1 for a landmark it could not place, only when asked.
    shifted = [[sid, [[x + 100, y + 100] for x, y in points]] for sid, points in wings]
    forms.write_lmk(shifted, at("shifted.lmk"))
    shifted[5][1][2] = [-1, -1]
    forms.write_lmk(shifted, at("negative.lmk"))
    r = run("--negative-missing", "--missing", "drop-specimens", at("negative.lmk"))
    check(r.returncode == 0 and "dropped 1 specimens" in r.stdout, "--negative-missing: %r" % r.stderr)
    r = run(at("negative.lmk"))
    check(r.returncode == 0 and "Missing" not in r.stdout, "negative coordinates are coordinates by default")

    # Aligned specimens and consensus as tables read back as the same data.
    r = run("--quiet", "--save-aligned", at("aligned.csv"), "--save-consensus", at("consensus.csv"), at("wide.csv"))
    check(r.returncode == 0, "saving tables: %r" % r.stderr)
    aligned = open(at("aligned.csv")).read().split("\n")
    check(aligned[0] == "ID," + ",".join("x%d,y%d" % (k, k) for k in range(1, 13)), "aligned header: %r" % aligned[0])
    check(aligned[1].startswith(wings[0][0] + ","), "aligned rows begin with their ID: %r" % aligned[1][:40])
    check(len(aligned) == 32 and aligned[-1] == "", "one row per specimen")
    consensus = open(at("consensus.csv")).read().split("\n")
    check(consensus[1].startswith("Consensus,") and consensus[1].count(",") == 24, "consensus row: %r" % consensus[1])

if failures:
    print("\n".join(failures))
    print("0 passed, %d failed" % len(failures))
    sys.exit(1)
print("cli_forms: all checks passed")
