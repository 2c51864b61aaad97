#!/usr/bin/env python3
"""Peak memory and time of ovalis-cli on hostile data files: one token as
long as the file (a count, a coordinate, a keyword, a matrix value), a file
of braces' worth of lines without "=", a byte 0 at the end of a large file,
a block of one-letter matrix row labels as large as the file, and a settings
file of nothing but empty lines (read with the small example). Each data file
must end in a short message with exit status 1. Prints, per file, the peak
resident memory above that of the same program reading a small example in
the same run, as a ratio to the file's size (the goal: at most about 1 for
the tokens, about 2.5 for the labels and 5 for the empty lines, which cost
a 4-byte offset each), the time, and the length of the message.

    bench/io/hostile_memory.py PATH/TO/ovalis-cli [MEGABYTES]   (default 300)
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

CLI = sys.argv[1]
MB = int(sys.argv[2]) if len(sys.argv) > 2 else 300
SIZE = MB * 1000 * 1000
EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                       "wings-small-variation.lmk")


def run(path, config=None):
    """Exit status, peak resident memory in bytes, seconds, stderr length."""
    start = time.monotonic()
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen([CLI, "--quiet", path], stdout=subprocess.DEVNULL, stderr=err,
                                 env=dict(os.environ, XDG_CONFIG_HOME=config or os.path.dirname(path)))
        _, status, usage = os.wait4(child.pid, 0)
        err.seek(0, os.SEEK_END)
        message = err.tell()
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024, time.monotonic() - start, message


def write(folder, name, head, fill, tail):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(head)
        block = fill * (1 << 20)
        left = SIZE - len(head) - len(tail)
        while left > 0:
            f.write(block[:left])
            left -= len(block)
        f.write(tail)
    return path


with tempfile.TemporaryDirectory() as folder:
    files = [
        write(folder, "count.lmk", b"LM=", b"9", b"\n"),
        write(folder, "coordinate.lmk", b"LM=3\n", b"1", b"x 2\n3 4\n5 6\n"),
        write(folder, "keyword.lmk", b"LM=3\n1 2\n3 4\n5 6\n", b"K", b"=1\n"),
        write(folder, "value.kmx", b"1 3 6 0\n", b"7", b"x 2 3 4 5 6\n"),
        write(folder, "no-equals.lmk", b"LM=3\n1 2\n3 4\n5 6\nID=a\n", b"no equals sign\n", b"\n"),
        write(folder, "byte0.lmk", b"LM=3\n1 2\n3 4\n5 6\nID=a\n", b"ID=b\n", b"\0"),
        write(folder, "labels.kmx", b"1 %dL 6 0\n" % (SIZE // 2), b"a a a a a a a\n", b"1 2 3 4 5 6\n"),
    ]
    settings = os.path.join(folder, "settings")
    os.makedirs(os.path.join(settings, "lmk"))
    blank = write(os.path.join(settings, "lmk"), "Ovalis.ini", b"", b"\n", b"")
    status, baseline, seconds, _ = run(EXAMPLE)
    print("baseline (the example, %d bytes): exit %d, %.1f MB peak, %.2f s"
          % (os.path.getsize(EXAMPLE), status, baseline / 1e6, seconds))
    print("%-16s %6s %12s %12s %8s %10s" % ("file", "exit", "peak MB", "above/size", "seconds", "message"))
    for path, config in [(f, None) for f in files] + [(EXAMPLE, settings)]:
        status, peak, seconds, message = run(path, config)
        size = os.path.getsize(blank if config else path)
        name = "empty-lines.ini" if config else os.path.basename(path)
        print("%-16s %6d %12.1f %12.2f %8.2f %10d" % (name, status, peak / 1e6, (peak - baseline) / size,
                                                      seconds, message))
