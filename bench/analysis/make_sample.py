#!/usr/bin/env python3
"""Writes a large landmark file for the whole-run benchmarks: N specimens of
P 2D landmarks (default 30), each a common mean shape with independent normal
variation of every coordinate (0.05 of unit centroid size), then a random
rotation, size and position. Seeded: the same arguments give the same file.

    make_sample.py N OUT.lmk [P]
"""
import math
import random
import sys


def main():
    n, out = int(sys.argv[1]), sys.argv[2]
    p = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    rng = random.Random(20000 + n * 31 + p)
    mean = [(rng.gauss(0, 1), rng.gauss(0, 1)) for _ in range(p)]
    with open(out, "w", newline="") as f:
        for i in range(1, n + 1):
            a = rng.uniform(-math.pi, math.pi)
            s = rng.uniform(0.3, 3.0)
            dx, dy = rng.uniform(-50, 50), rng.uniform(-50, 50)
            c, si = math.cos(a), math.sin(a)
            lines = ["LM=%d" % p]
            for x, y in mean:
                x += 0.05 * rng.gauss(0, 1)
                y += 0.05 * rng.gauss(0, 1)
                lines.append("%.6f %.6f" % (s * (c * x - si * y) + dx, s * (si * x + c * y) + dy))
            lines.append("ID=S%d" % i)
            f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
