#!/usr/bin/env python3
"""Independent check of the compute report used by ComputeTest.cpp.

Recomputes the report of a compute for the small data sets of the test with
other methods than the program: complex arithmetic for the 2D fits, Horn's
quaternion method for the 3D rotations, Jacobi eigen-decomposition for the
principal axes. Prints the report lines; the test's expected lines were
checked against this output.

    python3 tests/core/analysis/check_compute_report.py [2d|3d|FILE.lmk] [.|,] [scaling] [projection]

A landmark file (LM= or LM3= blocks with ID= lines, "." decimals) may stand
in for the built-in sets; the command-line program's end-to-end test checks
its expected report against this.

The principal axes form a rotation: in 3D the third axis is the cross
product of the first two, as in the program.
"""

import cmath
import math
import sys

# ---- the data sets of ComputeTest.cpp ---------------------------------------

HOUSES_2D = [
    ("S1", [(0, 0), (10, 0), (10, 6), (0, 6), (5, 10)]),
    ("S2", [(1, 1), (11, 2), (10, 8), (0, 7), (6, 12)]),
    ("S3", [(0, 0), (9, -1), (10, 5), (1, 6), (4, 9)]),
]

TETRAS_3D = [
    ("T1", [(0, 0, 0), (10, 0, 0), (0, 8, 0), (0, 0, 6)]),
    ("T2", [(1, 0, 0), (11, 1, 0), (0, 9, 1), (1, 1, 7)]),
    ("T3", [(0, 1, 0), (9, 0, 1), (1, 7, 0), (0, 0, 5)]),
    ("T4", [(0, 0, 1), (10, 1, 1), (1, 8, 0), (1, 0, 6)]),
]

# ---- small linear algebra ---------------------------------------------------


def jacobi_eigen(a):
    """Eigenvalues and eigenvectors (columns) of a symmetric matrix."""
    n = len(a)
    a = [row[:] for row in a]
    v = [[1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
    for _ in range(100):
        off = sum(a[i][j] ** 2 for i in range(n) for j in range(n) if i != j)
        if off < 1e-30:
            break
        for p in range(n):
            for q in range(p + 1, n):
                if abs(a[p][q]) < 1e-300:
                    continue
                theta = (a[q][q] - a[p][p]) / (2 * a[p][q])
                t = (1 if theta >= 0 else -1) / (abs(theta) + math.sqrt(theta * theta + 1))
                c = 1 / math.sqrt(t * t + 1)
                s = t * c
                for k in range(n):
                    akp, akq = a[k][p], a[k][q]
                    a[k][p], a[k][q] = c * akp - s * akq, s * akp + c * akq
                for k in range(n):
                    apk, aqk = a[p][k], a[q][k]
                    a[p][k], a[q][k] = c * apk - s * aqk, s * apk + c * aqk
                for k in range(n):
                    vkp, vkq = v[k][p], v[k][q]
                    v[k][p], v[k][q] = c * vkp - s * vkq, s * vkp + c * vkq
    return [a[i][i] for i in range(n)], v


def det(m):
    if len(m) == 2:
        return m[0][0] * m[1][1] - m[1][0] * m[0][1]
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


# ---- configurations: lists of points ------------------------------------------


def centred(x):
    k = len(x[0])
    mean = [sum(p[j] for p in x) / len(x) for j in range(k)]
    return [[p[j] - mean[j] for j in range(k)] for p in x]


def size(x):
    return math.sqrt(sum(c * c for p in centred(x) for c in p))


def normalised(x):
    s = size(x)
    return [[c / s for c in p] for p in centred(x)]


def dot(x, y):
    return sum(a * b for p, q in zip(x, y) for a, b in zip(p, q))


def dist(x, y):
    return math.sqrt(sum((a - b) ** 2 for p, q in zip(x, y) for a, b in zip(p, q)))


def scaled(x, f):
    return [[c * f for c in p] for p in x]


def rho_2d(a, b):
    za = [complex(*p) for p in centred(a)]
    zb = [complex(*p) for p in centred(b)]
    q = abs(sum(x.conjugate() * y for x, y in zip(za, zb))) / (size(a) * size(b))
    return 0.0 if q >= 1 else math.acos(q)


def fit_2d(x, t):
    """x fitted onto t by a similarity, placed at t's centroid."""
    zs = [complex(*p) for p in centred(x)]
    zt = [complex(*p) for p in centred(t)]
    beta = sum(s.conjugate() * u for s, u in zip(zs, zt)) / sum(abs(s) ** 2 for s in zs)
    k = len(t)
    ct = complex(sum(p[0] for p in t) / k, sum(p[1] for p in t) / k)
    return [[(beta * s + ct).real, (beta * s + ct).imag] for s in zs]


def rotation_3d(x, y):
    """Horn: the rotation R (3 x 3) maximising sum y . (R x)."""
    s = [[sum(p[i] * q[j] for p, q in zip(x, y)) for j in range(3)] for i in range(3)]
    sxx, sxy, sxz = s[0]
    syx, syy, syz = s[1]
    szx, szy, szz = s[2]
    n = [[sxx + syy + szz, syz - szy, szx - sxz, sxy - syx],
         [syz - szy, sxx - syy - szz, sxy + syx, szx + sxz],
         [szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy],
         [sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz]]
    values, vectors = jacobi_eigen(n)
    k = max(range(4), key=lambda i: values[i])
    w, a, b, c = (vectors[i][k] for i in range(4))
    return [[w * w + a * a - b * b - c * c, 2 * (a * b - w * c), 2 * (a * c + w * b)],
            [2 * (a * b + w * c), w * w - a * a + b * b - c * c, 2 * (b * c - w * a)],
            [2 * (a * c - w * b), 2 * (b * c + w * a), w * w - a * a - b * b + c * c]]


def rotated(x, r):
    return [[sum(r[i][j] * p[j] for j in range(3)) for i in range(3)] for p in x]


def rho_3d(a, b):
    chord = dist(b, rotated(a, rotation_3d(a, b)))
    return 2 * math.asin(chord / 2)


def principal_axes(c):
    """c rotated to its principal axes with the sign rules of the program:
    first axis with a non-negative first component, second axis with a
    non-negative second component, and a rotation, not a reflection."""
    k = len(c[0])
    l = normalised(c)
    cov = [[sum(p[i] * p[j] for p in l) for j in range(k)] for i in range(k)]
    values, vectors = jacobi_eigen(cov)
    order = sorted(range(k), key=lambda i: -values[i])
    v = [[vectors[i][j] for j in order] for i in range(k)]
    for j in (0, 1):
        if v[j][j] < 0:
            for i in range(k):
                v[i][j] = -v[i][j]
    if k == 3 and det(v) < 0:
        for i in range(3):
            v[i][2] = -v[i][2]
    scores = [[sum(p[i] * v[i][j] for i in range(k)) for j in range(k)] for p in l]
    if det(v) < 0:
        for p in scores:
            p[1] = -p[1]
            if k == 3:
                p[2] = -p[2]
    return scores


# ---- the compute command --------------------------------------------------------


def fmt(value, width, decimals, decimal):
    return ("%*.*f" % (width, decimals, value)).replace(".", decimal)


def compute(data, decimal, scaling, projection):
    out = []
    out.append({0: "Alignment scaling method = cos(rho)",
                1: "Alignment scaling method = unit centroid size"}[scaling])
    out.append({0: "Alignment projection method = orthogonal",
                1: "Alignment projection method = stereographic",
                2: "Alignment projection method = none"}[projection])
    ids = [i for i, _ in data]
    xs = [normalised([list(map(float, p)) for p in pts]) for _, pts in data]
    k = len(xs[0][0])
    consensus = xs[0]
    out.append("@H.....GPA iterations .....")
    out.append("%5s %10s" % ("iter", "change"))
    iteration = 0
    while True:
        consensus = principal_axes(consensus)
        iteration += 1
        aligned = []
        for x in xs:
            if k == 2:
                a = fit_2d(x, consensus)
                a = normalised(a) if scaling == 1 else centred(a)
            else:
                a = rotated(x, rotation_3d(x, consensus))
                if scaling != 1:
                    a = scaled(a, math.cos(rho_3d(x, consensus)))
            aligned.append(a)
        mean = [[sum(a[i][j] for a in aligned) for j in range(k)] for i in range(len(consensus))]
        mean = normalised(mean)
        change = dist(mean, consensus) ** 2
        out.append("%5d %s" % (iteration, fmt(change, 10, 8, decimal)))
        consensus = mean
        if change < 1e-7 or iteration > 15:
            break
    out.append("Reference aligned with its PCA axes.")
    if projection == 0:
        aligned = [[[a + c - dot(x, consensus) * c for a, c in zip(p, q)] for p, q in zip(x, consensus)]
                   for x in aligned]
    elif projection == 1:
        projected = []
        for x in aligned:
            kappa = math.cos(2 * math.asin(dist(x, consensus) / 2))
            projected.append(scaled(x, 1 / kappa) if kappa > 0 else x)
        aligned = projected
    out += [" ", "Consensus configuration:", " "]
    if k == 2:
        out.append("---")
    for i, p in enumerate(consensus, 1):
        out.append("%3d " % i + " ".join(fmt(c, 10, 5, decimal) for c in p))

    n = len(xs)
    rho = rho_2d if k == 2 else rho_3d
    pairs = [(r, c) for r in range(1, n) for c in range(r)]
    pd = [rho(xs[r], xs[c]) for r, c in pairs]
    td = [dist(aligned[r], aligned[c]) for r, c in pairs]
    if projection == 2:
        out += ["Note: the points are not actually in tangent space since",
                "the NONE projection method was specified."]

    def table(p, t, mean_p, mean_t):
        return ["%10s %13s %13s" % ("Statistic", "Procrustes d", "Tangent d"),
                "%10s %s %s" % ("Min", fmt(min(p), 13, 6, decimal), fmt(min(t), 13, 6, decimal)),
                "%10s %s %s" % ("Max", fmt(max(p), 13, 6, decimal), fmt(max(t), 13, 6, decimal)),
                "%10s %s %s" % ("Mean", fmt(mean_p, 13, 6, decimal), fmt(mean_t, 13, 6, decimal))]

    def regression(p, t, count):
        sxx = sum(x * x for x in p)
        syy = sum(y * y for y in t)
        sxy = sum(x * y for x, y in zip(p, t))
        see = sum((x - y) ** 2 for x, y in zip(p, t))
        return ["Regression through the origin for distance in tangent",
                "space, Y, regressed onto Procrustes distance (in radians), X",
                "Y-intercept: " + fmt(0.0, 9, 6, decimal),
                "Slope:       " + fmt(sxy / sxx, 9, 6, decimal),
                "Correlation (uncentered): " + fmt(sxy / math.sqrt(sxx * syy), 9, 6, decimal),
                "root MS error: " + fmt(math.sqrt(see / count), 9, 6, decimal)]

    out.append("")
    out += table(pd, td, sum(pd) / len(pd), sum(td) / len(td))
    out.append("Largest possible Procrustes d = " + fmt(math.pi / 2, 8, 6, decimal))
    out.append("@H----- Regressions .....")
    out += regression(pd, td, len(pd))
    out += ["", "", "Statistics for distance to reference:"]
    pr = [rho(x, consensus) for x in xs]
    tr = [dist(a, consensus) for a in aligned]
    out += table(pr, tr, sum(pr) / n, sum(tr) / n)
    out.append("")
    out += regression(pr, tr, n)
    out.append("")
    return out


def read_lmk(path):
    """The specimens of a simple landmark file: (ID, points) pairs."""
    specimens = []
    lines = [l.strip() for l in open(path) if l.strip()]
    i = 0
    while i < len(lines):
        key, _, value = lines[i].partition("=")
        key = key.upper()
        if key in ("LM", "LM3"):
            n = int(value)
            pts = [tuple(float(v) for v in lines[i + 1 + j].split()) for j in range(n)]
            specimens.append([str(len(specimens)), pts])
            i += n + 1
            continue
        if key == "ID":
            first, _, rest = value.partition(" ")
            specimens[-1][0] = first + " " + rest.strip()[:999]
        i += 1
    return [(sid, pts) for sid, pts in specimens]


def main():
    args = sys.argv[1:]
    which = args[0] if args else "2d"
    decimal = args[1] if len(args) > 1 else "."
    scaling = int(args[2]) if len(args) > 2 else 1
    projection = int(args[3]) if len(args) > 3 else 0
    if which.lower().endswith(".lmk"):
        data = read_lmk(which)
    else:
        data = HOUSES_2D if which == "2d" else TETRAS_3D
    for line in compute(data, decimal, scaling, projection):
        print(line)


if __name__ == "__main__":
    main()
