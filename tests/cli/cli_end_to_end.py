#!/usr/bin/env python3
"""End-to-end tests of ovalis-cli: the whole report of an example, results
written by extension, the exit status of failures, errors that say where
their cause lies, hostile files, and settings that cannot be used.

The expected report (expected/wings-small-variation.txt, without its date
line) was checked line by line against an independent implementation
(tests/core/analysis/check_compute_report.py ../examples/wings-small-variation.lmk)
and the header and summary lines by hand.

    cli_end_to_end.py PATH/TO/ovalis-cli     (run from tests/)
"""
import os
import re
import resource
import subprocess
import sys
import tempfile

CLI = sys.argv[1]
failures = []
# The program's version, as its messages and report header give it.
VERSION = subprocess.run([CLI, "--version"], capture_output=True, text=True, check=True).stdout.split()[-1]


def run(*args, env=None, preexec_fn=None):
    e = dict(os.environ)
    # A settings file of its own, so a user's stored decimal comma or plot
    # options cannot change the outcome.
    e["XDG_CONFIG_HOME"] = CONFIG
    e.update(env or {})
    return subprocess.run([CLI, *args], capture_output=True, text=True, env=e, preexec_fn=preexec_fn)


def check(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    CONFIG = os.path.join(tmp, "config")

    # The whole report, minus the date line.
    r = run("../examples/wings-small-variation.lmk")
    check(r.returncode == 0, "report run exits 0, got %d: %s" % (r.returncode, r.stderr))
    lines = r.stdout.split("\n")
    check(re.fullmatch(r"Program version: %s, Date/time: \d\d/\d\d/\d{4} \d\d:\d\d:\d\d" % re.escape(VERSION),
                       lines[1]) is not None,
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

    # The plot's axes carry numbers and titles, whatever the desktop
    # program stored, unless --plot-plain asks for the bare plot.
    titles = (">Procrustes distance (radians)<", ">Tangent distance<", ">0.0<", ">1.0<")
    svg = open(out("plot.svg")).read()
    check(all(t in svg for t in titles), "numbers and titles on the plot")
    os.makedirs(os.path.join(CONFIG, "lmk"), exist_ok=True)
    with open(os.path.join(CONFIG, "lmk", "Ovalis.ini"), "w") as f:
        f.write("[Plt]\r\nAxisNumbers=False\r\n")
    r = run("--quiet", "--plot", out("stored.svg"), "../examples/wings-large-variation.kmx")
    check(r.returncode == 0 and all(t in open(out("stored.svg")).read() for t in titles),
          "a stored AxisNumbers=False leaves the numbers on: %r" % r.stderr)
    os.remove(os.path.join(CONFIG, "lmk", "Ovalis.ini"))
    r = run("--quiet", "--plot-plain", "--plot", out("plain.svg"), "../examples/wings-large-variation.kmx")
    plain = open(out("plain.svg")).read()
    check(r.returncode == 0 and not any(t in plain for t in titles) and plain.count("<circle") > 100,
          "--plot-plain draws the bare plot")

    # Equal aspect: Y = X rises at 45 degrees in a square plot area by
    # default, whatever the desktop program stored; --plot-aspect fill
    # stretches the plot over the whole picture. With real minima the
    # choice makes no difference.
    def blue_line_angle(bmp_path):
        data = open(bmp_path, "rb").read()
        offset, width, height, bits = (int.from_bytes(data[10:14], "little"), int.from_bytes(data[18:22], "little"),
                                       int.from_bytes(data[22:26], "little", signed=True),
                                       int.from_bytes(data[28:30], "little"))
        step = bits // 8
        stride = (width * step + 3) // 4 * 4
        points = []
        for row in range(abs(height)):
            y = abs(height) - 1 - row if height > 0 else row
            line = data[offset + row * stride: offset + row * stride + width * step]
            for x in range(width):
                b, g, r = line[x * step], line[x * step + 1], line[x * step + 2]
                if (r, g, b) == (0, 0, 255):
                    points.append((x, y))
        n = len(points)
        mx = sum(p[0] for p in points) / n
        my = sum(p[1] for p in points) / n
        sxx = sum((p[0] - mx) ** 2 for p in points)
        sxy = sum((p[0] - mx) * (p[1] - my) for p in points)
        import math
        return math.degrees(math.atan(-sxy / sxx)), (width, abs(height))

    os.makedirs(os.path.join(CONFIG, "lmk"), exist_ok=True)
    with open(os.path.join(CONFIG, "lmk", "Ovalis.ini"), "w") as f:
        f.write("[Plt]\r\nEqualAspect=False\r\nDensityColors=False\r\n")
    angles = {}
    for aspect in (None, "equal", "fill"):
        name = out("angle-%s.bmp" % aspect)
        args = ["--quiet", "--plot-plain", "--plot-size", "800x500", "--plot", name]
        args += ["--plot-aspect", aspect] if aspect else []
        r = run(*args, "../examples/wings-large-variation.kmx")
        check(r.returncode == 0, "--plot-aspect %s exits 0: %r" % (aspect, r.stderr))
        angles[aspect], size = blue_line_angle(name)
        check(size == (800, 500), "the picture keeps its size with --plot-aspect %s: %r" % (aspect, size))
    check(abs(angles[None] - 45) < 1 and abs(angles["equal"] - 45) < 1,
          "Y = X at 45 degrees by default and with equal aspect: %r" % angles)
    check(angles["fill"] < 40, "Y = X flatter on a wide picture filled: %r" % angles)
    real = []
    for aspect in ("equal", "fill"):
        r = run("--quiet", "--plot-real-minima", "--plot-aspect", aspect, "--plot", out("real-%s.svg" % aspect),
                "../examples/wings-large-variation.kmx")
        real.append(open(out("real-%s.svg" % aspect)).read())
    check(real[0] == real[1], "with real minima the aspect changes nothing")

    # Density colours by default, one colour with --plot-density off.
    def circle_colours(svg_path):
        return set(re.findall(r'<g fill="none" stroke="(#[0-9a-f]{6})"[^>]*>\s*<circle', open(svg_path).read()))
    r = run("--quiet", "--plot", out("density.svg"), "../examples/wings-large-variation.kmx")
    dens = open(out("density.svg")).read()
    check(r.returncode == 0 and ">pairs per pixel<" in dens and len(circle_colours(out("density.svg"))) > 3,
          "density colours by default: %r" % circle_colours(out("density.svg")))
    r = run("--quiet", "--plot-density", "off", "--plot", out("single.svg"), "../examples/wings-large-variation.kmx")
    check(r.returncode == 0 and circle_colours(out("single.svg")) == {"#000000"}
          and ">pairs per pixel<" not in open(out("single.svg")).read(),
          "--plot-density off draws every dot in the point colour: %r" % circle_colours(out("single.svg")))
    os.remove(os.path.join(CONFIG, "lmk", "Ovalis.ini"))

    # The aligned specimens read back as data.
    r = run("--quiet", out("aligned.kmx"))
    check(r.returncode == 0, "aligned specimens read back as data: %r" % r.stderr)

    # "-" is standard output for every save and the plot, in the form a name
    # without extension gives (KMX where that gives none, PNG for the plot).
    starts = [("--save-aligned", b"LM=12\r\n"), ("--save-consensus", b"LM=12\r\n"),
              ("--save-centroid-sizes", b'" Centroid size\r\n1 30 1 0\r\n'),
              ("--save-procrustes", b'" Procrustes distance (radians)\r\n2 30L 30 0\r\n'),
              ("--save-tangent", b'" Matrix of tangent distances\r\n2 30L 30 0\r\n'),
              ("--save-procrustes-to-ref", b"1 30 1 0\r\n"), ("--save-tangent-to-ref", b"1 30 1 0\r\n"),
              ("--plot", b"\x89PNG\r\n")]
    for option, start in starts:
        r = subprocess.run([CLI, "--quiet", option, "-", "../examples/wings-large-variation.kmx"],
                           capture_output=True, env=dict(os.environ, XDG_CONFIG_HOME=CONFIG))
        check(r.returncode == 0 and r.stdout.startswith(start) and r.stderr.replace(
                  b"QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'\n", b"") == b"",
              "%s - writes to standard output: %d %r %r" % (option, r.returncode, r.stdout[:40], r.stderr))

    # /dev/stdout and the like write where standard output goes: after the
    # report, appended for >>, the file itself kept. A FIFO's reader gets the
    # save, a dangling link's target is created.
    report = out("appended.txt")
    with open(report, "w") as f:
        f.write("before\n")
    with open(report, "a") as f:
        r = subprocess.run([CLI, "--save-procrustes", "/dev/stdout", "--save-aligned", "/dev/fd/1",
                            "../examples/wings-large-variation.kmx"], stdout=f, stderr=subprocess.PIPE,
                           env=dict(os.environ, XDG_CONFIG_HOME=CONFIG))
    text = open(report, newline="").read()
    check(r.returncode == 0 and text.startswith("before\nOvalis ") and text.index("Largest possible") <
          text.index("\nLM=12\r\n") < text.index('" Procrustes distance (radians)\r\n2 30L 30 0'),
          "saves to /dev/stdout follow the report in the appended file: %d %r" % (r.returncode, r.stderr))
    fifo = out("fifo")
    os.mkfifo(fifo)
    reader = subprocess.Popen(["cat", fifo], stdout=subprocess.PIPE)
    r = run("--quiet", "--save-tangent", fifo, "../examples/wings-large-variation.kmx")
    got = reader.communicate()[0]
    check(r.returncode == 0 and got.startswith(b'" Matrix of tangent distances\r\n') and os.path.exists(fifo)
          and not os.path.isfile(fifo), "a FIFO's reader gets the save: %d %r %r" % (r.returncode, r.stderr, got[:30]))
    os.symlink("made-by-link.csv", out("link.csv"))
    r = run("--quiet", "--save-procrustes", out("link.csv"), "../examples/wings-large-variation.kmx")
    check(r.returncode == 0 and os.path.islink(out("link.csv")) and
          open(out("made-by-link.csv")).read().startswith("' link.csv"),
          "a dangling link's target is created: %d %r" % (r.returncode, r.stderr))

    # A save beyond the file-size limit (ulimit -f) fails with status 1, says
    # why, and leaves the old file and nothing else. SIGXFSZ comes to the
    # program with its default action (subprocess restores it), so the
    # program must ignore it itself.
    def file_size_limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
    limited = out("limited")
    os.makedirs(limited)
    for name in ["pd.kmx", "pd.csv", "aligned.lmk"]:
        target = os.path.join(limited, name)
        with open(target, "w") as f:
            f.write("precious")
        option = "--save-aligned" if name.startswith("aligned") else "--save-procrustes"
        r = run("--quiet", option, target, "../examples/wings-large-variation.kmx", preexec_fn=file_size_limit)
        check(r.returncode == 1 and ('Cannot write file "%s". File too large' % target) in r.stderr,
              "%s beyond the file-size limit: expected 1 and the reason, got %d with %r" % (name, r.returncode, r.stderr))
        check(open(target).read() == "precious", "%s beyond the file-size limit keeps the old file" % name)
        check(os.listdir(limited) == [name], "%s beyond the file-size limit leaves no other file: %r" % (name, os.listdir(limited)))
        os.remove(target)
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

    # The pairs streamed (the default) or both matrices kept: the same report
    # and the same files, byte for byte, every picture format and mode.
    for plot_args in ([], ["--plot-real-minima"], ["--plot-to-reference"]):
        runs = []
        for keep in ([], ["--keep-matrices"]):
            saved = [out(n) for n in ("kept.kmx", "kept.m", "kept.png", "kept.svg", "kept.emf", "kept.bmp")]
            files = []
            for picture in saved[2:]:
                r = run(*keep, *plot_args, "--save-procrustes", saved[0], "--save-tangent", saved[1],
                        "--plot", picture, "--plot-size", "500x400", "../examples/skulls-large-variation.lmk")
                check(r.returncode == 0, "%s %s exits 0: %r" % (keep, plot_args, r.stderr))
                files.append(open(picture, "rb").read())
            report = r.stdout.split("\n")
            runs.append((report[:1] + report[2:], [open(f, "rb").read() for f in saved[:2]] + files))
        check(runs[0][0] == runs[1][0], "streamed and kept give the same report %s" % plot_args)
        check(runs[0][1] == runs[1][1], "streamed and kept write the same files %s" % plot_args)

    # A plot that labels its points keeps the matrices, and says why.
    os.makedirs(os.path.join(CONFIG, "lmk"), exist_ok=True)
    with open(os.path.join(CONFIG, "lmk", "Ovalis.ini"), "w") as f:
        f.write("[Plt]\r\nLabelPoints=True\r\n")
    r = run("--quiet", "--plot", out("labels.png"), "../examples/wings-small-variation.lmk")
    check(r.returncode == 0 and "Warning: the distance matrices are kept in memory: the plot labels its points "
          "(LabelPoints in the settings file)\n" in r.stderr, "labelled points keep the matrices: %r" % r.stderr)
    os.remove(os.path.join(CONFIG, "lmk", "Ovalis.ini"))

    # Failures: exit 1 for data and analysis errors, 2 for usage errors.
    cases = [
        (["../examples/no-such-file.lmk"], 1, "no-such-file.lmk"),
        (["core/workspace/data/two-specimens.lmk"], 1,
         "core/workspace/data/two-specimens.lmk: Need at least three specimens. Ver. " + VERSION),
        (["core/workspace/data/not-data.txt"], 1, "Unknown file extension: .TXT. Ovalis Ver. " + VERSION),
        (["--reference", "core/workspace/data/square-reference.lmk", "../examples/wings-small-variation.lmk"], 1,
         "The reference has 4 2D landmarks, the data have 12 2D landmarks."),
        (["--save-procrustes", out("pd.txt"), "../examples/wings-small-variation.lmk"], 1,
         "Invalid file type: .TXT"),
        (["--plot", out("plot.gif"), "../examples/wings-small-variation.lmk"], 1,
         "Unsupported file type for pictures of screen. Ovalis Ver. " + VERSION),
        ([], 2, "no data file given"),
        (["--scaling", "none", "x.lmk"], 2, "--scaling must be cos or unit"),
        (["--plot-size", "10x10", "x.lmk"], 2, "--plot-size"),
        (["--format", "dat", "x.lmk"], 2, "--format must be landmark, matrix, table, morphologika or slicer"),
        (["--missing", "guess", "x.lmk"], 2, "--missing must be refuse, drop-landmarks, drop-specimens or estimate"),
        (["--threads", "0", "x.lmk"], 2, "--threads expects a number of threads from 1 to 1024, not '0'"),
        (["--plot-aspect", "square", "x.lmk"], 2, "--plot-aspect must be equal or fill, not 'square'"),
    ]
    for args, status, message in cases:
        r = run(*args)
        check(r.returncode == status and message in r.stderr,
              "%s: expected %d with %r, got %d with %r" % (args, status, message, r.returncode, r.stderr))
    check(not os.path.exists(out("pd.txt")), "a refused extension writes no file")

    # The data file is never replaced by a result, under any of its names.
    with open("../examples/wings-small-variation.lmk", "rb") as f:
        wings = f.read()
    copy = out("copy.lmk")
    with open(copy, "wb") as f:
        f.write(wings)
    os.symlink(copy, out("copy-link.lmk"))
    for args in (["--save-aligned", copy, copy],
                 [copy, "--save-aligned", os.path.join(os.path.dirname(copy), ".", "copy.lmk")],
                 [copy, "--save-consensus", out("copy-link.lmk")]):
        r = run(*args)
        check(r.returncode == 2 and "and the data file name the same file" in r.stderr,
              "%s: expected a usage error, got %d with %r" % (args, r.returncode, r.stderr))
    with open(copy, "rb") as f:
        check(f.read() == wings, "the data file is left as it was")

    r = run("--help")
    check(r.returncode == 0 and "--projection orthogonal|stereographic|none" in r.stdout, "--help")

    # A report (or help) that cannot be written fails the run.
    for args in (["../examples/wings-small-variation.lmk"], ["--help"]):
        with open("/dev/full", "w") as full:
            r = subprocess.run([CLI, *args], stdout=full, stderr=subprocess.PIPE, text=True,
                               env=dict(os.environ, XDG_CONFIG_HOME=CONFIG))
        check(r.returncode == 1 and r.stderr == "Error: Cannot write to standard output. No space left on device\n",
              "%s to a full device: %d %r" % (args, r.returncode, r.stderr))

    # Errors point at their cause: FILE:LINE for a reading error, the
    # specimen for an analysis error; the message itself is unchanged.
    def write(name, data):
        with open(out(name), "wb") as f:
            f.write(data)
        return out(name)

    bad = write("bad.lmk", b"LM=3\r\n0 0\r\n1 x\r\n2 2\r\n")
    r = run("--quiet", bad)
    check(r.returncode == 1 and r.stderr == bad + ":3: 'x' is not a valid floating point value\n"
          "Bad decimal character in coordinates?\n", "a reading error names its line: %r" % r.stderr)
    # A line without "=" is skipped with a warning at its line, and changes
    # nothing read before it.
    skip = write("skip.lmk", b"LM=3\n0 0\n4 0\n0 3\nID=first\nno equals sign\n"
                 b"LM=3\n0 0\n4 1\n0 3\nLM=3\n1 0\n4 0\n0 3\n")
    r = run("--quiet", "--save-aligned", out("skip.kmx"), skip)
    check(r.returncode == 0 and r.stderr == skip + ':6: Warning: Error in input file, "=" not found\n'
          'The line was skipped, as is every later line without "=".\n'
          and open(out("skip.kmx")).read().split("\n")[5].split() == ["first", "1", "2"],
          "a line without '=' is skipped with a warning: %d %r" % (r.returncode, r.stderr))
    r = run("--quiet", "core/workspace/data/one-point.lmk")
    check(r.returncode == 1 and r.stderr == "core/workspace/data/one-point.lmk: specimen 3 (ID=wing3): "
          "Invalid floating point operation\nits landmarks all coincide: its centroid size is 0\n",
          "an analysis error names its specimen: %r" % r.stderr)
    r = run("--quiet", "--reference", write("ref.kmx", b"1 1 8 0\n0 0 1 0 1 1 zero 1\n"),
            "core/workspace/data/one-point.lmk")
    check(r.returncode == 1 and r.stderr == out("ref.kmx") + ":2: Invalid data value (zero) for row 1, column 7\n",
          "a reference's reading error names its line: %r" % r.stderr)

    # Messages that say what is wrong: the program's own text where there is
    # one, led by the place and followed by the cause.
    triangles = b"LM=3\n0 0\n1 0\n0 1\nLM=3\n0 0\n2 0\n0 1\nLM=3\n0 0\n1 1\n0 2\n"
    said = [
        (["shift.kmx"], b"1 3L 6 0\nextra a b c\n0 0 1 0 0 1\n0 0 2 0 0 1\n0 0 1 1 0 2\n",
         "%(f)s:2: More row labels (4) than rows (3)\n"),
        (["dims.kmx"], b"1 3 9 0 DIM=3 DIM=2\n0 0 0 1 0 0 0 1 0\n0 0 0 2 0 0 0 1 1\n0 0 0 1 1 0 0 2 1\n",
         "%(f)s:1: Contradicting dimension items in the header: DIM=3 and DIM=2\n"),
        (["same.lmk"], b"LM=3\n0 0\n1 0\n0 1\nLM=3\n1 1\n3 1\n1 3\nLM=3\n0 0\n0 1\n-1 0\n",
         "%(f)s: Invalid floating point operation\nall specimens have the same shape\n"),
        (["tiny.lmk"], b"LM=3\n0 0\n1e-310 0\n0 1e-310\n" + triangles,
         "%(f)s: specimen 1 (ID=0): Coordinates too small: the centroid size lies below the normal range "
         "of the computer's numbers (about 2.2E-308)\n"),
        (["--reference", "%(r)s", "plane.lmk"], triangles,
         "%(r)s: The reference has 3 3D landmarks, the data have 3 2D landmarks.\n"),
        (["radii.lmk"], b"LM=3\n0 0\n1 0\n0 1\nOUTLINES=1\nRADII=2\n0 0 1 1\n1 2 3\n" + triangles,
         "%(f)s:8: Error in file,\nmore radii on this line than the 2 of RADII=2\n"),
        (["points.lmk"], b"LM=3\n0 0\n1 0\n0 1\nOUTLINES=1\nPOINTS=2\n1 2\n3\n" + triangles,
         "%(f)s:8: Error in file,\noutline point 2 of POINTS=2 needs x and y\n"),
        (["chain.lmk"], b"LM=3\n0 0\n1 0\n0 1\nOUTLINES=1\nCHAIN=10\n1 2\n0123\n" + triangles,
         "%(f)s:9: Error in file,\nCHAIN=10 announces 10 codes, but the next keyword line follows after 4\n"),
    ]
    ref3 = write("ref3.lmk", b"LM3=3\n0 0 0\n1 0 0\n0 1 0\n")
    for args, data, expected in said:
        names = {"r": ref3}
        args = [a % names for a in args]
        names["f"] = write(args[-1], data)
        r = run("--quiet", *(args[:-1] + [names["f"]]))
        check(r.returncode == 1 and r.stderr == expected % names,
              "%s: exit %d, %r" % (args[-1], r.returncode, r.stderr))

    # Hostile files end in a short message and exit status 1.
    hostile = [
        (write("token.lmk", b"LM=" + b"9" * 5000000 + b"\n"),
         ":1: Error in file,\n\"" + "9" * 60 + "\u2026\" not a valid integer\n"),
        (write("nul.kmx", b"1 2 6 0\n1 2 3\x00"), " is not a text file (byte 0 at line 2)\n"),
        (write("count.lmk", b"LM=1999999999\n1 2\n"),
         ":1: Error in file,\nLM=1999999999 announces more than the rest of the file holds\n"),
        (write("count.kmx", b"1 1999999999 6L 0\na b c d e f\n1 2 3 4 5 6\n"), ":3: End of file reading row 2.\n"),
    ]
    # An identifier of 100 KB in an error is quoted in part, and escape
    # sequences in the input reach the terminal escaped.
    long_id = b"LM=3\n0 0\n1 0\n0 1\nLM=3\n0 0\n1 0\n0 1\nLM=3\n2 2\n2 2\n2 2\nID=" + b"i" * 100000 + b"\n"
    hostile.append((write("long-id.lmk", long_id),
                    ": specimen 3 (ID=" + "i" * 60 + "\u2026): Invalid floating point operation\n"
                    "its landmarks all coincide: its centroid size is 0\n"))
    hostile.append((write("escape.lmk", b"LM=3\n0 0\n1 0\n0 1\nBAD\x1b]0;title\x07=1\n"),
                    ":5: Error in file,\nunrecognized parameter: BAD\\x1B]0;TITLE\\x07\n"))
    os.symlink("/dev/zero", out("zero.lmk"))
    hostile.append((out("zero.lmk"), " is not a text file (byte 0 at line 1)\n"))
    for path, tail in hostile:
        r = run("--quiet", path)
        check(r.returncode == 1 and r.stderr.endswith(tail) and len(r.stderr) < 400,
              "%s: exit 1 with a short message, got %d with %r" % (path, r.returncode, r.stderr[:500]))

    # Settings that cannot be used: both programs start with the defaults.
    def ours(stderr):  # without Qt's remarks about the session it runs in
        return "".join(l for l in stderr.splitlines(True) if not l.startswith("QStandardPaths: "))

    ini = os.path.join(CONFIG, "lmk", "Ovalis.ini")
    garbage = b"[Config]\r\nDecimalChar=,\r\n" + bytes(range(256)) * 4
    with open(ini, "wb") as f:
        f.write(garbage)
    r = run("../examples/wings-small-variation.lmk")
    check(r.returncode == 0 and "Largest possible Procrustes d = 1.570796" in r.stdout
          and r.stderr == "Warning: the settings file is not used: " + ini + " is not a text file (byte 0 at line 3)\n",
          "a binary settings file is not used: %d %r" % (r.returncode, r.stderr))
    check(open(ini, "rb").read() == garbage, "the binary settings file is left as it was")
    with open(ini, "wb") as f:
        f.write(b"[Plt]\r\nRadius=2000000000\r\nLabelSize=x\r\n")
    r = run("--quiet", "--plot", out("absurd.png"), "../examples/wings-small-variation.lmk")
    check(r.returncode == 0 and os.path.getsize(out("absurd.png")) > 0 and ours(r.stderr) ==
          ini + ":2: Warning: '2000000000' is not a valid value for Radius (0 to 1000); the default 3 is used\n"
          + ini + ":3: Warning: 'x' is not a valid integer value for LabelSize (1 to 1000); the default 10 is used\n",
          "absurd plot options leave their defaults: %d %r" % (r.returncode, r.stderr))
    # Values out of their range, each named with its key, range and default;
    # the other keys are used as stored.
    with open(ini, "wb") as f:
        f.write(b"[Config]\r\nDecimalChar=;\r\n[Plt]\r\nAxesStyle=-1\r\nPointColor=-5\r\n"
                b"xMargin=500\r\nyMargin=40\r\nRadius=4\r\n")
    r = run("--quiet", "--plot", out("ranges.png"), "--plot-size", "800x600", "../examples/wings-small-variation.lmk")
    check(r.returncode == 0 and os.path.getsize(out("ranges.png")) > 0 and ours(r.stderr) ==
          ini + ":2: Warning: ';' is not a valid value for DecimalChar (\".\" or \",\"); the default \".\" is used\n"
          + ini + ":4: Warning: '-1' is not a valid value for AxesStyle (0 to 4); the default 0 is used\n"
          + ini + ":5: Warning: '-5' is not a valid value for PointColor (0 to 16777215); the default 0 is used\n"
          + ini + ":6: Warning: '500' is not a valid value for xMargin (0 to 399) in a picture 800 pixels wide; "
          "25 is used\n",
          "settings out of range: %d %r" % (r.returncode, r.stderr))
    os.remove(ini)
    plain = write("plain", b"not a folder")
    r = run("--quiet", "--plot", out("plain.png"), "../examples/wings-small-variation.lmk",
            env={"XDG_CONFIG_HOME": os.path.join(plain, "config")})
    check(r.returncode == 0 and ours(r.stderr) == "" and os.path.getsize(out("plain.png")) > 0,
          "a settings folder under a file: %d %r" % (r.returncode, r.stderr))

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("ovalis-cli end-to-end: all checks passed")
