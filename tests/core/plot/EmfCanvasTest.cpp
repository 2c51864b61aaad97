#include "PlotFixtures.h"
#include "TestSupport.h"

#include "plot/DistancePlot.h"
#include "plot/EmfCanvas.h"

#include <cstring>
#include <map>

using namespace ovalis;
using ovalis::test::PlotData;

namespace {

std::uint32_t u32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return v;
}

std::int32_t i32(const std::string& b, std::size_t at) { return static_cast<std::int32_t>(u32(b, at)); }

struct Record {
    std::uint32_t type;
    std::size_t offset;
    std::uint32_t size;
};

// Walks the metafile record by record, checking the frame of each; fails
// the test on any record that does not fit.
std::vector<Record> walk(const std::string& emf)
{
    std::vector<Record> records;
    std::size_t at = 0;
    while (at < emf.size()) {
        if (at + 8 > emf.size()) {
            ADD_FAILURE() << "truncated record at " << at;
            break;
        }
        const Record r{u32(emf, at), at, u32(emf, at + 4)};
        if (r.size < 8 || r.size % 4 != 0 || at + r.size > emf.size()) {
            ADD_FAILURE() << "bad record size " << r.size << " at " << at;
            break;
        }
        records.push_back(r);
        at += r.size;
        if (r.type == emr::Eof)
            break;
    }
    EXPECT_EQ(emf.size(), at) << "bytes after the end-of-file record";
    return records;
}

std::string drawPlot(std::int32_t w, std::int32_t h, TOptionsOrd& o, PlotData& d, PlotMode mode)
{
    EmfCanvas canvas(w, h);
    DrawDistancePlot(canvas, w, h, o, d.inputs(), mode);
    return canvas.Finish();
}

} // namespace

TEST(EmfCanvas, APlotWalksFromHeaderToEndOfFileWithItsBoundsAndDescription)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o = test::ClassicOptions();
    o.LabelPoints = true;
    const std::string emf = drawPlot(345, 249, o, d, {true, false});

    const std::vector<Record> records = walk(emf);
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(emr::Header, records.front().type);
    EXPECT_EQ(emr::Eof, records.back().type);
    EXPECT_EQ(20u, records.back().size);
    EXPECT_EQ(20u, u32(emf, records.back().offset + 16));  // nSizeLast

    // Header: bounds of the drawn size, signature, totals.
    EXPECT_EQ(0, i32(emf, 8));
    EXPECT_EQ(0, i32(emf, 12));
    EXPECT_EQ(344, i32(emf, 16));
    EXPECT_EQ(248, i32(emf, 20));
    EXPECT_EQ(0x464D4520u, u32(emf, 40));
    EXPECT_EQ(0x10000u, u32(emf, 44));
    EXPECT_EQ(emf.size(), u32(emf, 48));
    EXPECT_EQ(records.size(), u32(emf, 52));
    // The frame, in hundredths of a millimetre at 96 pixels per inch.
    EXPECT_EQ(9128 - 1, i32(emf, 32));  // 345 px = 91.28 mm

    const std::uint32_t nDescription = u32(emf, 60);
    const std::uint32_t offDescription = u32(emf, 64);
    std::string description;
    for (std::uint32_t k = 0; k < nDescription; ++k) {
        EXPECT_EQ(0, emf[offDescription + 2 * k + 1]);
        description += emf[offDescription + 2 * k];
    }
    EXPECT_EQ(std::string("Ovalis developers\0Ovalis\0\0", 26), description);

    // Every object used is made first, and the handle table holds them all.
    const std::uint32_t handles = u32(emf, 56) & 0xFFFF;
    std::map<std::uint32_t, std::uint32_t> made;
    std::map<std::uint32_t, int> counts;
    for (const Record& r : records) {
        ++counts[r.type];
        if (r.type == emr::CreatePen || r.type == emr::CreateBrushIndirect || r.type == emr::ExtCreateFontIndirectW) {
            const std::uint32_t h = u32(emf, r.offset + 8);
            EXPECT_LT(h, handles);
            EXPECT_GT(h, 0u);
            made[h] = r.type;
        }
        if (r.type == emr::SelectObject || r.type == emr::DeleteObject) {
            const std::uint32_t h = u32(emf, r.offset + 8);
            EXPECT_TRUE((h & 0x80000000u) || made.count(h)) << "object " << h << " used before it was made";
        }
    }
    EXPECT_EQ(6, counts[emr::Ellipse]);
    EXPECT_EQ(6, counts[emr::ExtTextOutW]);
    EXPECT_EQ(1, counts[emr::Rectangle]);
    EXPECT_EQ(static_cast<int>(made.size()), counts[emr::DeleteObject]);
}

TEST(EmfCanvas, RecordsCarryTheDrawnShapesAndTools)
{
    EmfCanvas canvas(100, 50);
    canvas.Brush = {0x00FF00, BrushStyle::Solid};
    canvas.FillRect(0, 0, 100, 50);
    canvas.Pen = {0x0000FF, 2, PenStyle::Dash};
    canvas.MoveTo(1, 2);
    canvas.LineTo(30, 40);
    canvas.LineTo(31, 41);  // same pen: no new object
    canvas.Brush.Style = BrushStyle::Clear;
    canvas.Ellipse(10, 11, 16, 17);
    canvas.FontSize = 12;
    canvas.TextOut(5, 6, "3,7");
    const std::string emf = canvas.Finish();

    std::vector<std::uint32_t> types;
    std::vector<Record> records = walk(emf);
    for (const Record& r : records)
        types.push_back(r.type);
    using namespace emr;
    const std::vector<std::uint32_t> expected = {
        Header,   SetBkMode,    SetTextAlign, SetTextColor,
        CreatePen, SelectObject, CreateBrushIndirect, SelectObject, Rectangle,  // the fill, outlined in its colour
        MoveToEx, CreatePen, SelectObject, emr::LineTo, emr::LineTo,
        SelectObject, emr::Ellipse,  // the stock null brush
        ExtCreateFontIndirectW, SelectObject, ExtTextOutW,
        SelectObject, SelectObject, SelectObject, DeleteObject, DeleteObject, DeleteObject, DeleteObject, Eof};
    ASSERT_EQ(expected, types);

    const auto at = [&](std::size_t k) { return records[k].offset; };
    // The dashed pen: style 1, width 2, colour 0x0000FF.
    EXPECT_EQ(1u, u32(emf, at(10) + 12));
    EXPECT_EQ(2, i32(emf, at(10) + 16));
    EXPECT_EQ(0x0000FFu, u32(emf, at(10) + 24));
    EXPECT_EQ(30, i32(emf, at(12) + 8));
    EXPECT_EQ(40, i32(emf, at(12) + 12));
    EXPECT_EQ(0x80000005u, u32(emf, at(14) + 8));
    EXPECT_EQ((std::vector<std::int32_t>{10, 11, 16, 17}),
              (std::vector<std::int32_t>{i32(emf, at(15) + 8), i32(emf, at(15) + 12), i32(emf, at(15) + 16),
                                         i32(emf, at(15) + 20)}));
    // 12 points at 96 pixels per inch: 16 pixels of em height.
    EXPECT_EQ(-16, i32(emf, at(16) + 12));
    // The text at its top-left corner, in UTF-16.
    const std::size_t text = at(18);
    EXPECT_EQ(5, i32(emf, text + 36));
    EXPECT_EQ(6, i32(emf, text + 40));
    EXPECT_EQ(3u, u32(emf, text + 44));
    const std::uint32_t off = u32(emf, text + 48);
    EXPECT_EQ(std::string("3\0,\0" "7\0", 6), emf.substr(text + off, 6));
    EXPECT_EQ(4u + 1u, u32(emf, 56) & 0xFFFF);  // two pens, a brush, a font, and index 0
}

TEST(EmfCanvas, TurnedTextUsesAFontOfEscapement900AndColouredTextSetsTheColour)
{
    EmfCanvas canvas(200, 100);
    canvas.FontSize = 10;
    canvas.TextOut(1, 2, "a");
    canvas.FontColor = 0x0000AA;
    canvas.TextOutUp(20, 90, "Tangent distance");
    canvas.TextOut(3, 4, "b");  // same colour, flat font again: no new objects
    const std::string emf = canvas.Finish();

    std::vector<Record> fonts, colours;
    for (const Record& r : walk(emf)) {
        if (r.type == emr::ExtCreateFontIndirectW)
            fonts.push_back(r);
        if (r.type == emr::SetTextColor)
            colours.push_back(r);
    }
    ASSERT_EQ(2u, fonts.size());
    EXPECT_EQ(0, i32(emf, fonts[0].offset + 20));    // escapement
    EXPECT_EQ(900, i32(emf, fonts[1].offset + 20));  // a quarter turn counter-clockwise
    EXPECT_EQ(900, i32(emf, fonts[1].offset + 24));  // orientation
    ASSERT_EQ(2u, colours.size());  // black at the start, then the axes' colour
    EXPECT_EQ(0u, u32(emf, colours[0].offset + 8));
    EXPECT_EQ(0x0000AAu, u32(emf, colours[1].offset + 8));
}

TEST(EmfCanvas, MeasuresTextWithArialWidths)
{
    EmfCanvas canvas(10, 10);
    canvas.FontSize = 9;  // 12 pixels of em at 96 pixels per inch
    struct Case {
        const char* text;
        std::int32_t width;
    } cases[] = {{"0", 7}, {"0.05", 23}, {"Tangent distance", 92}, {"", 0}};
    for (const Case& c : cases) {
        const TextExtent e = canvas.MeasureText(c.text);
        EXPECT_EQ(c.width, e.Width) << c.text;
        EXPECT_EQ(13, e.Height) << c.text;
    }
}

// Numbers, titles, legend and colour key, as a new user has them.
TEST(EmfCanvas, APlotWithAxisNumbersStaysAWellFormedMetafile)
{
    PlotData d = PlotData::Four();
    TOptionsOrd o(kPlotSection);
    const std::string emf = drawPlot(640, 480, o, d, {true, false});
    int texts = 0;
    for (const Record& r : walk(emf))
        texts += r.type == emr::ExtTextOutW;
    // Numbers on both axes, titles, the lines' names, the key's title and
    // its one count (one dot on every pixel).
    EXPECT_EQ(4 + 4 + 2 + 2 + 2, texts);
}
