// The program's labelled matrix of doubles: a comment that names it, a
// storage kind, optional row and column labels and a missing-value code.
// Half kinds keep only the lower triangle with the diagonal, row by row.
#pragma once

#include "base/AddProc.h"
#include "base/ZeroedArray.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovalis {

enum class Tkind { Rectangular = 0, dSymmetric = 1, sSymmetric = 2, HalfdSymmetric = 3, HalfsSymmetric = 4 };

constexpr bool IsHalfKind(Tkind k) noexcept
{
    return k == Tkind::HalfdSymmetric || k == Tkind::HalfsSymmetric;
}

// A list of labels; label k names row (column) k.
using TStringList = std::vector<std::string>;

class Tmatrix {
public:
    // nr x nc zeros (half kinds: nr (nr + 1) / 2 of them); no labels;
    // nc flag false; Missing 999.0.
    Tmatrix(std::string comm, Tkind knd, std::uint32_t nr, std::uint32_t nc);

    const std::string& comment() const noexcept { return comment_; }
    void setComment(std::string c) { comment_ = std::move(c); }
    Tkind kind() const noexcept { return kind_; }
    void setKind(Tkind k) noexcept { kind_ = k; }
    std::uint32_t nRows() const noexcept { return nRows_; }
    void setNRows(std::uint32_t n) noexcept { nRows_ = n; }
    std::uint32_t nCols() const noexcept { return nCols_; }
    void setNCols(std::uint32_t n) noexcept { nCols_ = n; }
    std::int64_t nn() const noexcept { return nn_; }
    bool nc() const noexcept { return nc_; }
    void setNc(bool v) noexcept { nc_ = v; }
    double Missing() const noexcept { return missing_; }
    void setMissing(double v) noexcept { missing_ = v; }

    // Labels; the matrix owns an installed list.
    TStringList* RowLabs() noexcept { return rowLabs_.get(); }
    const TStringList* RowLabs() const noexcept { return rowLabs_.get(); }
    void setRowLabs(std::unique_ptr<TStringList> labs) { rowLabs_ = std::move(labs); }
    TStringList* ColLabs() noexcept { return colLabs_.get(); }
    const TStringList* ColLabs() const noexcept { return colLabs_.get(); }
    void setColLabs(std::unique_ptr<TStringList> labs) { colLabs_ = std::move(labs); }
    // Label k (1-based) of a list; a short list raises the list-index error.
    static const std::string& Label(const TStringList& labs, std::uint32_t k);

    double Getij(std::int64_t i, std::int64_t j) const;
    void Putij(std::int64_t i, std::int64_t j, double x);
    // Cell (i, 1) of a Rectangular matrix; the subscript is tested first.
    double geti(std::int64_t i) const;
    void Puti(std::int64_t i, double x);

    // Column blocks of the lower triangle (or every cell of a Rectangular
    // matrix); nothing without a sink.
    void print(const AddProc& add, std::uint32_t width, std::uint32_t decimal) const;

    void CopyTo(std::unique_ptr<Tmatrix>& dest) const;
    void TransposeTo(Tmatrix& dest) const;
    void Sum(const Tmatrix& A);
    void ScalarMult(double x) noexcept;
    void fill(double x) noexcept;

    // Position (1-based) of cell (i, j) in a half store.
    static constexpr std::size_t HalfIndex(std::size_t i, std::size_t j) noexcept
    {
        return i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i;
    }

    // Raw stores, for loops that have established their bounds: the full
    // store row by row, or the half store in its order.
    double* fullData() noexcept { return full_.data(); }
    const double* fullData() const noexcept { return full_.data(); }
    double* halfData() noexcept { return half_.data(); }
    const double* halfData() const noexcept { return half_.data(); }

private:
    bool valid(std::int64_t i, std::int64_t j) const noexcept
    {
        return i >= 1 && j >= 1 && i <= nRows_ && j <= nCols_;
    }
    double& cell(std::int64_t i, std::int64_t j) noexcept;
    double cell(std::int64_t i, std::int64_t j) const noexcept;
    ZeroedArray<double>& store() noexcept { return IsHalfKind(kind_) ? half_ : full_; }

    std::string comment_;
    Tkind kind_;
    ZeroedArray<double> full_;
    ZeroedArray<double> half_;
    std::uint32_t nRows_;
    std::uint32_t nCols_;
    std::int64_t nn_ = 0;
    bool nc_ = false;
    double missing_ = 999.0;
    std::unique_ptr<TStringList> rowLabs_;
    std::unique_ptr<TStringList> colLabs_;
};

} // namespace ovalis
