// Outlines digitised with a specimen: chain codes, radii from a centre,
// radius end points, or outline points. Exactly one store exists, the one of
// the outline's kind.
#pragma once

#include "base/OwningList.h"
#include "model/PointArrays.h"
#include "model/Vectors.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ovalis {

enum class TOutlineKind { OutlineChain, OutlineRadii, OutlineRadiiXY, OutlineXY };

class TOutline {
public:
    // A chain holds at most this many codes.
    static constexpr std::uint32_t kMaxChain = 12000;

    // n := 0, hObj := -1, clockwise := false; the store of the kind gets
    // room for max elements, all 0.
    TOutline(std::uint32_t max, std::int32_t x1, std::int32_t y1, TOutlineKind kind,
             double xBar, double yBar);

    std::uint32_t n() const noexcept { return n_; }
    void setN(std::uint32_t n) noexcept { n_ = n; }
    std::uint32_t max() const noexcept { return max_; }
    std::int32_t x1() const noexcept { return x1_; }
    std::int32_t y1() const noexcept { return y1_; }
    double xBar() const noexcept { return xBar_; }
    void setXBar(double v) noexcept { xBar_ = v; }
    double yBar() const noexcept { return yBar_; }
    void setYBar(double v) noexcept { yBar_ = v; }
    TOutlineKind kind() const noexcept { return kind_; }
    void setKind(TOutlineKind k) noexcept { kind_ = k; }
    bool clockwise() const noexcept { return clockwise_; }
    void setClockwise(bool v) noexcept { clockwise_ = v; }
    std::int32_t hObj() const noexcept { return hObj_; }
    void setHObj(std::int32_t v) noexcept { hObj_ = v; }

    bool hasChain() const noexcept { return chain_ != nullptr; }
    bool hasRadii() const noexcept { return radii_ != nullptr; }
    bool hasRadiiXY() const noexcept { return radiiXY_ != nullptr; }
    bool hasPoints() const noexcept { return points_ != nullptr; }

    // Chain codes. Subscripts outside 1..12000 (or beyond the capacity)
    // raise the range error.
    void add(std::uint8_t c);
    std::uint8_t geti(std::uint32_t i) const;  // 0 when i > n
    void Puti(std::uint32_t i, std::uint8_t c); // raises n to i

    // Radii (kind OutlineRadii).
    double getri(std::uint32_t i) const;  // 0 when i > n
    void putri(std::uint32_t i, double c); // raises n to i

    // Radius end points (kind OutlineRadiiXY).
    std::int32_t getRij(std::uint32_t i, std::int32_t j) const;  // 0 when i > n
    void putRij(std::uint32_t i, std::int32_t j, std::int32_t x); // raises n to i

    // Outline points (kind OutlineXY).
    std::int32_t getPij(std::uint32_t i, std::int32_t j) const;  // no test against n
    void putPij(std::uint32_t i, std::int32_t j, std::int32_t x); // raises n to i

    // Copy without the direction flag.
    void CreateCopy(std::unique_ptr<TOutline>& another) const;
    // Full copy.
    void CopyTo(std::unique_ptr<TOutline>& other) const;
    // Copy with outline points mirrored in y about base (base - y, rounded
    // halves to even); nothing else is mirrored.
    void CreateCopyRefl(std::unique_ptr<TOutline>& another, double base) const;

    // Replaces the radii by nNew radii (beyond the old n: 0); n := max := nNew.
    void TruncateRadii(std::uint32_t nNew);

private:
    enum class Flag { Keep, Copy };
    void copyInto(std::unique_ptr<TOutline>& dest, Flag flag, const double* reflectBase) const;
    void raiseN(std::uint32_t i) noexcept
    {
        if (i > n_)
            n_ = i;
    }
    static std::int32_t toIndex(std::uint32_t i);

    std::uint32_t n_ = 0;
    std::uint32_t max_;
    std::int32_t x1_;
    std::int32_t y1_;
    double xBar_;
    double yBar_;
    TOutlineKind kind_;
    std::unique_ptr<std::vector<std::uint8_t>> chain_;
    std::unique_ptr<Tixy> points_;
    std::unique_ptr<TVect> radii_;
    std::unique_ptr<Tixy> radiiXY_;
    bool clockwise_ = false;
    std::int32_t hObj_ = -1;
};

// An owning list of outlines, counted from 0.
class TOutlineList : public OwningList<TOutline> {
public:
    // Creates other when empty, else empties it; then appends a full copy of
    // every outline, in order.
    void CopyTo(std::unique_ptr<TOutlineList>& other) const;
};

} // namespace ovalis
