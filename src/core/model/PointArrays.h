// Arrays of 2D integer points (Tixy), 2D real points (Txy) and 3D real
// points (Txyz). Points are numbered from 1; coordinate 1 is x, 2 is y, 3 is z.
#pragma once

#include "base/AddProc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovalis {

struct Tcoords {
    double x = 0.0;
    double y = 0.0;
};

struct Tcoords3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct Ticoords {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class Tixy {
public:
    // n points, all (0, 0). A negative n raises the range error.
    explicit Tixy(std::int32_t n);

    std::int32_t n() const noexcept { return static_cast<std::int32_t>(p_.size()); }

    Ticoords GetXY(std::int32_t i) const;
    void PutXY(std::int32_t i, Ticoords ixy);
    std::int32_t Getij(std::int32_t i, std::int32_t j) const;
    void Putij(std::int32_t i, std::int32_t j, std::int32_t xx);
    void Getixy(std::int32_t i, std::int32_t& xx, std::int32_t& yy) const;
    void Putixy(std::int32_t i, std::int32_t xx, std::int32_t yy);

    // n := n + num; new points are (0, 0).
    void IncreaseSize(std::int32_t num);
    // Removes point i; never below one point; i > n removes the last point;
    // i < 1 raises the range error before anything moves.
    void DeletePoint(std::int32_t i);

    // Always creates a new array into another, replacing what it held.
    void CopyTo(std::unique_ptr<Tixy>& another) const;

    // "%3d %*d %*d" per point, no heading.
    void print(const AddProc& add, int width) const;

private:
    std::vector<Ticoords> p_;
};

class Txy {
public:
    // n points, all (0, 0); ID empty. A negative n raises the range error.
    explicit Txy(std::int32_t n);

    std::int32_t n() const noexcept { return static_cast<std::int32_t>(p_.size()); }

    const std::string& ID() const noexcept { return id_; }
    void setID(std::string id) { id_ = std::move(id); }

    Tcoords GetXY(std::int32_t i) const;
    void PutXY(std::int32_t i, Tcoords xy);
    double Getij(std::int32_t i, std::int32_t j) const;
    void Putij(std::int32_t i, std::int32_t j, double xx);

    // Creates other (n points) when empty; copies points 1..n. A shorter
    // other raises the range error; a longer one keeps its tail. ID is not
    // copied.
    void CopyTo(std::unique_ptr<Txy>& other) const;
    // Integer copy, each coordinate rounded halves to even; range error for a
    // value beyond 32 bits (points already converted stay converted).
    void CopyToInt(std::unique_ptr<Tixy>& other) const;

    void MultBy(double s) noexcept;
    // Centres on the centroid and scales to unit centroid size; csize gets
    // the size before scaling. An empty array or coincident points raise the
    // floating-point error (possibly after centring).
    void Normalize(double& csize);

    // "---" followed by ID, then "%3d %*.*f %*.*f" per point.
    void print(const AddProc& add, int width, int decimal) const;

    // Raw storage for loops that have established their bounds.
    const Tcoords* data() const noexcept { return p_.data(); }
    Tcoords* data() noexcept { return p_.data(); }

private:
    std::vector<Tcoords> p_;
    std::string id_;
};

class Txyz {
public:
    // n points, all (0, 0, 0). A negative n raises the range error.
    explicit Txyz(std::int32_t n);

    std::int32_t n() const noexcept { return static_cast<std::int32_t>(p_.size()); }

    Tcoords3 GetXYZ(std::int32_t i) const;
    void PutXYZ(std::int32_t i, Tcoords3 xyz);
    double Getij(std::int32_t i, std::int32_t j) const;
    void Putij(std::int32_t i, std::int32_t j, double xx);

    // As Txy::CopyTo.
    void CopyTo(std::unique_ptr<Txyz>& other) const;

    // As Txy::Normalize, scaling by one reciprocal; the size is not returned.
    void Normalize();

    // "%3d %*.*f %*.*f %*.*f" per point, no heading.
    void print(const AddProc& add, int width, int decimal) const;

    const Tcoords3* data() const noexcept { return p_.data(); }
    Tcoords3* data() noexcept { return p_.data(); }

private:
    std::vector<Tcoords3> p_;
};

} // namespace ovalis
