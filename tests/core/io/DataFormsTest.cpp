// The readers of tables, Morphologika and markups files, the choice of the
// form, samples of several files and the policies for missing landmarks.
#include "base/Errors.h"
#include "base/Format.h"
#include "base/ProgramInfo.h"
#include "io/DataFiles.h"
#include "io/ResultExport.h"

#include "Recorders.h"
#include "TestSupport.h"

#include <cmath>
#include <filesystem>

using namespace ovalis;
using ovalis::test::RecordingPlatform;
using ovalis::test::ScratchDir;
using ovalis::test::WriteBytes;

namespace {

// Gathers the outputs of ReadSampleFrom and ReadSample. The counts start at -1, so a count that
// was never written shows up.
struct Sample {
    std::unique_ptr<TdataList> data;
    std::int32_t landmarks = -1, dims = -1, count = -1;
    std::unique_ptr<Tmatrix> sizes;
    std::vector<std::string> notes;

    // One text read as a file named name in the given form.
    void read(const std::string& text, DataForm form, const DataReading& reading = {},
              const std::string& name = "f")
    {
        // The file is built from text in memory. Its name appears in error places and supplies
        // default IDs, such as f_1 or skull7.
        TextFile file = TextFile::FromText(text, name);
        ReadSampleFrom(file, form, reading, data, landmarks, dims, count, sizes, notes);
    }
    void readFiles(const std::vector<std::string>& files, const DataReading& reading = {})
    {
        // SampleFiles expands folders into their data files, and all of them are read as one
        // sample.
        ReadSample(SampleFiles(files), reading, data, landmarks, dims, count, sizes, notes);
    }
    std::string ids() const
    {
        std::string out;
        // Joins the IDs with commas, in the order of the data set.
        for (std::int32_t k = 0; k < data->Count(); ++k)
            out += (k ? "," : "") + data->Items(k).ID();
        return out;
    }
    double at(std::int32_t specimen, std::int32_t landmark, std::int32_t axis) const
    {
        // The specimen index is 0-based, while landmark and axis are 1-based. at(1, 2, 1) is
        // therefore the x of landmark 2 of the second specimen.
        return data->Items(specimen).getXY3(landmark, axis);
    }
};

// The same three triangles in every form; the second one's landmark 2 is
// (3.5, -1).
const std::string kWide = "ID,x1,y1,x2,y2,x3,y3\na,0,0,3,0,0,4\nb,0,0,3.5,-1,0,4\nc,1,1,4,1,1,5\n";

TEST(DataForms, ReadersGiveTheSameSpecimens)
{
    struct Case {
        const char* what;
        std::string text;
        DataForm form;
        std::int32_t dimension;
        const char* ids;
    };
    // A dimension of 0 lets a header row fix the dimension; tables without a header are given 2.
    // Rows without IDs take the file name with _1, _2 and _3.
    const Case cases[] = {
        {"wide, comma", kWide, DataForm::Table, 0, "a,b,c"},
        {"wide, LM1_x names, CR LF, quoted ID", "\"ID\",LM1_x,LM1_y,LM2_x,LM2_y,LM3_x,LM3_y\r\n\"a\",0,0,3,0,0,4\r\n"
                                                 "\"b\",0,0,3.5,-1,0,4\r\n\"c\",1,1,4,1,1,5\r\n",
         DataForm::Table, 0, "a,b,c"},
        {"wide, semicolon, decimal comma", "id;X1;Y1;X2;Y2;X3;Y3\na;0;0;3;0;0;4\nb;0;0;3,5;-1;0;4\nc;1;1;4;1;1;5\n",
         DataForm::Table, 0, "a,b,c"},
        {"wide, tab, no header", "a\t0\t0\t3\t0\t0\t4\nb\t0\t0\t3.5\t-1\t0\t4\n\nc\t1\t1\t4\t1\t1\t5\n",
         DataForm::Table, 2, "a,b,c"},
        {"wide, no header, no IDs", "0,0,3,0,0,4\n0,0,3.5,-1,0,4\n1,1,4,1,1,5\n", DataForm::Table, 2, "f_1,f_2,f_3"},
        {"long, rows in any order", "specimen,landmark,x,y\na,1,0,0\na,2,3,0\na,3,0,4\nb,1,0,0\nc,1,1,1\nb,3,0,4\n"
                                     "b,2,3.5,-1\nc,2,4,1\nc,3,1,5\n",
         DataForm::Table, 0, "a,b,c"},
        {"morphologika", "'comment\n[Individuals]\n3\n[landmarks]\n3\n[dimensions]\n2\n[names]\na\nb\nc\n"
                         "[rawpoints]\n'#1\n0 0\n3 0\n0 4\n'#2\n0 0\n3.5 -1\n0 4\n'#3\n1 1\n4 1\n1 5\n"
                         "[wireframe]\n1 2\n",
         DataForm::Morphologika, 0, "a,b,c"},
    };
    Sample lmk;
    // The landmark form is the baseline: every other form must give the same specimens and
    // centroid sizes.
    lmk.read("LM=3\n0 0\n3 0\n0 4\nLM=3\n0 0\n3.5 -1\n0 4\nLM=3\n1 1\n4 1\n1 5\n", DataForm::Landmark);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sample s;
        DataReading reading;
        reading.dimension = c.dimension;
        s.read(c.text, c.form, reading);
        ASSERT_TRUE(s.data);
        EXPECT_EQ(3, s.count);
        EXPECT_EQ(3, s.landmarks);
        EXPECT_EQ(2, s.dims);
        EXPECT_EQ(c.ids, s.ids());
        // In the semicolon case, 3.5 shows that the decimal comma was read as a decimal point.
        EXPECT_EQ(3.5, s.at(1, 2, 1));
        EXPECT_EQ(-1.0, s.at(1, 2, 2));
        EXPECT_EQ(5.0, s.at(2, 3, 2));
        // The centroid sizes are computed as for a landmark file.
        for (std::int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(lmk.sizes->fullData()[k], s.sizes->fullData()[k]);
    }
}

TEST(DataForms, MarkupsGiveOneSpecimenOfThreeDimensions)
{
    // The second point has no positionStatus and still counts as present. 9e1 reads as 90.
    const std::string json = R"({"@schema": "x", "markups": [{"type": "Fiducial", "coordinateSystem": "RAS",
        "controlPoints": [
          {"id": "1", "label": "nasion", "position": [1.5, -2, 3], "positionStatus": "defined"},
          {"id": "2", "label": "bregma", "position": [4, 5, 6]},
          {"id": "3", "label": "lambda", "position": [7, 8, 9e1], "positionStatus": "defined"}]}]})";
    // The quoted label 'bregma, top' stays a single cell, so the empty cells after it still line
    // up.
    const std::string fcsv = "# Markups fiducial file version = 4.10\n# CoordinateSystem = 0\n"
                             "# columns = id,x,y,z,ow,ox,oy,oz,vis,sel,lock,label,desc,associatedNodeID\n"
                             "v_1,1.5,-2,3,0,0,0,1,1,1,0,nasion,,\nv_2,4,5,6,0,0,0,1,1,1,0,\"bregma, top\",,\n"
                             "v_3,7,8,90,0,0,0,1,1,1,0,lambda,,\n";
    for (const std::string& text : {json, fcsv}) {
        Sample s;
        // Both texts are read under a .mrk.json name. The ID is that name without its folder and
        // its double extension.
        s.read(text, DataForm::Slicer, {}, "dir/skull7.mrk.json");
        EXPECT_EQ(1, s.count);
        EXPECT_EQ(3, s.landmarks);
        EXPECT_EQ(3, s.dims);
        EXPECT_EQ("skull7", s.ids());
        EXPECT_EQ(-2.0, s.at(0, 1, 2));
        EXPECT_EQ(90.0, s.at(0, 3, 3));
        // The CSV header gives the same RAS note as the JSON's coordinateSystem, and no conversion
        // is applied.
        EXPECT_EQ(std::vector<std::string>{"Markups coordinate system: RAS (read as given)"}, s.notes);
    }
}

// Every reader stops at the first fault, says where it is, and leaves no
// data set behind.
TEST(DataForms, FaultsStopTheReadingWithTheirPlace)
{
    struct Case {
        std::string text;
        DataForm form;
        std::string message;
        std::int64_t line;
    };
    const std::string shown = std::string(60, 'q') + "\xE2\x80\xA6";
    const Case cases[] = {
        {"ID,x1,y1,x2,y2,x3,y3\na,0,0,3,0,0,4\nb,0,0,3,0,0\n", DataForm::Table,
         "this row has 6 cells, the first row 7", 3},
        {"ID,x1,y1,x2,y2,x3,y3\na,0,0,3,0,zero,4\n", DataForm::Table, "column 6: 'zero' is not a number", 2},
        {"ID,x1,y1,x2,y2,x3,y3\na,0,0,3,0,0,1e999\n", DataForm::Table, "column 7: '1e999' is not a number", 2},
        {"ID,x1,y1,x3,y3\n", DataForm::Table, "column 4 ('x3') should be x of landmark 2", 1},
        {"ID,x1,y1,x2,y2,sex\n", DataForm::Table, "column 6 ('sex') follows the coordinates but is no coordinate", 1},
        {"ID,x1,y1,z1,x2,y2\n", DataForm::Table, "the last landmark lacks a coordinate", 1},
        {"0,0,3,0,0,4\n", DataForm::Table, "a table without a header row needs its dimension to be given (2 or 3)", 1},
        {"ID,x1,y1\n\"a,0,0\n", DataForm::Table, "a double quote that is not closed on its line", 2},
        {"specimen,landmark,x,y\na,1,0,0\na,1,3,0\n", DataForm::Table, "landmark '1' of specimen 'a' given twice", 3},
        {"specimen,x,y\n", DataForm::Table, "a table of one landmark per row needs a specimen and a landmark column",
         1},
        {"ID,x1,y1\n" + std::string(100, 'q') + "," + std::string(100, 'q') + ",1\n", DataForm::Table,
         "column 2: '" + shown + "' is not a number", 2},
        {"[individuals]\n2\n[landmarks]\n1\n[dimensions]\n2\n[rawpoints]\n0 0\n1\n", DataForm::Morphologika,
         "[rawpoints] ends after 3 of 4 coordinates", 9},
        {"[individuals]\n2\n[landmarks]\n3\n[dimensions]\n2\n[rawpoints]\n0 0\n1 0\n", DataForm::Morphologika,
         "2 individuals of 3 landmarks: more than the rest of the file holds", 7},
        {"[individuals]\n1\n[landmarks]\n3\n[dimensions]\n4\n[rawpoints]\n", DataForm::Morphologika,
         "[dimensions] must be 2 or 3, not 4", 7},
        {"[individuals]\n999999999\n[landmarks]\n0\n[dimensions]\n3\n[rawpoints]\n", DataForm::Morphologika,
         "[landmarks] must be at least 1", 7},
        {"[individuals]\nmany\n", DataForm::Morphologika, "[individuals]: 'many' is not a count", 2},
        {"[individuals]\n99999999999\n[landmarks]\n99999999999\n[dimensions]\n3\n[rawpoints]\n1 2 3\n",
         DataForm::Morphologika, "99999999999 individuals of 99999999999 landmarks: more than the rest of the file "
                                 "holds", 7},
        {"[individuals]\n1\n[landmarks]\n1\n[dimensions]\n2\n[rawpoints]\n1 2\n3\n", DataForm::Morphologika,
         "[rawpoints] holds more than 1 x 1 points", 9},
        {"[individuals]\n2\n[landmarks]\n1\n[dimensions]\n2\n[names]\na\n[rawpoints]\n1 2\n3 4\n",
         DataForm::Morphologika, "[names] holds 1 names for 2 individuals", 11},
        {"3 4\n", DataForm::Morphologika, "'3 4' lies outside any section", 1},
        {"{\"markups\": [{\"controlPoints\": [{\"position\": [1, 2]}]}]}", DataForm::Slicer,
         "markups[0].controlPoints[0].position: needs three numbers", 0},
        {"{\"markups\": [{\"controlPoints\": [{\"position\": [1, 2, 3]}, {\"position\": [1, \"2\", 3]}]}]}",
         DataForm::Slicer, "markups[0].controlPoints[1].position: '\"2\"' is not a number", 0},
        {"{\"markups\": [{\"coordinateSystem\": \"XYZ\"}]}", DataForm::Slicer,
         "markups[0].coordinateSystem: 'XYZ' is neither LPS nor RAS", 0},
        {"{\"markups\": [{\"controlPoints\": [{\"positionStatus\": \"lost\"}]}]}", DataForm::Slicer,
         "markups[0].controlPoints[0].positionStatus: '\"lost\"' is not a status of a point", 0},
        {"{\"markups\": 3}", DataForm::Slicer, "markups: a markups file holds a list \"markups\"", 0},
        {"\n\n{\"markups\": [\n{,}]}", DataForm::Slicer, "not JSON: syntax error while parsing object key - "
                                                        "unexpected ','; expected string literal", 4},
        {"{\"markups\": [{\"controlPoints\": [{\"position\": [1, 2, 3e999]}]}]}", DataForm::Slicer,
         "not JSON: number overflow parsing '3e999'", 0},
        {"{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}", DataForm::Slicer,
         "items nested more than 64 deep", 0},
        {"# columns = id,x,y,label\n", DataForm::Slicer, "the columns need x, y and z in a row", 1},
        {"1,2,3\n", DataForm::Slicer, "a point needs x, y and z", 1},
        {"# CoordinateSystem = 5\n", DataForm::Slicer, "'5' is neither LPS nor RAS", 1},
        {"p,1,2,x\n", DataForm::Slicer, "'x' is not a number", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        Sample s;
        try {
            s.read(c.text, c.form, {}, "in.file");
            ADD_FAILURE() << "no error";
        } catch (const ElmkException& e) {
            EXPECT_EQ(c.message, e.what());
            EXPECT_EQ("in.file", e.Place().file);
            EXPECT_EQ(c.line, e.Place().line);
        }
        // Whatever the fault, no data set is left behind.
        EXPECT_FALSE(s.data);
    }
}

TEST(DataForms, FormsByExtensionByNameAndByContent)
{
    EXPECT_EQ(DataForm::Landmark, FormOfExtension("a.LMK"));
    EXPECT_EQ(DataForm::Matrix, FormOfExtension("a.kmx"));
    EXPECT_EQ(DataForm::Table, FormOfExtension("a.csv"));
    EXPECT_EQ(DataForm::Table, FormOfExtension("a.Tsv"));
    EXPECT_EQ(DataForm::Slicer, FormOfExtension("a.mrk.json"));
    EXPECT_EQ(DataForm::Slicer, FormOfExtension("a.fcsv"));
    // A .txt name gives no form, and neither does a name with no dot.
    EXPECT_FALSE(FormOfExtension("a.txt"));
    EXPECT_FALSE(FormOfExtension("lmk"));
    for (DataForm f : {DataForm::Landmark, DataForm::Matrix, DataForm::Table, DataForm::Morphologika,
                       DataForm::Slicer})
        EXPECT_EQ(f, DataFormNamed(DataFormName(f)));
    EXPECT_FALSE(DataFormNamed("Landmark"));
    for (MissingPolicy p : {MissingPolicy::Refuse, MissingPolicy::DropLandmarks, MissingPolicy::DropSpecimens,
                            MissingPolicy::Estimate})
        EXPECT_EQ(p, MissingPolicyNamed(MissingPolicyName(p)));
    EXPECT_EQ(MissingPolicy::Estimate, MissingPolicyNamed("estimate"));

    // Neither a leading mark nor leading spaces nor letter case stop the landmark guess.
    // 'id,x1,y1' followed by 'a,1' gives no guess, because its rows differ in cell count.
    const std::pair<std::string, std::optional<DataForm>> guesses[] = {
        {"\xEF\xBB\xBF\n lm=3\n1 2\n", DataForm::Landmark},
        {"LM3=3\n", DataForm::Landmark},
        {"\"comment\n'more\n1 30L 24 0\n", DataForm::Matrix},
        {"1 3 6 1 9999 DIM=2\n", DataForm::Matrix},
        {"'x\n[individuals]\n3\n", DataForm::Morphologika},
        {"  {\"markups\": []}", DataForm::Slicer},
        {"# Markups fiducial file version = 4.11\n", DataForm::Slicer},
        {"id;x1;y1\na;1;2\n", DataForm::Table},
        {"a\t1\t2\nb\t3\t4\n", DataForm::Table},
        {"id,x1,y1\na,1\n", std::nullopt},
        {"hello\nworld\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, form] : guesses)
        EXPECT_EQ(form, GuessForm(text)) << text;

    RecordingPlatform platform;
    ScratchDir dir;
    WriteBytes(dir.file("a.dat"), "LM=3\n0 0\n1 0\n0 1\n");
    WriteBytes(dir.file("b.dat"), "nothing to see\n");
    // An unknown extension is refused even when the content is guessed. The guess only adds a hint
    // to the message, and no hint appears when the content fits no form.
    EXPECT_THROW_MSG(ChooseForm(dir.file("a.dat"), {}), ElmkException,
                     std::string("Unknown file extension: .DAT. Ovalis Ver. ") + kVersion
                         + "\nIts content reads as the landmark form: name that form to read it.");
    EXPECT_THROW_MSG(ChooseForm(dir.file("b.dat"), {}), ElmkException, std::string("Unknown file extension: .DAT. Ovalis Ver. ") + kVersion);
    DataReading named;
    named.form = DataForm::Landmark;
    // A form named in DataReading overrides both the extension and the content.
    EXPECT_EQ(DataForm::Landmark, ChooseForm(dir.file("a.dat"), named));
    named.form = DataForm::Table;
    // Given a named form, ChooseForm returns it even for a.lmk, which was never written.
    EXPECT_EQ(DataForm::Table, ChooseForm(dir.file("a.lmk"), named));
}

// Each policy gives what dropping by hand gives; the refusal says where
// the first missing landmark is.
TEST(DataForms, MissingLandmarkPolicies)
{
    const std::string withMissing = "ID,x1,y1,x2,y2,x3,y3,x4,y4\na,0,0,3,0,0,4,1,1\nb,0,0,,,0,4,2,2\n"
                                    "c,1,1,4,1,1,5,3,NA\nd,2,2,5,1,1,6,1,1\n";
    const std::string byHandLandmarks = "ID,x1,y1,x3,y3\na,0,0,0,4\nb,0,0,0,4\nc,1,1,1,5\nd,2,2,1,6\n";
    const std::string byHandSpecimens = "ID,x1,y1,x2,y2,x3,y3,x4,y4\na,0,0,3,0,0,4,1,1\nd,2,2,5,1,1,6,1,1\n";

    Sample refused;
    try {
        refused.read(withMissing, DataForm::Table, {}, "m.csv");
        ADD_FAILURE() << "no error";
    } catch (const ElmkException& e) {
        EXPECT_EQ("Missing landmarks are not permitted\nThe first missing landmark is landmark 2 of specimen 2 (ID=b); "
                  "the policies for missing landmarks are refuse, drop-landmarks, drop-specimens and estimate.",
                  std::string(e.what()));
        EXPECT_EQ("m.csv", e.Place().file);
        EXPECT_EQ(3, e.Place().line);
    }
    EXPECT_FALSE(refused.data);

    const struct {
        MissingPolicy policy;
        const std::string& byHand;
        const char* note;
    } cases[] = {
        {MissingPolicy::DropLandmarks, byHandLandmarks,
         "Missing landmarks: dropped 2 landmarks (2, 4), missing in 2 specimens; 2 landmarks kept"},
        {MissingPolicy::DropSpecimens, byHandSpecimens,
         "Missing landmarks: dropped 2 specimens (ID=b, ID=c); 2 specimens kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        DataReading reading;
        reading.missing = c.policy;
        Sample dropped, expected;
        if (c.policy == MissingPolicy::DropLandmarks) {
            // Three landmarks must stay: the fourth one is given in full here.
            dropped.read("ID,x1,y1,x2,y2,x3,y3,x4,y4\na,0,0,3,0,0,4,1,1\nb,0,0,,,0,4,2,2\nc,1,1,4,1,1,5,3,3\n"
                         "d,2,2,5,1,1,6,1,1\n",
                         DataForm::Table, reading);
            expected.read("ID,x1,y1,x2,y2,x3,y3\na,0,0,0,4,1,1\nb,0,0,0,4,2,2\nc,1,1,1,5,3,3\nd,2,2,1,6,1,1\n",
                          DataForm::Table);
            EXPECT_EQ(std::vector<std::string>{"Missing landmarks: dropped 1 landmarks (2), missing in 1 specimens; "
                                               "3 landmarks kept"},
                      dropped.notes);
            // Too few landmarks left.
            Sample few;
            EXPECT_THROW_MSG(few.read(withMissing, DataForm::Table, reading), ElmkException,
                             "Only 2 landmarks are present in every specimen: at least 3 are needed");
            EXPECT_FALSE(few.data);
        } else {
            dropped.read(withMissing, DataForm::Table, reading);
            expected.read(c.byHand, DataForm::Table);
            EXPECT_EQ(std::vector<std::string>{c.note}, dropped.notes);
        }
        ASSERT_EQ(expected.count, dropped.count);
        ASSERT_EQ(expected.landmarks, dropped.landmarks);
        EXPECT_EQ(expected.ids(), dropped.ids());
        for (std::int32_t k = 0; k < expected.count; ++k) {
            for (std::int32_t i = 1; i <= expected.landmarks; ++i)
                for (std::int32_t d = 1; d <= 2; ++d)
                    EXPECT_EQ(expected.at(k, i, d), dropped.at(k, i, d));
            // The centroid sizes match those of the hand-dropped text, so they are computed after
            // the drop.
            EXPECT_DOUBLE_EQ(expected.sizes->fullData()[k], dropped.sizes->fullData()[k]);
        }
    }
}

// The estimate policy leaves the missing landmarks to the superimposition,
// which needs three present landmarks in a specimen to fit it.
TEST(DataForms, EstimatedLandmarksWaitForTheSuperimposition)
{
    DataReading reading;
    reading.missing = MissingPolicy::Estimate;
    Sample s;
    // b lacks landmark 2 and the x of landmark 4, and d lacks the y of landmark 4. One missing
    // coordinate makes the whole landmark NaN, giving 3 landmarks over 2 specimens.
    s.read("ID,x1,y1,x2,y2,x3,y3,x4,y4,x5,y5\na,0,0,3,0,0,4,1,1,2,7\nb,0,0,,,0,4,NA,2,3,8\n"
           "c,1,1,4,1,1,5,3,3,4,9\nd,2,2,5,1,1,6,1,NA,5,5\n",
           DataForm::Table, reading);
    EXPECT_EQ(std::vector<std::string>{"Missing landmarks: 3 landmarks of 2 specimens estimated in the "
                                       "superimposition (ID=b: 2, 4; ID=d: 4)"},
              s.notes);
    ASSERT_EQ(4, s.count);
    EXPECT_EQ(5, s.landmarks);
    EXPECT_TRUE(std::isnan(s.at(1, 2, 1)));
    EXPECT_TRUE(std::isnan(s.at(1, 4, 2)));
    EXPECT_TRUE(std::isnan(s.at(3, 4, 1)));
    // Coordinates that are present stay as read: d's landmark 3 has x = 1.
    EXPECT_EQ(1.0, s.at(3, 3, 1));
    EXPECT_EQ(0.0, s.at(1, 3, 1));

    const struct {
        const char* what;
        std::string text;
        std::string message;
    } refused[] = {
        {"two of four present", "ID,x1,y1,x2,y2,x3,y3,x4,y4\na,0,0,3,0,0,4,1,1\nb,0,0,,,NA,NA,2,2\n",
         "Specimen 2 (ID=b) has 2 landmarks present: at least 3 are needed to estimate its missing landmarks"},
        {"none present", "ID,x1,y1,x2,y2,x3,y3\nonly,,,,,,\n",
         "Specimen 1 (ID=only) has 0 landmarks present: at least 3 are needed to estimate its missing landmarks"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        Sample few;
        try {
            few.read(c.text, DataForm::Table, reading, "few.csv");
            ADD_FAILURE() << "no error";
        } catch (const ElmkException& e) {
            EXPECT_EQ(c.message, std::string(e.what()));
            EXPECT_EQ("few.csv", e.Place().file);
        }
        EXPECT_FALSE(few.data);
    }
    // Nothing missing: nothing said.
    Sample whole;
    whole.read(kWide, DataForm::Table, reading);
    EXPECT_TRUE(whole.notes.empty());
}

TEST(DataForms, MissingInEveryForm)
{
    struct Case {
        const char* what;
        std::string text;
        DataForm form;
        bool negativeMissing;
        std::string message;
        std::int32_t kept; // specimens without a missing landmark
    };
    const std::string where = "\nThe first missing landmark is landmark 2 of specimen 1 (ID=";
    const std::string policies =
        "); the policies for missing landmarks are refuse, drop-landmarks, drop-specimens and estimate.";
    // In the matrix cases '.' marks a missing value, as does -9, the code named in the header. A
    // negative coordinate is missing only when negativeMissing is set. In the long table, a row
    // for landmark 2 of a is simply absent. For the markups, the ID shown comes from the file name
    // f.
    const Case cases[] = {
        {"matrix marker", "1 3 6 0\n0 0 . 0 0 4\n0 0 3 0 0 4\n1 1 4 1 1 5\n", DataForm::Matrix, false,
         "No misssing values permitted" + where + "Spec1" + policies, 2},
        {"matrix code", "1 3 6 1 -9\n0 0 -9 0 0 4\n0 0 3 0 0 4\n1 1 4 1 1 5\n", DataForm::Matrix, false,
         "No misssing values permitted" + where + "Spec1" + policies, 2},
        {"negative coordinate", "LM=3\n0 0\n-1 -1\n0 4\nLM=3\n0 0\n3 0\n0 4\nLM=3\n1 1\n4 1\n1 5\n",
         DataForm::Landmark, true, "Missing landmarks are not permitted" + where + "0" + policies, 2},
        {"long table row left out", "specimen,landmark,x,y\na,1,0,0\na,3,0,4\nb,1,0,0\nb,2,3,0\nb,3,0,4\n",
         DataForm::Table, false, "Missing landmarks are not permitted\nThe first missing landmark is landmark 2 of "
                                 "specimen 1 (ID=a" + policies, 1},
        {"markups status", "{\"markups\": [{\"controlPoints\": [{\"position\": [1, 2, 3]}, {\"positionStatus\": "
                           "\"missing\"}, {\"position\": [1, 2, 4]}]}]}",
         DataForm::Slicer, false, "Missing landmarks are not permitted" + where + "f" + policies, 0},
        {"fcsv empty cells", "1,1,2,3\n2,,,\n3,4,5,6\n", DataForm::Slicer, false,
         "Missing landmarks are not permitted" + where + "f" + policies, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataReading reading;
        reading.negativeMissing = c.negativeMissing;
        Sample s;
        EXPECT_THROW_MSG(s.read(c.text, c.form, reading), ElmkException, c.message);
        reading.missing = MissingPolicy::DropSpecimens;
        Sample kept;
        // DropSpecimens keeps only the specimens that lack nothing, which is c.kept of them.
        kept.read(c.text, c.form, reading);
        EXPECT_EQ(c.kept, kept.count);
        // Kept as they are: every specimen, the missing landmark NaN and
        // only the specimens that lack one holding NaN.
        reading.missing = MissingPolicy::Keep;
        Sample all;
        all.read(c.text, c.form, reading);
        for (const std::string& note : all.notes)
            EXPECT_EQ(std::string::npos, note.find("Missing")) << note;
        EXPECT_TRUE(std::isnan(all.at(0, 2, 1)));
        EXPECT_FALSE(std::isnan(all.at(0, 1, 1)));
        std::int32_t complete = 0;
        for (std::int32_t k = 0; k < all.count; ++k) {
            bool any = false;
            for (std::int32_t i = 1; i <= all.landmarks; ++i)
                for (std::int32_t d = 1; d <= all.dims; ++d)
                    any = any || std::isnan(all.at(k, i, d));
            complete += any ? 0 : 1;
        }
        EXPECT_EQ(c.kept, complete);
        EXPECT_EQ(c.kept + 1, all.count) << "one specimen lacks a landmark in each case";
    }
    // A negative coordinate is a coordinate unless asked otherwise.
    Sample plain;
    // negativeMissing is off by default, so -1 stays a coordinate.
    plain.read("LM=3\n0 0\n-1 -1\n0 4\n", DataForm::Landmark);
    EXPECT_EQ(-1.0, plain.at(0, 2, 1));
}

TEST(DataForms, SeveralFilesAsOneSample)
{
    RecordingPlatform platform;
    ScratchDir dir;
    // Format puts k in place of %d, so the file sk has landmark 3 at y = k.
    const std::string json = "{\"markups\": [{\"controlPoints\": [{\"position\": [0, 0, 0]}, {\"position\": [1, 0, 0]},"
                             " {\"position\": [0, %d, 0]}]}]}";
    std::filesystem::create_directory(dir.file("skulls"));
    // The files are written in the order 2, 1, 3, but the folder's files come back sorted by name
    // as s1, s2, s3. The dot file is not read.
    for (int k : {2, 1, 3})
        WriteBytes(dir.file("skulls/s" + std::to_string(k) + ".mrk.json"), Format(json, {k}));
    WriteBytes(dir.file("skulls/.hidden"), "not read");
    // LM3= introduces 3D landmarks. The ID reads back as 'nine ' with a trailing space, as the
    // check below shows.
    WriteBytes(dir.file("more.lmk"), "LM3=3\n0 0 0\n1 0 0\n0 9 0\nID=nine\n");
    WriteBytes(dir.file("flat.lmk"), "LM=3\n0 0\n1 0\n0 9\n");

    Sample s;
    s.readFiles({dir.file("skulls"), dir.file("more.lmk")});
    EXPECT_EQ("s1,s2,s3,nine ", s.ids());
    EXPECT_EQ(4, s.count);
    for (std::int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(k + 1.0, s.at(k, 3, 2));

    Sample mixed;
    try {
        mixed.readFiles({dir.file("more.lmk"), dir.file("flat.lmk")});
        ADD_FAILURE() << "no error";
    } catch (const ElmkException& e) {
        EXPECT_EQ("3 2D landmarks, but the files before hold 3 3D landmarks", std::string(e.what()));
        // The mismatch is placed on the second file, the one that differs from those before it.
        EXPECT_EQ(dir.file("flat.lmk"), e.Place().file);
    }
    EXPECT_FALSE(mixed.data);

    std::filesystem::create_directory(dir.file("empty"));
    EXPECT_THROW_MSG(SampleFiles({dir.file("empty")}), ElmkException, "the folder holds no data file");

    // Both files hold no points at all, yet their coordinate systems must still agree.
    WriteBytes(dir.file("ras.json"), "{\"markups\": [{\"coordinateSystem\": \"RAS\", \"controlPoints\": []}]}");
    WriteBytes(dir.file("lps.json"), "{\"markups\": [{\"coordinateSystem\": \"LPS\", \"controlPoints\": []}]}");
    Sample systems;
    EXPECT_THROW_MSG(systems.readFiles({dir.file("lps.json"), dir.file("ras.json")}), ElmkException,
                     "markups in RAS coordinates, but the files before are in LPS");
}

// The table written for other programs reads back as the same specimens.
TEST(DataForms, TableExportReadsBack)
{
    RecordingPlatform platform;
    ScratchDir dir;
    Sample s;
    // The second ID contains a comma and quotes, and it must survive being written to CSV and read
    // back.
    s.read("LM3=3\n0 0 0.25\n1 0 0\n0 9 0\nID=one \nLM3=3\n0 0 1\n2 0 0\n0 7 0\nID=two, \"2\"\n",
           DataForm::Landmark);
    for (char decimal : {'.', ','}) {
        SCOPED_TRACE(decimal);
        // Under ',' as the decimal character, the CSV export must still read back to the same
        // numbers.
        DecimalScope scope(decimal);
        SaveAlignedSpecimens(*s.data, dir.file("a.csv"), kVersion, ScalingMethod::UnitCentroidSize,
                             ProjectionMethod::Orthogonal);
        // The consensus file holds one specimen, and its ID reads back as Consensus.
        SaveConsensus(s.data->Items(1), dir.file("c.csv"), kVersion);
        Sample back, consensus;
        back.readFiles({dir.file("a.csv")});
        consensus.readFiles({dir.file("c.csv")});
        // The 3D consensus also as a markups file, exact in any notation.
        SaveConsensus(s.data->Items(0), dir.file("c.json"), kVersion);
        Sample markups;
        markups.readFiles({dir.file("c.json")});
        // The markups ID comes from the file name c.json.
        EXPECT_EQ("c", markups.ids());
        for (std::int32_t i = 1; i <= 3; ++i)
            for (std::int32_t d = 1; d <= 3; ++d)
                EXPECT_EQ(s.at(0, i, d), markups.at(0, i, d));
        EXPECT_EQ("one,two, \"2\"", back.ids());
        EXPECT_EQ("Consensus", consensus.ids());
        EXPECT_EQ(3, back.dims);
        for (std::int32_t i = 1; i <= 3; ++i)
            for (std::int32_t d = 1; d <= 3; ++d) {
                EXPECT_EQ(s.at(0, i, d), back.at(0, i, d));
                EXPECT_EQ(s.at(1, i, d), back.at(1, i, d));
                EXPECT_EQ(s.at(1, i, d), consensus.at(0, i, d));
            }
    }
    Sample flat;
    flat.read("LM=3\n0 0\n1 0\n0 1\n", DataForm::Landmark);
    // A 2D configuration cannot be saved as markups, and no file is created.
    EXPECT_THROW_MSG(SaveConsensus(flat.data->Items(0), dir.file("flat.json"), kVersion), ElmkException,
                     "Only a 3D configuration can be saved as a markups file (.json)");
    EXPECT_FALSE(std::filesystem::exists(dir.file("flat.json")));
    // .json is not one of the forms SaveAlignedSpecimens writes.
    EXPECT_THROW_MSG(SaveAlignedSpecimens(*s.data, dir.file("a.json"), kVersion, ScalingMethod::UnitCentroidSize,
                                          ProjectionMethod::Orthogonal),
                     ElmkException, "Unknown file type: .JSON (must be LMK, KMX, or M");
}

} // namespace

namespace {

// A reference is the first specimen of a file of any form; it may lack no
// landmark.
TEST(DataForms, ReferencesOfEveryForm)
{
    RecordingPlatform platform;
    ScratchDir dir;
    WriteBytes(dir.file("ref.csv"), kWide);
    WriteBytes(dir.file("ref.mrk.json"),
               "{\"markups\": [{\"controlPoints\": [{\"position\": [0, 0, 0]}, {\"position\": [1, 0, 0]}, "
               "{\"position\": [0, 2, 5]}]}]}");
    // The only specimen lacks landmark 2, so it cannot serve as a reference.
    WriteBytes(dir.file("holed.csv"), "ID,x1,y1,x2,y2,x3,y3\na,0,0,,,0,4\n");
    const struct {
        const char* name;
        std::int32_t dims;
        double last; // the last coordinate of the last landmark
    } cases[] = {{"ref.csv", 2, 4.0}, {"ref.mrk.json", 3, 5.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TSpecimen> ref;
        std::int32_t refCount = -1, landmarkCount = -1;
        ASSERT_TRUE(ReadReferenceFile(dir.file(c.name), ref, refCount, landmarkCount));
        // A reference read from these forms has the ID 'Ref'.
        EXPECT_EQ("Ref", ref->ID());
        EXPECT_EQ(3, refCount);
        EXPECT_EQ(3, landmarkCount);
        EXPECT_EQ(c.dims, ref->nDims());
        EXPECT_EQ(c.last, ref->getXY3(3, c.dims));
    }
    std::unique_ptr<TSpecimen> ref;
    std::int32_t refCount = -1, landmarkCount = 7;
    try {
        ReadReferenceFile(dir.file("holed.csv"), ref, refCount, landmarkCount);
        ADD_FAILURE() << "no error";
    } catch (const ElmkException& e) {
        EXPECT_EQ(0, std::string(e.what()).find("Missing landmarks are not permitted\n"));
        EXPECT_EQ(dir.file("holed.csv"), e.Place().file);
    }
    EXPECT_FALSE(ref);
    EXPECT_EQ(0, refCount);
    // A refused reference zeroes refCount and leaves landmarkCount as it was.
    EXPECT_EQ(7, landmarkCount);
}

} // namespace
