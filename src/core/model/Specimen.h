// One landmark configuration (nLM landmarks of 2 or 3 coordinates) with
// everything known about it: identifier, comment, variables, curves,
// outlines, image file name, scale, and the stored centroid, centroid size
// and bounding box.
#pragma once

#include "base/AddProc.h"
#include "model/Outline.h"
#include "model/PointArrays.h"
#include "model/PointLists.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

namespace ovalis {

// A specimen whose size lies below the normal range of doubles.
inline constexpr const char* kCoordinatesTooSmall = "Coordinates too small: the centroid size lies below the "
                                                    "normal range of the computer's numbers (about 2.2E-308)";

// A set of landmark numbers 0..255.
using TSetOfByte = std::bitset<256>;

class TSpecimen {
public:
    // A 2D specimen (dims = 2) stores its landmarks in xy, any other
    // dimension count in xyz; with n = 0 it has neither. A negative n raises
    // the range error.
    TSpecimen(std::int32_t n, std::int32_t dims);
    ~TSpecimen();
    TSpecimen(const TSpecimen&) = delete;
    TSpecimen& operator=(const TSpecimen&) = delete;

    // ---- storage
    Txy* xy() noexcept { return xy_.get(); }
    const Txy* xy() const noexcept { return xy_.get(); }
    void setXy(std::unique_ptr<Txy> xy) { xy_ = std::move(xy); }
    Txyz* xyz() noexcept { return xyz_.get(); }
    const Txyz* xyz() const noexcept { return xyz_.get(); }
    void setXyz(std::unique_ptr<Txyz> xyz) { xyz_ = std::move(xyz); }

    std::int32_t nLM() const noexcept { return nLM_; }
    void setNLM(std::int32_t n) noexcept { nLM_ = n; }
    std::int32_t nDims() const noexcept { return nDims_; }
    void setNDims(std::int32_t d) noexcept { nDims_ = d; }

    // ---- descriptive fields
    const std::string& ID() const noexcept { return id_; }
    void setID(std::string v) { id_ = std::move(v); }
    const std::string& comment() const noexcept { return comment_; }
    void setComment(std::string v) { comment_ = std::move(v); }
    const std::string& Variables() const noexcept { return variables_; }
    void setVariables(std::string v) { variables_ = std::move(v); }
    const std::string& ImageFn() const noexcept { return imageFn_; }
    void setImageFn(std::string v) { imageFn_ = std::move(v); }

    // ---- curves and outlines
    TxyList* Curves() noexcept { return curves_.get(); }
    const TxyList* Curves() const noexcept { return curves_.get(); }
    void setCurves(std::unique_ptr<TxyList> c) { curves_ = std::move(c); }
    int nCurves() const noexcept { return curves_ ? curves_->Count() : 0; }
    TOutlineList* OutlineList() noexcept { return outlines_.get(); }
    const TOutlineList* OutlineList() const noexcept { return outlines_.get(); }
    void setOutlineList(std::unique_ptr<TOutlineList> l) { outlines_ = std::move(l); }

    // ---- derived values (valid after the operation that computes them)
    Tcoords3 Centroid() const noexcept { return centroid_; }
    void setCentroid(Tcoords3 c) noexcept { centroid_ = c; }
    double MeanX() const noexcept { return centroid_.x; }
    double csize() const noexcept { return csize_; }
    void setCsize(double v) noexcept { csize_ = v; }
    double xMin() const noexcept { return xMin_; }
    void setXMin(double v) noexcept { xMin_ = v; }
    double yMin() const noexcept { return yMin_; }
    void setYMin(double v) noexcept { yMin_ = v; }
    double xMax() const noexcept { return xMax_; }
    void setXMax(double v) noexcept { xMax_ = v; }
    double yMax() const noexcept { return yMax_; }
    void setYMax(double v) noexcept { yMax_ = v; }
    double baseX() const noexcept { return baseX_; }
    void setBaseX(double v) noexcept { baseX_ = v; }
    double baseY() const noexcept { return baseY_; }
    void setBaseY(double v) noexcept { baseY_ = v; }
    double scale() const noexcept { return scale_; }
    void setScale(double v) noexcept { scale_ = v; }
    double OrigScale() const noexcept { return origScale_; }
    void setOrigScale(double v) noexcept { origScale_ = v; }
    double OrigCsize() const noexcept { return FOrigCsize; }
    // Written directly by the reference fit.
    Tcoords3 FOrigCentroid{};
    double FOrigCsize = 0.0;

    // ---- checked accessors (1-based)
    Tcoords GetXY(std::int32_t i) const;
    void PutXY(std::int32_t i, Tcoords xy);
    Tcoords GetXYc(std::int32_t i) const;
    double getXY3(std::int32_t i, std::int32_t j) const;
    void putXY3(std::int32_t i, std::int32_t j, double x);
    std::int32_t GetNcurvesI(std::int32_t i) const;
    Tcoords getCXY(std::int32_t i, std::int32_t j) const;
    void putCXY(std::int32_t i, std::int32_t j, Tcoords xy);
    double GetCxy3(std::int32_t i, std::int32_t j, std::int32_t k) const;
    void PutCxy3(std::int32_t i, std::int32_t j, std::int32_t k, double x);

    // ---- operations
    // Appends a curve of nPts points (all 0); the specimen keeps owning it.
    Txy& CreateCurve(std::int32_t nPts);
    void Centroids();
    void Center();
    void Normalize();
    void Mult(double s);
    void MinMax();
    void Reflect();
    void KeepLandmarks(const TSetOfByte& keep);
    void Sum(const TSpecimen& other);
    double Diff(const TSpecimen& other) const;
    void Copy(const TSpecimen& other);
    void CopyTo(std::unique_ptr<TSpecimen>& other) const;
    void clear();
    void SaveOrigScale();
    void RestoreOrigScale();
    void print(const AddProc& add, int width, int decimal) const;

private:
    // Coordinate j of landmark i without the specimen's own test; the point
    // array still tests a j beyond its dimension.
    double coord(std::int32_t i, std::int32_t j) const;
    void setCoord(std::int32_t i, std::int32_t j, double v);
    double& centroidAt(std::int32_t k) noexcept;
    const Txy* curve(std::int32_t i) const noexcept;

    std::unique_ptr<Txy> xy_;
    std::unique_ptr<Txyz> xyz_;
    std::string id_;
    std::string comment_;
    std::string variables_;
    std::int32_t nLM_ = 0;
    std::int32_t nDims_ = 2;
    std::unique_ptr<TxyList> curves_;
    std::unique_ptr<TOutlineList> outlines_;
    double xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0, zMin_ = 0, zMax_ = 0;
    Tcoords3 centroid_{};
    double csize_ = 0.0;
    std::string imageFn_;
    double baseX_ = 0.0;
    double baseY_ = -1.0;
    double scale_ = 0.0;
    double origScale_ = 0.0;
};

} // namespace ovalis
