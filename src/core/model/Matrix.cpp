/*
 * Stores doubles either in full, row after row, or as a lower triangle with its diagonal, and cell
 * maps 1-based subscripts onto that store. Getij, Putij, geti and Puti check subscripts against
 * nRows_ and nCols_ before using cell. The whole-store operations work on whichever array the kind
 * selects. print writes column blocks through the sink, and CopyTo, TransposeTo and Sum move
 * values between two matrices.
 */
#include "model/Matrix.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Subscript.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace ovalis {

Tmatrix::Tmatrix(std::string comm, Tkind knd, std::uint32_t nr, std::uint32_t nc)
    : comment_(std::move(comm)), kind_(knd), nRows_(nr), nCols_(nc)
{
    if (IsHalfKind(knd)) {
        // Counted in 64 bits: the cells of 92,682 rows and more pass 2^32.
        const std::uint64_t n = std::uint64_t{nr} * (std::uint64_t{nr} + 1) / 2;
        // Checks the byte count, not just the cell count, so an allocation size that would wrap
        // size_t raises bad_alloc instead. Example: nr 4 gives 10 cells.
        if (n > SIZE_MAX / sizeof(double))
            throw std::bad_alloc();
        half_ = ZeroedArray<double>(static_cast<std::size_t>(n));
        nn_ = static_cast<std::int64_t>(n);
    } else {
        const std::uint64_t cells = std::uint64_t{nr} * nc;
        if (cells > SIZE_MAX)
            throw std::bad_alloc();
        full_ = ZeroedArray<double>(static_cast<std::size_t>(cells));
    }
}

// k is 1-based, but the error reports the 0-based index, so k 0 reports -1.
const std::string& Tmatrix::Label(const TStringList& labs, std::uint32_t k)
{
    if (k < 1 || k > labs.size())
        throw ListIndexError(static_cast<long long>(k) - 1);
    return labs[k - 1];
}

// There is no bounds check here. A half store serves (i, j) and (j, i) from one slot: (3, 2) and
// (2, 3) both give HalfIndex 5, which is slot 4. A full store is row-major, so with 4 columns (2,
// 3) is slot 6.
double& Tmatrix::cell(std::int64_t i, std::int64_t j) noexcept
{
    if (IsHalfKind(kind_))
        return half_[HalfIndex(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) - 1];
    return full_[static_cast<std::size_t>(i - 1) * nCols_ + static_cast<std::size_t>(j - 1)];
}

double Tmatrix::cell(std::int64_t i, std::int64_t j) const noexcept
{
    return const_cast<Tmatrix*>(this)->cell(i, j);
}

double Tmatrix::Getij(std::int64_t i, std::int64_t j) const
{
    if (!valid(i, j)) [[unlikely]]
        ThrowSubscriptError("TMatrix.Getij: ", {i, j}, ". comment = " + comment_);
    return cell(i, j);
}

void Tmatrix::Putij(std::int64_t i, std::int64_t j, double x)
{
    if (!valid(i, j)) [[unlikely]]
        ThrowSubscriptError("TMatrix.Putij: ", {i, j}, ". comment = " + comment_);
    cell(i, j) = x;
}

double Tmatrix::geti(std::int64_t i) const
{
    CheckSubscript(i >= 1 && i <= nRows_, "TMatrix.Geti: ", i);
    if (kind_ != Tkind::Rectangular || nCols_ < 1)
        throw ElmkException("Wrong matrix type in geti");
    return cell(i, 1);
}

void Tmatrix::Puti(std::int64_t i, double x)
{
    CheckSubscript(i >= 1 && i <= nRows_, "TMatrix.Puti: ", i);
    if (kind_ != Tkind::Rectangular || nCols_ < 1)
        throw ElmkException("Wrong matrix type in puti");
    cell(i, 1) = x;
}

void Tmatrix::print(const AddProc& add, std::uint32_t width, std::uint32_t decimal) const
{
    if (!add)
        return;
    const int w = static_cast<int>(std::max<std::uint32_t>(width, 3));
    const int dec = static_cast<int>(decimal);
    // A block holds as many columns as fit in about 75 characters: width 10 gives 75 / 11 = 6
    // columns. The floor of 2 applies to widths of 37 and more.
    const std::uint32_t perBlock = std::max<std::uint32_t>(75 / static_cast<std::uint32_t>(w + 1), 2);
    const bool rectangular = kind_ == Tkind::Rectangular;
    const std::uint32_t printed = rectangular ? nCols_ : nRows_;

    add("");
    add(comment_);
    add("");
    const std::string lead = Format("%*s |", {w, " "});
    for (std::uint32_t b = 1; b <= printed; b += perBlock) {
        const std::uint32_t e = std::min(b + perBlock - 1, printed);
        std::string header = lead;
        for (std::uint32_t d = b; d <= e; ++d)
            header += colLabs_ ? Format("%*s ", {w, Label(*colLabs_, d)}) : Format("%*d ", {w, d});
        add(header);
        add(lead + std::string(static_cast<std::size_t>(e - b + 1) * static_cast<std::size_t>(w + 1), '-'));
        // For any kind but Rectangular, rows start at the block's first column and row j stops at
        // column j. Example: with nRows_ 10 and blocks of 6, the second block prints rows 7 to 10,
        // and row 8 reaches column 8.
        const std::uint32_t firstRow = rectangular ? 1 : b;
        for (std::uint32_t j = firstRow; j <= nRows_; ++j) {
            std::string line = rowLabs_ ? Format("%*s |", {w, Label(*rowLabs_, j)})
                                        : Format("%*d |", {w, j});
            const std::uint32_t last = rectangular ? e : std::min(j, e);
            for (std::uint32_t k = b; k <= last; ++k)
                line += Format("%*.*f ", {w, dec, cell(j, k)});
            add(line);
        }
        add(" ");
    }
}

// A missing dest is created with this matrix's comment, kind and sizes. A full source needs a
// non-half dest at least as large and brings its labels along. A half source goes cell by cell
// through Putij into a Rectangular dest, or as one block into a half dest whose store is at least
// as large.
void Tmatrix::CopyTo(std::unique_ptr<Tmatrix>& dest) const
{
    if (!dest)
        dest = std::make_unique<Tmatrix>(comment_, kind_, nRows_, nCols_);
    Tmatrix& d = *dest;
    if (!IsHalfKind(kind_)) {
        if (IsHalfKind(d.kind_) || d.nRows_ < nRows_ || d.nCols_ < nCols_)
            throw RangeError();
        for (std::uint32_t i = 1; i <= nRows_; ++i)
            for (std::uint32_t j = 1; j <= nCols_; ++j)
                d.cell(i, j) = cell(i, j);
        if (rowLabs_)
            d.rowLabs_ = std::make_unique<TStringList>(*rowLabs_);
        if (colLabs_)
            d.colLabs_ = std::make_unique<TStringList>(*colLabs_);
        return;
    }
    if (d.kind_ == Tkind::Rectangular) {
        for (std::uint32_t i = 1; i <= nRows_; ++i)
            for (std::uint32_t j = 1; j <= nCols_; ++j)
                d.Putij(i, j, cell(i, j));
    } else if (IsHalfKind(d.kind_)) {
        if (d.half_.size() < half_.size())
            throw RangeError();
        std::copy(half_.begin(), half_.end(), d.half_.begin());
    }
}

// Putij checks every subscript against dest, so dest needs at least nCols_ rows and nRows_
// columns.
void Tmatrix::TransposeTo(Tmatrix& dest) const
{
    for (std::uint32_t i = 1; i <= nRows_; ++i)
        for (std::uint32_t j = 1; j <= nCols_; ++j)
            dest.Putij(j, i, cell(i, j));
}

// Half kinds add the stores element by element, which needs A to be half with at least as many
// cells. Other kinds read A through Getij, so a smaller A raises a subscript error.
void Tmatrix::Sum(const Tmatrix& A)
{
    if (IsHalfKind(kind_)) {
        if (!IsHalfKind(A.kind_) || A.half_.size() < half_.size())
            throw RangeError();
        for (std::size_t k = 0; k < half_.size(); ++k)
            half_[k] += A.half_[k];
        return;
    }
    for (std::uint32_t i = 1; i <= nRows_; ++i)
        for (std::uint32_t j = 1; j <= nCols_; ++j)
            cell(i, j) += A.Getij(i, j);
}

void Tmatrix::ScalarMult(double x) noexcept
{
    for (double& v : store())
        v *= x;
}

void Tmatrix::fill(double x) noexcept
{
    std::fill(store().begin(), store().end(), x);
    nc_ = false;
}

} // namespace ovalis
