#!/usr/bin/env python3
"""Writes the example data sets in examples/ from shapes defined here.

Each sample is a mean configuration plus independent normal variation of
every coordinate (standard deviation `spread`, relative to a configuration of
unit centroid size), then a random rotation, size and position, so that the
program has real superimposing to do. The generator is seeded: running it
again gives the same files.
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "examples")

# A 2D outline of a wing-like blade: 12 landmarks.
WING = [(0.0, 0.0), (1.2, 0.35), (2.6, 0.55), (4.1, 0.6), (5.5, 0.45), (6.6, 0.1),
        (6.4, -0.35), (5.2, -0.7), (3.8, -0.85), (2.4, -0.75), (1.1, -0.5), (0.3, -0.2)]

# A 3D braincase-like set: 10 landmarks.
SKULL = [(0.0, 0.0, 0.0), (4.0, 0.0, 0.5), (8.0, 0.2, 0.0), (8.5, 3.0, 1.5),
         (6.0, 5.5, 3.0), (2.0, 5.0, 3.2), (-0.5, 3.0, 1.6), (3.5, 2.5, 5.0),
         (4.2, -1.0, 2.5), (4.0, 6.5, 1.0)]


def unit_size(points):
    k = len(points[0])
    centre = [sum(p[j] for p in points) / len(points) for j in range(k)]
    centred = [[p[j] - centre[j] for j in range(k)] for p in points]
    size = math.sqrt(sum(c * c for p in centred for c in p))
    return [[c / size for c in p] for p in centred]


def rotation2d(rng):
    a = rng.uniform(-math.pi, math.pi)
    return [[math.cos(a), -math.sin(a)], [math.sin(a), math.cos(a)]]


def rotation3d(rng):
    # A random unit quaternion gives a proper rotation.
    q = [rng.gauss(0, 1) for _ in range(4)]
    n = math.sqrt(sum(x * x for x in q))
    w, x, y, z = (v / n for v in q)
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]


def sample(mean, count, spread, seed):
    rng = random.Random(seed)
    base = unit_size(mean)
    k = len(base[0])
    specimens = []
    for _ in range(count):
        shape = [[c + rng.gauss(0, spread) for c in p] for p in base]
        r = rotation2d(rng) if k == 2 else rotation3d(rng)
        size = rng.uniform(20, 60)
        shift = [rng.uniform(-50, 50) for _ in range(k)]
        placed = []
        for p in shape:
            q = [sum(r[i][j] * p[j] for j in range(k)) * size + shift[i] for i in range(k)]
            placed.append(q)
        specimens.append(placed)
    return specimens


def number(v):
    return "%.4f" % v


def write_lmk(path, specimens, prefix, comment):
    k = len(specimens[0][0])
    with open(path, "w", newline="\r\n") as f:
        for n, s in enumerate(specimens, 1):
            f.write("%s=%d\n" % ("LM" if k == 2 else "LM3", len(s)))
            for p in s:
                f.write(" ".join(number(c) for c in p) + "\n")
            f.write("ID=%s%02d\n" % (prefix, n))
            if n == 1:
                f.write("COMMENT=%s\n" % comment)


def write_kmx(path, specimens, prefix, comment):
    k = len(specimens[0][0])
    cols = len(specimens[0]) * k
    with open(path, "w", newline="\r\n") as f:
        f.write('" %s\n' % comment)
        f.write("1 %dL %d 0%s\n" % (len(specimens), cols, "" if k == 2 else " DIM=3"))
        f.write(" ".join("%s%02d" % (prefix, n) for n in range(1, len(specimens) + 1)) + "\n")
        for s in specimens:
            f.write(" ".join(number(c) for p in s for c in p) + "\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    small2d = sample(WING, 30, 0.01, 11)
    large2d = sample(WING, 30, 0.12, 12)
    small3d = sample(SKULL, 20, 0.01, 13)
    large3d = sample(SKULL, 20, 0.12, 14)
    write_lmk(os.path.join(OUT, "wings-small-variation.lmk"), small2d, "wing",
              "30 wings, 12 landmarks, small shape variation")
    write_kmx(os.path.join(OUT, "wings-large-variation.kmx"), large2d, "wing",
              "30 wings, 12 landmarks, large shape variation")
    write_kmx(os.path.join(OUT, "skulls-small-variation.kmx"), small3d, "skull",
              "20 skulls, 10 3D landmarks, small shape variation")
    write_lmk(os.path.join(OUT, "skulls-large-variation.lmk"), large3d, "skull",
              "20 skulls, 10 3D landmarks, large shape variation")
    # A reference: the mean wing itself, at an arbitrary size and place.
    ref = [[60 + 40 * p[0], 20 + 40 * p[1]] for p in unit_size(WING)]
    write_lmk(os.path.join(OUT, "wing-reference.lmk"), [ref], "mean wing", "the mean wing shape")


if __name__ == "__main__":
    main()
