// A small deterministic generator of landmark configurations for the
// analysis tests: random shapes, similar copies (rotated, scaled, shifted),
// mirror images, samples around a mean shape.
#pragma once

#include "model/DataList.h"
#include "model/Specimen.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace ovalis::test {

// splitmix64: the same numbers on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // Standard normal (Box-Muller).
    double Normal()
    {
        const double u = 1.0 - Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * Uniform());
    }

private:
    std::uint64_t state_;
};

// A configuration as plain points; z is 0 and unused in 2D.
struct Shape {
    int dims = 2;
    std::vector<std::array<double, 3>> points;
    int p() const { return static_cast<int>(points.size()); }
};

inline Shape RandomShape(Random& rnd, int p, int dims)
{
    Shape s{dims, {}};
    for (int i = 0; i < p; ++i)
        s.points.push_back({rnd.Normal(), rnd.Normal(), dims == 3 ? rnd.Normal() : 0.0});
    return s;
}

// Every coordinate moved by a normal deviate of the given spread.
inline Shape Perturbed(const Shape& s, double sigma, Random& rnd)
{
    Shape t = s;
    for (auto& q : t.points)
        for (int j = 0; j < s.dims; ++j)
            q[static_cast<std::size_t>(j)] += sigma * rnd.Normal();
    return t;
}

// A proper rotation: by an angle in 2D, by a random unit quaternion in 3D.
inline std::array<std::array<double, 3>, 3> RandomRotation(Random& rnd, int dims)
{
    if (dims == 2) {
        const double a = rnd.Uniform(0.0, 2.0 * std::numbers::pi);
        return {{{std::cos(a), -std::sin(a), 0.0}, {std::sin(a), std::cos(a), 0.0}, {0.0, 0.0, 1.0}}};
    }
    double w = rnd.Normal(), x = rnd.Normal(), y = rnd.Normal(), z = rnd.Normal();
    const double n = std::sqrt(w * w + x * x + y * y + z * z);
    w /= n, x /= n, y /= n, z /= n;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// s rotated, scaled by a factor in [0.3, 3] and shifted.
inline Shape SimilarCopy(const Shape& s, Random& rnd)
{
    const auto R = RandomRotation(rnd, s.dims);
    const double scale = rnd.Uniform(0.3, 3.0);
    const std::array<double, 3> shift{rnd.Uniform(-50, 50), rnd.Uniform(-50, 50),
                                      s.dims == 3 ? rnd.Uniform(-50, 50) : 0.0};
    Shape t = s;
    for (std::size_t i = 0; i < s.points.size(); ++i)
        for (std::size_t r = 0; r < 3; ++r) {
            double v = 0.0;
            for (std::size_t c = 0; c < 3; ++c)
                v += R[r][c] * s.points[i][c];
            t.points[i][r] = scale * v + shift[r];
        }
    return t;
}

// The mirror image: the last coordinate negated.
inline Shape Mirrored(const Shape& s)
{
    Shape t = s;
    for (auto& q : t.points)
        q[static_cast<std::size_t>(s.dims - 1)] = -q[static_cast<std::size_t>(s.dims - 1)];
    return t;
}

// A 2D shape placed in the plane z = 0 of 3D.
inline Shape Embedded3D(const Shape& s)
{
    Shape t = s;
    t.dims = 3;
    for (auto& q : t.points)
        q[2] = 0.0;
    return t;
}

// A specimen with centroid and centroid size computed; normalised on request.
inline std::unique_ptr<TSpecimen> MakeSpecimen(const Shape& s, const std::string& id = {},
                                               bool normalise = false)
{
    auto x = std::make_unique<TSpecimen>(s.p(), s.dims);
    for (int i = 1; i <= s.p(); ++i)
        for (int j = 1; j <= s.dims; ++j)
            x->putXY3(i, j, s.points[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]);
    x->setID(id);
    if (normalise)
        x->Normalize();
    else
        x->Centroids();
    return x;
}

// n specimens "S1".."Sn" around mean, each perturbed by sigma and then
// moved by a random similarity.
inline std::unique_ptr<TdataList> MakeSample(const Shape& mean, int n, double sigma, Random& rnd)
{
    auto list = std::make_unique<TdataList>();
    for (int i = 1; i <= n; ++i)
        list->Add(MakeSpecimen(SimilarCopy(Perturbed(mean, sigma, rnd), rnd), "S" + std::to_string(i)));
    return list;
}

// n specimens of p landmarks around a random mean shape, from one seed.
inline std::unique_ptr<TdataList> RandomSample(std::uint64_t seed, int p, int dims, int n, double sigma)
{
    Random rnd(seed);
    const Shape mean = RandomShape(rnd, p, dims);
    return MakeSample(mean, n, sigma, rnd);
}

inline std::unique_ptr<TdataList> MakeList(const std::vector<Shape>& shapes, bool withIds = true)
{
    auto list = std::make_unique<TdataList>();
    for (std::size_t i = 0; i < shapes.size(); ++i)
        list->Add(MakeSpecimen(shapes[i], withIds ? "S" + std::to_string(i + 1) : std::string()));
    return list;
}

} // namespace ovalis::test
