#!/usr/bin/env python3
"""What a user would run instead of ovalis-cli on a large 2D sample: numpy,
all pairwise rho values as one complex matrix product, the tangent distances
from one Gram matrix, the same statistics. The baseline of the whole-run
benchmark: time it beside ovalis-cli on the same file.

    /usr/bin/time -v /usr/bin/python3 bench/analysis/numpy_baseline.py FILE.lmk
    /usr/bin/time -v build/src/cli/ovalis-cli --quiet --plot x.png FILE.lmk

(numpy from Debian's python3-numpy: bash scripts/install-deps.sh --bench.)
It reads landmark files of 2D specimens (LM= blocks, "." decimals), fits a
generalized least-squares consensus (unit centroid size, orthogonal
projection) and prints the statistics as the program's report does; a
bench/analysis/make_sample.py file has them.
"""
import sys
import time

try:
    import numpy as np
except ImportError:
    sys.exit("numpy is missing: bash scripts/install-deps.sh --bench, then run this with /usr/bin/python3")


def read_lmk(path):
    specimens, current = [], None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.upper().startswith("LM="):
                current = []
                specimens.append(current)
            elif line and "=" not in line and current is not None:
                x, y = line.split()[:2]
                current.append(float(x) + 1j * float(y))
    return np.array(specimens)


def unit(z):
    z = z - z.mean(axis=1, keepdims=True)
    return z / np.sqrt((np.abs(z) ** 2).sum(axis=1, keepdims=True))


def statistics(name, x, y, count):
    print("%10s %13s %13s" % ("Statistic", "Procrustes d", "Tangent d"))
    print("%10s %13.6f %13.6f" % ("Min", x[0], y[0]))
    print("%10s %13.6f %13.6f" % ("Max", x[1], y[1]))
    print("%10s %13.6f %13.6f" % ("Mean", x[2] / count, y[2] / count))


def regression(sxx, syy, sxy, see, count):
    print("Slope:       %9.6f" % (sxy / sxx))
    print("Correlation (uncentered): %9.6f" % (sxy / np.sqrt(sxx * syy)))
    print("root MS error: %9.6f" % np.sqrt(see / count))


def main():
    start = time.time()
    z = unit(read_lmk(sys.argv[1]))
    n = len(z)

    # Consensus: rotate every specimen onto the mean until it settles.
    mean = z[0]
    for _ in range(100):
        c = np.conj(z) @ mean
        fitted = z * (c / np.abs(c))[:, None]
        new = unit(fitted.mean(axis=0)[None, :])[0]
        change = np.abs(new - mean).max()
        mean = new
        if change < 1e-12:
            break
    # Orthogonal projection into the tangent space at the consensus.
    xy = np.concatenate([fitted.real, fitted.imag], axis=1)
    m = np.concatenate([mean.real, mean.imag])
    tangent = xy + m - np.outer(xy @ m, m)

    # Every pair at once.
    rho = np.abs(np.conj(z) @ z.T)
    np.minimum(rho, 1.0, out=rho)
    np.arccos(rho, out=rho)
    gram = tangent @ tangent.T
    sq = np.diag(gram).copy()
    gram *= -2.0
    gram += sq[:, None]
    gram += sq[None, :]
    np.maximum(gram, 0.0, out=gram)
    td = np.sqrt(gram, out=gram)

    # Each pair twice, the diagonal 0: halves of the sums, minima off it.
    pairs = n * (n - 1) / 2
    extremes = []
    for d in (rho, td):
        np.fill_diagonal(d, np.inf)
        low = d.min()
        np.fill_diagonal(d, 0.0)
        extremes.append((low, d.max(), d.sum() / 2))
    print("")
    statistics("pairs", extremes[0], extremes[1], pairs)
    diff = rho - td
    regression(np.vdot(rho, rho) / 2, np.vdot(td, td) / 2, np.vdot(rho, td) / 2, np.vdot(diff, diff) / 2, pairs)
    del diff

    # Distances to the consensus.
    rr = np.arccos(np.minimum(np.abs(np.conj(z) @ mean), 1.0))
    tr = np.sqrt(((tangent - m) ** 2).sum(axis=1))
    print("")
    print("Statistics for distance to reference:")
    statistics("reference", (rr.min(), rr.max(), rr.sum()), (tr.min(), tr.max(), tr.sum()), n)
    regression((rr * rr).sum(), (tr * tr).sum(), (rr * tr).sum(), ((rr - tr) ** 2).sum(), n)
    print("%d specimens, %.0f pairs: %.2f s" % (n, pairs, time.time() - start), file=sys.stderr)


if __name__ == "__main__":
    main()
