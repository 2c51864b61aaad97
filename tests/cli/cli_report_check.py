#!/usr/bin/env python3
"""ovalis-cli's report against the independent implementation of
tests/core/analysis/check_compute_report.py: its small 2D and 3D data sets
as landmark files, for each scaling, projection and decimal character; the
report from the scaling line to its end must be the same text.

    cli_report_check.py PATH/TO/ovalis-cli
"""
import importlib.util
import itertools
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
checker = importlib.util.spec_from_file_location(
    "check_compute_report", os.path.join(HERE, "..", "core", "analysis", "check_compute_report.py"))
check = importlib.util.module_from_spec(checker)
checker.loader.exec_module(check)

CLI = sys.argv[1]
DATA = {"2D": check.HOUSES_2D, "3D": check.TETRAS_3D}
SCALINGS = {0: "cos", 1: "unit"}
PROJECTIONS = {0: "orthogonal", 1: "stereographic", 2: "none"}
DECIMALS = [".", ","]


def write_lmk(path, specimens):
    """The specimens as a landmark file (integer coordinates: the same
    numbers under either decimal character)."""
    with open(path, "w", newline="\r\n") as f:
        for sid, points in specimens:
            assert all(float(c).is_integer() for p in points for c in p)
            f.write("%s=%d\n" % ("LM" if len(points[0]) == 2 else "LM3", len(points)))
            for p in points:
                f.write(" ".join(str(int(c)) for c in p) + "\n")
            f.write("ID=%s\n" % sid)


def expected_lines(specimens, decimal, scaling, projection):
    """The implementation's lines as ovalis-cli prints them: a heading
    after an empty line."""
    lines = []
    for line in check.compute(specimens, decimal, scaling, projection):
        if line.startswith("@H"):
            lines += ["", line[2:]]
        else:
            lines.append(line)
    return lines


def main():
    failures = []
    cases = 0
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(tmp, "config"))
        for (dims, specimens), scaling, projection, decimal in itertools.product(
                DATA.items(), SCALINGS, PROJECTIONS, DECIMALS):
            cases += 1
            name = "%s, --scaling %s, --projection %s, --decimal %s" % (
                dims, SCALINGS[scaling], PROJECTIONS[projection], decimal)
            path = os.path.join(tmp, "%s.lmk" % dims)
            write_lmk(path, specimens)
            r = subprocess.run([CLI, "--scaling", SCALINGS[scaling], "--projection", PROJECTIONS[projection],
                                "--decimal", decimal, path], capture_output=True, text=True, env=env)
            if r.returncode != 0:
                failures.append("%s: exit %d: %s" % (name, r.returncode, r.stderr.strip()))
                continue
            printed = r.stdout.split("\n")
            starts = [i for i, line in enumerate(printed) if line.startswith("Alignment scaling method = ")]
            if len(starts) != 1:
                failures.append("%s: no single scaling line in the report" % name)
                continue
            got = printed[starts[0]:]
            want = expected_lines(specimens, decimal, scaling, projection) + [""]
            if got != want:
                first = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
                failures.append("%s: line %d of the report differs:\n  ovalis-cli:     %r\n  implementation: %r" % (
                    name, starts[0] + first + 1, got[first] if first < len(got) else "(end)",
                    want[first] if first < len(want) else "(end)"))
    for f in failures:
        print("FAIL " + f)
    print("%d of %d cases agree" % (cases - len(failures), cases))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
