/*
 * Checks that drawing a distance plot fills a DotIndex that maps a pixel back to the pair or
 * specimen drawn there. It also checks the helpers that turn such a dot into text and distances.
 * Each drawing test renders onto a RecordingCanvas at 400 x 300 through DrawDistancePlot and
 * passes the index so the plot registers its dots. It then queries DotAt at pixels that
 * DataToPixel computes with the same options. DescribeDot and DotDistances read ids and distances
 * from PlotInputs and return nothing for indices the data does not hold.
 */
#include "PlotFixtures.h"
#include "TestSupport.h"

#include "model/Specimen.h"
#include "plot/DistancePlot.h"
#include "plot/DotIndex.h"

using namespace ovalis;
using ovalis::test::PlotData;
using ovalis::test::RecordingCanvas;

namespace {

TOptionsOrd defaults() { return TOptionsOrd(kPlotSection); }

// Four specimens drawn pairwise on 400 x 300 with an index.
struct Drawn {
    PlotData data = PlotData::Four();
    TOptionsOrd options = defaults();
    DotIndex index;
    // The canvas is local, so only the filled index outlives construction; labels toggles
    // LabelPoints so tests can show that labels leave dot lookup unchanged.
    explicit Drawn(PlotMode mode = {true, false}, bool labels = false)
    {
        options.LabelPoints = labels;
        RecordingCanvas canvas;
        DrawDistancePlot(canvas, 400, 300, options, data.inputs(), mode, &index);
    }
    // Maps pair (i, j)'s matrix entries through the same options used for drawing, so the result
    // is the dot's centre pixel.
    Ticoords pixelOf(int i, int j) const
    {
        return DataToPixel(options, data.procrustes->Getij(i, j), data.tangent->Getij(i, j));
    }
};

} // namespace

TEST(DotIndex, FindsTheDotWhoseDiscHoldsThePixel)
{
    // Running both ways shows that drawing labels does not move or hide the hit area of a dot.
    for (const bool labels : {false, true}) {
        Drawn d({true, false}, labels);
        const Ticoords p = d.pixelOf(3, 2);
        // A dot of radius 3 covers [p - 3, p + 3) both ways.
        struct Case {
            int dx, dy;
            bool found;
        } cases[] = {{0, 0, true},  {-3, -3, false}, {-3, 0, true},  {2, 2, false}, {1, 2, true},
                     {3, 0, false}, {0, -3, true},   {0, 3, false},  {-2, 2, true}, {-4, 0, false}};
        // The hit area is round, not the full box: (-3, -3) and (2, 2) lie inside the square [p -
        // 3, p + 3) yet miss, while (-2, 2) and (1, 2) hit.
        for (const Case& c : cases) {
            const auto dot = d.index.DotAt(p.x + c.dx, p.y + c.dy);
            ASSERT_EQ(c.found, dot.has_value()) << c.dx << "," << c.dy << " labels " << labels;
            if (!dot)
                continue;
            EXPECT_EQ(3, dot->i);
            EXPECT_EQ(2, dot->j);
            EXPECT_EQ(p.x, dot->x);
            EXPECT_EQ(p.y, dot->y);
            // In the Four fixture, pair (3, 2) has its pixel to itself.
            EXPECT_EQ(1u, dot->count);
        }
        EXPECT_FALSE(d.index.DotAt(-50, -50));
        EXPECT_FALSE(d.index.DotAt(100000, 5));
    }
}

TEST(DotIndex, NamesTheFirstOfTheDotsOnAPixelAndHowManyShareIt)
{
    // Pairs of specimens 3 or more all at one place; (2, 1) elsewhere.
    PlotData data = PlotData::Pairs(
        30, [](int i, int) { return i == 2 ? 0.05 : 0.1; }, [](int i, int) { return i == 2 ? 0.04 : 0.09; });
    TOptionsOrd o = defaults();
    DotIndex index;
    RecordingCanvas canvas;
    DrawDistancePlot(canvas, 400, 300, o, data.inputs(), {true, false}, &index);
    // Only one ellipse is drawn per occupied pixel, not one per pair, so 435 pairs give two dots.
    EXPECT_EQ(2u, canvas.ellipses.size());
    const Ticoords crowd = DataToPixel(o, 0.1, 0.09);
    const auto dot = index.DotAt(crowd.x, crowd.y);
    ASSERT_TRUE(dot);
    // The crowd reports the first pair drawn on that pixel, which here is (3, 1).
    EXPECT_EQ(3, dot->i);
    EXPECT_EQ(1, dot->j);
    // 30 specimens give 30 * 29 / 2 = 435 pairs; removing the lone pair (2, 1) leaves 434 on the
    // crowd pixel.
    EXPECT_EQ(30u * 29u / 2u - 1u, dot->count);

    // Two dots in reach: the nearer one.
    const Ticoords lone = DataToPixel(o, 0.05, 0.04);
    const auto near = index.DotAt(lone.x, lone.y);
    ASSERT_TRUE(near);
    EXPECT_EQ(2, near->i);
}

TEST(DotIndex, InTheReferenceModeADotIsOneSpecimen)
{
    // Mode {true, true} plots each specimen against the reference, and j is 0 for such dots.
    Drawn d({true, true});
    const Ticoords p = DataToPixel(d.options, 0.1, 0.25);  // specimen 3
    const auto dot = d.index.DotAt(p.x, p.y);
    ASSERT_TRUE(dot);
    EXPECT_EQ(3, dot->i);
    EXPECT_EQ(0, dot->j);
}

TEST(DotIndex, ADrawingThatFailsLeavesNoStaleDots)
{
    Drawn d;
    PlotData bad = PlotData::Four();
    bad.extents.MaxProcrustesD = std::nan("");
    RecordingCanvas canvas;
    // The NaN extent makes the drawing throw. The index, which Drawn had filled, must be cleared,
    // or the old pixel would still answer.
    EXPECT_THROW(DrawDistancePlot(canvas, 400, 300, d.options, bad.inputs(), {false, false}, &d.index),
                 FloatingPointError);
    const Ticoords p = d.pixelOf(3, 2);
    EXPECT_FALSE(d.index.DotAt(p.x, p.y));
}

TEST(DescribeDot, NamesThePairWithIdsDistancesAndCompany)
{
    PlotData data = PlotData::Four();
    TdataList specimens;
    // The empty id shows that a specimen without an id gets no parentheses, as in "Specimens 2 and
    // 4".
    const char* ids[] = {"left wing 1", "", "right \"odd\" 3", "plain4"};
    for (const char* id : ids) {
        auto s = std::make_unique<TSpecimen>(3, 2);
        s->setID(id);
        specimens.Add(std::move(s));
    }
    PlotInputs inputs = data.inputs();
    inputs.Specimens = &specimens;
    EXPECT_EQ((std::vector<std::string>{"Specimens 1 (left wing 1) and 3 (right \"odd\" 3)",
                                        "Procrustes distance 0.080000, tangent distance 0.076000"}),
              DescribeDot(inputs, {3, 1, 0, 0, 1}));
    // A count above 1 adds a third line telling how many dots share the pixel.
    EXPECT_EQ((std::vector<std::string>{"Specimens 2 and 4 (plain4)",
                                        "Procrustes distance 0.160000, tangent distance 0.152000",
                                        "One of 12 dots on this pixel"}),
              DescribeDot(inputs, {4, 2, 0, 0, 12}));
    // j of 0 switches to the distances to the reference.
    EXPECT_EQ((std::vector<std::string>{"Specimen 4 (plain4)",
                                        "Distances to the reference: Procrustes 0.070000, tangent 0.060000"}),
              DescribeDot(inputs, {4, 0, 0, 0, 1}));

    // Without the data set, the matrices' row labels name the specimens.
    data.procrustes->setRowLabs(std::make_unique<TStringList>(TStringList{"a", "b", "c", "d"}));
    // The distances follow the active decimal separator, so they print as 0,040000.
    test::DecimalScope comma(',');
    EXPECT_EQ((std::vector<std::string>{"Specimens 1 (a) and 2 (b)",
                                        "Procrustes distance 0,040000, tangent distance 0,038000"}),
              DescribeDot(data.inputs(), {2, 1, 0, 0, 1}));
    // A dot that is not one of the data's says nothing.
    using Dot = DotIndex::Dot;
    // Each of these is rejected: an out-of-range i, i equal to j, and 0 with 0.
    for (const Dot dot : {Dot{5, 1, 0, 0, 1}, Dot{2, 2, 0, 0, 1}, Dot{0, 0, 0, 0, 1}})
        EXPECT_TRUE(DescribeDot(data.inputs(), dot).empty()) << dot.i << "," << dot.j;
}

TEST(DescribeDot, ShowsIdsWithoutTheBlanksAroundThemAndLeavesThemStored)
{
    PlotData data = PlotData::Four();
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"wing01 ", "Specimen 2 (wing01)"},
        {"left wing\t  ", "Specimen 2 (left wing)"},
        {" inner blanks stay ", "Specimen 2 (inner blanks stay)"},
        {"   ", "Specimen 2"},
    };
    for (const auto& c : cases) {
        TdataList specimens;
        for (int k = 1; k <= 4; ++k) {
            auto s = std::make_unique<TSpecimen>(3, 2);
            s->setID(k == 2 ? c.stored : "x");
            specimens.Add(std::move(s));
        }
        PlotInputs inputs = data.inputs();
        inputs.Specimens = &specimens;
        EXPECT_EQ(c.shown, DescribeDot(inputs, {2, 0, 0, 0, 1}).at(0)) << c.stored;
        // substr(9) drops "Specimen " from the shown text, leaving, for example, "2 (wing01)" to
        // follow the pair prefix.
        EXPECT_EQ("Specimens 1 (x) and " + std::string(c.shown).substr(9), DescribeDot(inputs, {2, 1, 0, 0, 1}).at(0));
        // Trimming applies only to the shown text; SpecimenID still returns the id as it was
        // stored.
        EXPECT_EQ(c.stored, SpecimenID(inputs, 2));
    }
}

TEST(DotDistances, GivesAPairsOrASpecimensDistancesOrNothing)
{
    PlotData data = PlotData::Four();
    const PlotInputs kept = data.inputs();
    using Distances = std::optional<std::pair<double, double>>;
    EXPECT_EQ(Distances({0.08, 0.076}), DotDistances(kept, 3, 1));
    EXPECT_EQ(Distances({0.07, 0.06}), DotDistances(kept, 4, 0));
    // Each of these is rejected: i past the count, i equal to j, i below j, both zero, and a
    // negative j.
    for (const auto& [i, j] : {std::pair{5, 1}, {3, 3}, {1, 2}, {0, 0}, {2, -1}})
        EXPECT_FALSE(DotDistances(kept, i, j)) << i << "," << j;
    // Streamed pairs: the pair's distances from the stream.
    PlotInputs streamed = kept;
    streamed.ProcrustesD = streamed.TangentD = nullptr;
    // Without the matrices and without a stream, a pair has no distances.
    EXPECT_FALSE(DotDistances(streamed, 3, 1));
    // The stream returns (i + 0.5, j + 0.25), so pair (3, 1) yields (3.5, 1.25).
    streamed.PairDistances = [](std::int32_t i, std::int32_t j) { return std::pair{i + 0.5, j + 0.25}; };
    EXPECT_EQ(Distances({3.5, 1.25}), DotDistances(streamed, 3, 1));
    streamed.ProcrustesDToRef = nullptr;
    // Reference distances come from ProcrustesDToRef, not from the stream, so clearing it leaves
    // specimen 4 with none.
    EXPECT_FALSE(DotDistances(streamed, 4, 0));
}
