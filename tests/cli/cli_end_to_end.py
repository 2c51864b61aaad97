#!/usr/bin/env python3
"""End-to-end tests of ovalis-cli: the whole report of an example, results
written by extension, and the exit status of failures.

The expected report (expected/wings-small-variation.txt, without its date
line) was checked line by line against an independent implementation
(tests/core/analysis/check_compute_report.py ../examples/wings-small-variation.lmk)
and the header and summary lines by hand.

    cli_end_to_end.py PATH/TO/ovalis-cli     (run from tests/)
"""
import os
import re
import subprocess
import sys
import tempfile

CLI = sys.argv[1]
failures = []


def run(*args, env=None):
    e = dict(os.environ)
    # A settings file of its own, so a user's stored decimal comma or plot
    # options cannot change the outcome.
    e["XDG_CONFIG_HOME"] = CONFIG
    e.update(env or {})
    return subprocess.run([CLI, *args], capture_output=True, text=True, env=e)


def check(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    CONFIG = os.path.join(tmp, "config")

    # The whole report, minus the date line.
    r = run("../examples/wings-small-variation.lmk")
    check(r.returncode == 0, "report run exits 0, got %d: %s" % (r.returncode, r.stderr))
    lines = r.stdout.split("\n")
    check(re.fullmatch(r"Program version: 1\.36, Date/time: \d\d/\d\d/\d{4} \d\d:\d\d:\d\d", lines[1]) is not None,
          "date line: %r" % lines[1])
    expected = open("cli/expected/wings-small-variation.txt").read()
    actual = "\n".join(lines[:1] + lines[2:])
    if actual != expected:
        import difflib
        failures.append("report differs:\n" + "".join(difflib.unified_diff(
            expected.splitlines(True), actual.splitlines(True), "expected", "actual")))
    check(r.stderr == "", "nothing on standard error when it is not a terminal: %r" % r.stderr)

    # The decimal character stored in the settings file is used.
    os.makedirs(os.path.join(CONFIG, "lmk"))
    with open(os.path.join(CONFIG, "lmk", "Ovalis.ini"), "w") as f:
        f.write("[Config]\r\nDecimalChar=,\r\n")
    r = run("../examples/wings-small-variation.lmk")
    check(r.returncode == 1 and "Bad decimal character in coordinates?" in r.stderr,
          "a stored decimal comma reads the file with commas: %d %r" % (r.returncode, r.stderr))
    r = run("--decimal", ".", "../examples/wings-small-variation.lmk")
    check(r.returncode == 0 and "Largest possible Procrustes d = 1.570796" in r.stdout,
          "--decimal overrides the stored character")
    os.remove(os.path.join(CONFIG, "lmk", "Ovalis.ini"))

    # Results written in the form their extension selects, with report lines.
    out = lambda name: os.path.join(tmp, name)
    r = run("--quiet", "--save-procrustes", out("pd.csv"), "--save-tangent-to-ref", out("td.M"),
            "--save-aligned", out("aligned.kmx"), "--save-consensus", out("consensus.lmk"),
            "--save-centroid-sizes", out("csize.kmx"), "--plot", out("plot.svg"),
            "../examples/wings-large-variation.kmx")
    check(r.returncode == 0, "saving run exits 0: %r" % r.stderr)
    check(r.stdout == "", "--quiet prints no report")
    pd = open(out("pd.csv"), newline="").read().split("\r\n")
    check(pd[0] == "' pd.csv" and len(pd) == 1 + 30 + 2 and pd[1].count(",") == 29,
          "CSV matrix form: %r" % pd[:2])
    check(open(out("td.M"), newline="").read().startswith("TD.M=[\r\n"), "MATLAB vector form")
    check(open(out("consensus.lmk"), newline="").read().startswith("LM=12\r\n"), "consensus in the landmark form")
    check(open(out("aligned.kmx"), newline="").read().split("\r\n")[4] == "1 30L 24 0", "aligned matrix header")
    check(open(out("plot.svg")).read().lstrip().startswith("<?xml"), "SVG plot")

    # The aligned specimens read back as data.
    r = run("--quiet", out("aligned.kmx"))
    check(r.returncode == 0, "aligned specimens read back as data: %r" % r.stderr)

    # One thread or several: the same report and the same files, byte for byte.
    runs = []
    for threads in ("1", "3"):
        # The same names both times: files and report lines name them.
        saved = [out("threads.kmx"), out("threads.csv")]
        r = run("--threads", threads, "--save-procrustes", saved[0], "--save-tangent", saved[1],
                "../examples/wings-large-variation.kmx")
        check(r.returncode == 0, "--threads %s exits 0: %r" % (threads, r.stderr))
        report = r.stdout.split("\n")
        runs.append((report[:1] + report[2:], [open(f, "rb").read() for f in saved]))
    check(runs[0][0] == runs[1][0], "--threads 1 and --threads 3 give the same report")
    check(runs[0][1] == runs[1][1], "--threads 1 and --threads 3 write the same files")

    # Failures: exit 1 for data and analysis errors, 2 for usage errors.
    cases = [
        (["../examples/no-such-file.lmk"], 1, "no-such-file.lmk"),
        (["core/workspace/data/two-specimens.lmk"], 1, "Need at least three specimens. Ver. 1.36"),
        (["core/workspace/data/not-data.txt"], 1, "Unknown file extension: .TXT. Ovalis Ver. 1.36"),
        (["--reference", "core/workspace/data/square-reference.lmk", "../examples/wings-small-variation.lmk"], 1,
         "The reference has 4 2D landmarks, the data have 12 2D landmarks."),
        (["--save-procrustes", out("pd.txt"), "../examples/wings-small-variation.lmk"], 1,
         "Invalid file type: .TXT"),
        (["--plot", out("plot.gif"), "../examples/wings-small-variation.lmk"], 1,
         "Unsupported file type for pictures of screen. Ovalis Ver. 1.36"),
        ([], 2, "no data file given"),
        (["--scaling", "none", "x.lmk"], 2, "--scaling must be cos or unit"),
        (["--plot-size", "10x10", "x.lmk"], 2, "--plot-size"),
        (["a.lmk", "b.lmk"], 2, "only one data file"),
        (["--threads", "0", "x.lmk"], 2, "--threads expects a number of threads from 1 to 1024, not '0'"),
    ]
    for args, status, message in cases:
        r = run(*args)
        check(r.returncode == status and message in r.stderr,
              "%s: expected %d with %r, got %d with %r" % (args, status, message, r.returncode, r.stderr))
    check(not os.path.exists(out("pd.txt")), "a refused extension writes no file")

    r = run("--help")
    check(r.returncode == 0 and "--projection orthogonal|stereographic|none" in r.stdout, "--help")

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("ovalis-cli end-to-end: all checks passed")
