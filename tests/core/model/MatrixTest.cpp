/*
 * Pins down Tmatrix, a named matrix of doubles whose kind decides its storage: Rectangular,
 * dSymmetric with both triangles kept apart, or HalfdSymmetric with one lower triangle shared by
 * (i,j) and (j,i). Tests write cells through the 1-based Putij and Puti and read them back through
 * Getij, geti, halfData or the lines a Report gathers from print. That fixes the subscripts, the
 * error texts and the printed layout exactly. Copies, transposes and sums are checked for the
 * sizes and kinds they accept, and for never sharing storage with their source.
 */
#include "base/Errors.h"
#include "model/Matrix.h"

#include "TestSupport.h"

using namespace ovalis;
using ovalis::test::Report;
using ovalis::test::Subscript;

namespace {

TEST(Matrix, HalfStorePositions)
{
    // A 4 by 4 half store holds 4·5/2 = 10 cells, and what is written at (3,2) is what (2,3)
    // reads.
    Tmatrix m("d", Tkind::HalfdSymmetric, 4, 4);
    EXPECT_EQ(10, m.nn());
    m.Putij(3, 2, 7.5);
    EXPECT_EQ(7.5, m.Getij(2, 3));
    // The half index counts 1-based along the lower rows as i(i-1)/2 + j. So (4,4) is 6 + 4 = 10
    // and (4,1) is 6 + 1 = 7, which is the cell halfData holds at 0-based 6.
    EXPECT_EQ(10u, Tmatrix::HalfIndex(4, 4));
    EXPECT_EQ(7u, Tmatrix::HalfIndex(4, 1));
    EXPECT_EQ(Tmatrix::HalfIndex(1, 3), Tmatrix::HalfIndex(3, 1));
    m.Putij(4, 1, 1.0);
    EXPECT_EQ(1.0, m.halfData()[6]);

    // A full symmetric kind uses no half store, so nn is 0 and each triangle is written on its
    // own.
    Tmatrix full("f", Tkind::dSymmetric, 3, 3);
    EXPECT_EQ(0, full.nn());
    full.Putij(3, 2, 4.0);
    EXPECT_EQ(0.0, full.Getij(2, 3)) << "full symmetric kinds keep both triangles apart";
}

TEST(Matrix, HalfStoresOfMoreThan92681RowsAreCountedIn64Bits)
{
    // The rows of 100,000 specimens start past 2^32 cells.
    EXPECT_EQ(std::size_t{4999950001}, Tmatrix::HalfIndex(100000, 1));
    // Row 100000 starts after 100000·99999/2 = 4999950000 cells, so its first and last cells both
    // lie past the 4294967295 that a 32-bit count can hold.
    EXPECT_EQ(std::size_t{5000050000}, Tmatrix::HalfIndex(100000, 100000));
    EXPECT_EQ(Tmatrix::HalfIndex(100000, 1), Tmatrix::HalfIndex(1, 100000));
}

TEST(Matrix, SubscriptAndKindErrors)
{
    // Getij and Putij name the matrix comment in their message; geti and Puti take a single index,
    // and 1 and 2 are valid on this 2 by 1 matrix.
    Tmatrix m("Centroid size", Tkind::Rectangular, 2, 1);
    EXPECT_THROW_MSG(m.Getij(0, 1), ElmkException, Subscript("TMatrix.Getij: 0 1. comment = Centroid size"));
    EXPECT_THROW_MSG(m.Putij(1, 2, 0), ElmkException, Subscript("TMatrix.Putij: 1 2. comment = Centroid size"));
    EXPECT_THROW_MSG(m.geti(3), ElmkException, Subscript("TMatrix.Geti: 3"));
    EXPECT_THROW_MSG(m.Puti(0, 1), ElmkException, Subscript("TMatrix.Puti: 0"));
    m.Puti(2, 5);
    EXPECT_EQ(5.0, m.geti(2));

    Tmatrix half("h", Tkind::HalfdSymmetric, 3, 3);
    EXPECT_THROW_MSG(half.geti(1), ElmkException, "Wrong matrix type in geti");
    EXPECT_THROW_MSG(half.Puti(1, 0), ElmkException, "Wrong matrix type in puti");
    // Index 0 on a half matrix still fails as a subscript, so the subscript is checked before the
    // kind.
    EXPECT_THROW_MSG(half.geti(0), ElmkException, Subscript("TMatrix.Geti: 0"));
}

// The example of a half matrix printed with labels A, B, C.
TEST(Matrix, PrintHalfWithRowLabels)
{
    // Only the diagonal and the lower triangle are printed, with the labels right-aligned. Values
    // are printed in width 6 with 2 decimals, and -0.125 appears as -0.13.
    Tmatrix m("Distances", Tkind::HalfdSymmetric, 3, 3);
    m.Putij(2, 1, 1.0);
    m.Putij(3, 1, 2.5);
    m.Putij(3, 2, -0.125);
    m.setRowLabs(std::make_unique<TStringList>(TStringList{"A", "B", "C"}));
    Report r;
    m.print(r.sink(), 6, 2);
    const std::vector<std::string> expected = {
        "",
        "Distances",
        "",
        "       |     1      2      3 ",
        "       |---------------------",
        "     A |  0.00 ",
        "     B |  1.00   0.00 ",
        "     C |  2.50  -0.13   0.00 ",
        " ",
    };
    EXPECT_EQ(expected, r.lines);
}

TEST(Matrix, PrintColumnsPerBlock)
{
    struct Case {
        unsigned width;
        std::size_t columnsInFirstHeader;
    };
    // The width is raised to at least 3. A header is that width plus two for " |", then width + 1
    // per column: width 10 gives 12 + 6·11 = 78 characters, and width 1 gives 5 + 18·4 = 77.
    for (Case c : {Case{1, 18}, Case{10, 6}, Case{40, 2}}) {
        Tmatrix m("m", Tkind::Rectangular, 1, 30);
        Report r;
        m.print(r.sink(), c.width, 0);
        const unsigned w = std::max(c.width, 3u);
        const std::string& header = r.lines[3];
        EXPECT_EQ(w + 2 + c.columnsInFirstHeader * (w + 1), header.size()) << c.width;
    }
}

TEST(Matrix, PrintRectangularBlocks)
{
    // At width 10 a block holds 6 columns, so the 7 columns print as a block of columns 1 to 6 and
    // a block holding column 7 alone.
    Tmatrix m("r", Tkind::Rectangular, 2, 7);
    Report r;
    m.print(r.sink(), 10, 1);
    // empty, comment, empty; then two blocks of header, rule, 2 rows, " ".
    ASSERT_EQ(3u + 2 * 5u, r.lines.size());
    EXPECT_EQ(std::string(11, ' ') + "|" + std::string(66, '-'), r.lines[4]);
    std::string row2 = "         2 |";
    for (int k = 0; k < 6; ++k)
        row2 += "       0.0 ";
    EXPECT_EQ(row2, r.lines[6]);
    EXPECT_EQ("           |         7 ", r.lines[8]);
    EXPECT_EQ("         1 |       0.0 ", r.lines[10]);
    EXPECT_EQ(" ", r.lines[12]);

    // With no columns, only the blank line, the comment and another blank line are printed.
    Tmatrix none("empty", Tkind::Rectangular, 3, 0);
    Report rn;
    none.print(rn.sink(), 10, 1);
    EXPECT_EQ((std::vector<std::string>{"", "empty", ""}), rn.lines);
}

TEST(Matrix, PrintHalfSecondBlockShowsOnlyLowerRows)
{
    // Rows 1 to 6 have no lower-triangle cells in columns 7 and 8, so the second block shows only
    // rows 7 and 8, each up to its diagonal.
    Tmatrix m("h", Tkind::HalfdSymmetric, 8, 8);
    Report r;
    m.print(r.sink(), 10, 1);
    // Block 1: header, rule, rows 1..8, " " = 11 lines; block 2: rows 7, 8.
    ASSERT_EQ(3u + 11u + 5u, r.lines.size());
    EXPECT_EQ("           |         7          8 ", r.lines[14]);
    EXPECT_EQ("         7 |       0.0 ", r.lines[16]);
    EXPECT_EQ("         8 |       0.0        0.0 ", r.lines[17]);
}

TEST(Matrix, ShortLabelListIsAListIndexError)
{
    // Two rows need two labels; looking up the second, at 0-based index 1, fails during printing.
    Tmatrix m("m", Tkind::Rectangular, 2, 1);
    m.setRowLabs(std::make_unique<TStringList>(TStringList{"only one"}));
    Report r;
    EXPECT_THROW_MSG(m.print(r.sink(), 10, 1), ListIndexError, "List index out of bounds (1)");
}

TEST(Matrix, CopyTo)
{
    // CopyTo into a null pointer builds a matrix of the source's kind. This copy carries no row
    // labels, but it still reads (3,1) as (1,3).
    Tmatrix half("h", Tkind::HalfdSymmetric, 3, 3);
    half.Putij(3, 1, 2.0);
    half.setRowLabs(std::make_unique<TStringList>(TStringList{"a", "b", "c"}));
    std::unique_ptr<Tmatrix> fresh;
    half.CopyTo(fresh);
    EXPECT_EQ(Tkind::HalfdSymmetric, fresh->kind());
    EXPECT_EQ(nullptr, fresh->RowLabs());
    EXPECT_EQ(2.0, fresh->Getij(1, 3));
    fresh->Putij(3, 1, 0.0);
    EXPECT_EQ(2.0, half.Getij(3, 1)) << "copies never share storage";

    // In an existing rectangular target, the half store is spread over both triangles.
    auto square = std::make_unique<Tmatrix>("sq", Tkind::Rectangular, 3, 3);
    half.CopyTo(square);
    EXPECT_EQ(2.0, square->Getij(3, 1));
    EXPECT_EQ(2.0, square->Getij(1, 3));

    Tmatrix rect("r", Tkind::Rectangular, 2, 2);
    rect.Putij(1, 2, 3.0);
    rect.setColLabs(std::make_unique<TStringList>(TStringList{"x", "y"}));
    // The rectangular copy gets its own column labels, so changing one in the copy leaves the
    // source's label as it was.
    std::unique_ptr<Tmatrix> rc;
    rect.CopyTo(rc);
    ASSERT_NE(nullptr, rc->ColLabs());
    EXPECT_EQ("y", rc->ColLabs()->at(1));
    (*rc->ColLabs())[1] = "changed";
    EXPECT_EQ("y", rect.ColLabs()->at(1));

    auto small = std::make_unique<Tmatrix>("s", Tkind::Rectangular, 1, 1);
    EXPECT_THROW(rect.CopyTo(small), RangeError);
}

TEST(Matrix, TransposeSumScaleFill)
{
    Tmatrix a("a", Tkind::Rectangular, 2, 3);
    a.Putij(1, 3, 4.0);
    // TransposeTo writes through the target's Putij, so a target with too few rows fails with the
    // target's own message at (3,1).
    Tmatrix t("t", Tkind::Rectangular, 3, 2);
    a.TransposeTo(t);
    EXPECT_EQ(4.0, t.Getij(3, 1));
    Tmatrix tooSmall("s", Tkind::Rectangular, 2, 2);
    EXPECT_THROW_MSG(a.TransposeTo(tooSmall), ElmkException, Subscript("TMatrix.Putij: 3 1. comment = s"));

    // ScalarMult scales each triangle of a full symmetric matrix separately.
    Tmatrix d("d", Tkind::dSymmetric, 2, 2);
    d.Putij(1, 2, 1.5);
    d.Putij(2, 1, -1.0);
    d.ScalarMult(2);
    EXPECT_EQ(3.0, d.Getij(1, 2));
    EXPECT_EQ(-2.0, d.Getij(2, 1));

    Tmatrix h1("h", Tkind::HalfdSymmetric, 2, 2), h2("h", Tkind::HalfdSymmetric, 2, 2);
    h1.Putij(2, 1, 1.0);
    h2.Putij(2, 1, 2.0);
    h1.Sum(h2);
    EXPECT_EQ(3.0, h1.Getij(1, 2));
    EXPECT_THROW(h1.Sum(d), RangeError);

    // fill sets every cell, the diagonal included, and clears the nc flag.
    h1.setNc(true);
    h1.fill(0.5);
    EXPECT_EQ(0.5, h1.Getij(2, 2));
    EXPECT_FALSE(h1.nc());
    EXPECT_EQ(999.0, h1.Missing());
}

} // namespace
