/*
 * Tests the command-line parser and the runner's message formatting. The cases cover defaults and
 * the value each option sets, usage errors with their exact texts and shortened quotes, and the
 * place prefixes on errors and warnings. They also cover outputs that would replace an input or
 * another output, the range of the thread count, and how report heading lines print.
 * ParseCommandLine is called directly, and each refusal is caught as UsageError and compared by
 * its message. One test moves the working folder into a scratch folder for its scope and builds
 * links to files there.
 */
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"

#include "base/InputText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

using namespace ovalis;
using namespace ovalis::cli;

namespace {

TEST(CommandLine, DefaultsAreTheDesktopProgramsStart)
{
    // With one positional argument and nothing else, that argument becomes the only entry of
    // dataFiles and every other field keeps its default.
    const Options o = ParseCommandLine({"data.lmk"});
    EXPECT_EQ(std::vector<std::string>{"data.lmk"}, o.dataFiles);
    EXPECT_FALSE(o.reading.form);
    EXPECT_EQ(0, o.reading.dimension);
    EXPECT_EQ(MissingPolicy::Refuse, o.reading.missing);
    EXPECT_FALSE(o.reading.negativeMissing);
    EXPECT_EQ(ScalingMethod::UnitCentroidSize, o.scaling);
    EXPECT_EQ(ProjectionMethod::Orthogonal, o.projection);
    EXPECT_FALSE(o.decimal);
    EXPECT_TRUE(o.plotEqualScales);
    EXPECT_FALSE(o.plotToReference);
    EXPECT_FALSE(o.plotPlain);
    EXPECT_TRUE(o.plotEqualAspect);
    EXPECT_TRUE(o.plotDensity);
    EXPECT_EQ(0, o.threads);
    EXPECT_FALSE(o.keepMatrices);
}

TEST(CommandLine, Options)
{
    // "--plot-real-minima" clears plotEqualScales, and "--plot-aspect fill" and "--plot-density
    // off" clear their flags. The "--" ends option parsing, so "-odd name.lmk" is taken as a
    // second data file after "a.csv".
    const Options o = ParseCommandLine({"--scaling", "cos", "--projection", "stereographic", "--decimal", ",",
                                        "--reference", "ref.kmx", "--plot", "p.png", "--plot-size", "640x480",
                                        "--plot-real-minima", "--plot-to-reference", "--plot-plain", "--save-tangent",
                                        "t.m", "--plot-aspect", "fill", "--plot-density", "off", "--keep-matrices",
                                        "--quiet", "--format", "table", "--dimension", "3", "--missing",
                                        "drop-specimens", "--negative-missing", "a.csv", "--", "-odd name.lmk"});
    EXPECT_EQ(ScalingMethod::CosRho, o.scaling);
    EXPECT_EQ(ProjectionMethod::Stereographic, o.projection);
    EXPECT_EQ(',', o.decimal);
    EXPECT_EQ("ref.kmx", o.reference);
    EXPECT_EQ(640, o.plotWidth);
    EXPECT_EQ(480, o.plotHeight);
    EXPECT_FALSE(o.plotEqualScales);
    EXPECT_TRUE(o.plotToReference);
    EXPECT_TRUE(o.plotPlain);
    EXPECT_FALSE(o.plotEqualAspect);
    EXPECT_FALSE(o.plotDensity);
    EXPECT_EQ("t.m", o.saveTangent);
    EXPECT_TRUE(o.keepMatrices);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ((std::vector<std::string>{"a.csv", "-odd name.lmk"}), o.dataFiles);
    EXPECT_EQ(DataForm::Table, o.reading.form);
    EXPECT_EQ(3, o.reading.dimension);
    EXPECT_EQ(MissingPolicy::DropSpecimens, o.reading.missing);
    EXPECT_TRUE(o.reading.negativeMissing);
}

TEST(CommandLine, UsageErrors)
{
    // The refused lists are: no arguments at all, a value outside its choices, a plot size without
    // a height or with a zero side, an option left without its value at the end, an unknown option
    // or format, dimension 4, and an output that names the data file.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--projection", "oblique", "a.lmk"},
        {"--decimal", ";", "a.lmk"},
        {"--plot-size", "800", "a.lmk"},
        {"--plot-size", "800x0", "a.lmk"},
        {"a.lmk", "--reference"},
        {"--frobnicate", "a.lmk"},
        {"--format", "dat", "a.lmk"},
        {"--dimension", "4", "a.csv"},
        {"--missing", "impute", "a.csv"},
        {"--save-aligned", "b.lmk", "a.lmk", "b.lmk"},
    };
    for (const auto& args : bad)
        EXPECT_THROW(ParseCommandLine(args), UsageError) << (args.empty() ? "(none)" : args[0]);
    // "--help" alone is accepted without any data file.
    EXPECT_NO_THROW(ParseCommandLine({"--help"}));
    EXPECT_EQ(MissingPolicy::Estimate, ParseCommandLine({"--missing", "estimate", "a.csv"}).reading.missing);
}

// A usage error quotes at most 60 characters of what it refuses.
TEST(CommandLine, UsageErrorsQuoteSixtyCharacters)
{
    // shown is the expected quote of huge: its first 60 characters followed by the marker bytes
    // the parser appends.
    const std::string huge(100000, 'q');
    const std::string shown = std::string(60, 'q') + "\xE2\x80\xA6";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // For an unknown option the quote starts with the two hyphens, so only 58 q's follow them;
    // likewise "1x" takes two of the 60 characters. That value has the WIDTHxHEIGHT shape, so it
    // gets the range message rather than the shape message. A short value such as "yes" is quoted
    // whole.
    const Case cases[] = {
        {{"--" + huge, "a.lmk"}, "unknown option '--" + std::string(58, 'q') + "\xE2\x80\xA6'"},
        {{"--scaling", huge, "a.lmk"}, "--scaling must be cos or unit, not '" + shown + "'"},
        {{"--projection", huge, "a.lmk"},
         "--projection must be orthogonal, stereographic or none, not '" + shown + "'"},
        {{"--decimal", huge, "a.lmk"}, "--decimal must be . or , not '" + shown + "'"},
        {{"--plot-size", huge, "a.lmk"}, "--plot-size expects WIDTHxHEIGHT, not '" + shown + "'"},
        {{"--plot-size", "1x" + huge, "a.lmk"},
         "--plot-size expects WIDTHxHEIGHT in pixels (16 to 20000 each), not '1x" + std::string(58, 'q')
             + "\xE2\x80\xA6'"},
        {{"--format", huge, "a.lmk"},
         "--format must be landmark, matrix, table, morphologika or slicer, not '" + shown + "'"},
        {{"--missing", huge, "a.lmk"},
         "--missing must be refuse, drop-landmarks, drop-specimens or estimate, not '" + shown + "'"},
        {{"--plot-aspect", huge, "a.lmk"}, "--plot-aspect must be equal or fill, not '" + shown + "'"},
        {{"--plot-density", "yes", "a.lmk"}, "--plot-density must be on or off, not 'yes'"},
        {{"a.lmk", "--plot-aspect"}, "--plot-aspect needs a value"},
    };
    // Each case checks the exact message. An exception of any other type escapes the loop and
    // fails the test.
    for (const Case& c : cases) {
        try {
            ParseCommandLine(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_EQ(c.message, e.message);
        }
    }
}

// Where an error's cause lies, in front of its unchanged message.
TEST(CliRunner, ErrorsSayWhere)
{
    struct Case {
        ErrorPlace place;
        std::string text;
    };
    const Case cases[] = {
        {{"data.lmk", 12, 0, ""}, "data.lmk:12: Error in file,\n\"x\" not a valid integer"},
        {{"data.kmx", 0, 0, ""}, "data.kmx: Error in file,\n\"x\" not a valid integer"},
        {{"data.lmk", 0, 3, "wing3 "}, "data.lmk: specimen 3 (ID=wing3): Error in file,\n\"x\" not a valid integer"},
        {{"", 0, 2, "S2"}, "specimen 2 (ID=S2): Error in file,\n\"x\" not a valid integer"},
        {{}, "Error: Error in file,\n\"x\" not a valid integer"},
    };
    // In the identifier case, 60 characters of the raw identifier are kept (the escape byte, three
    // more characters and 56 i's) before the escape byte is written out as the text \x1B.
    for (const Case& c : cases)
        EXPECT_EQ(c.text, ErrorText("Error in file,\n\"x\" not a valid integer", c.place));
    // An identifier is input: quoted in part, its control characters escaped.
    EXPECT_EQ("data.lmk: specimen 2 (ID=\\x1B[2J" + std::string(56, 'i') + "\u2026): m",
              ErrorText("m", {"data.lmk", 0, 2, "\x1B[2J" + std::string(100000, 'i')}));

    // What did not stop the run says that it is a warning.
    const Case warnings[] = {
        {{"data.lmk", 12, 0, ""}, "data.lmk:12: Warning: line skipped"},
        {{"data.lmk", 0, 3, "wing3 "}, "data.lmk: specimen 3 (ID=wing3): Warning: line skipped"},
        {{}, "Warning: line skipped"},
    };
    // Warnings take the same place prefix, and an empty place gives "Warning:" where errors give
    // "Error:".
    for (const Case& c : warnings)
        EXPECT_EQ(c.text, WarningText("line skipped", c.place));
}

// The working folder for a scope.
class InFolder {
public:
    // This changes the process-wide working folder, so relative paths in the test resolve inside
    // the scratch folder. The destructor restores the old folder at scope end, also when an
    // exception leaves the test.
    explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

// Returns the refusal message or "accepted", so cases that must pass and cases that must fail sit
// in one table and compare as strings. Exceptions of other types propagate.
std::string usageError(const std::vector<std::string>& args)
{
    try {
        ParseCommandLine(args);
    } catch (const UsageError& e) {
        return e.message;
    }
    return "accepted";
}

// No output replaces the data file, the reference file or another output,
// whatever name reaches it.
TEST(CommandLine, OutputsThatNameAnInputOrEachOtherAreRefused)
{
    // The scratch folder holds two real files, a subfolder, a symbolic link to copy.lmk, a link to
    // a file that does not exist, and a hard link to copy.lmk in the subfolder, so one file can be
    // reached by several names.
    test::ScratchDir dir;
    InFolder here(dir.file(""));
    test::WriteBytes("copy.lmk", "LM=3\r\n");
    test::WriteBytes("ref.lmk", "LM=3\r\n");
    std::filesystem::create_directory("sub");
    std::filesystem::create_symlink("copy.lmk", "link.lmk");
    std::filesystem::create_symlink("gone.kmx", "dangling.kmx");
    std::filesystem::create_hard_link("copy.lmk", "sub/hard.lmk");
    // The expected message quotes this path through Excerpt, which gives the quoted form whatever
    // the path's length.
    const std::string absolute = std::filesystem::absolute("copy.lmk").string();

    struct Case {
        std::vector<std::string> args;
        std::string message; // "accepted" for a run that may go on
    };
    // The quote is always the name given for the later option. Matches are found through ".",
    // "..", an absolute path, a symbolic link in either direction, a hard link, and a dangling
    // link matched by its target's name. An empty name or a folder, given with a trailing slash or
    // existing, is refused on its own. The reference may name the data file, and "-" or /dev/null
    // may be repeated.
    const Case cases[] = {
        {{"--save-aligned", "copy.lmk", "copy.lmk"},
         "--save-aligned and the data file name the same file ('copy.lmk')"},
        {{"copy.lmk", "--save-aligned", "./copy.lmk"},
         "--save-aligned and the data file name the same file ('./copy.lmk')"},
        {{"copy.lmk", "--save-consensus", "sub/../copy.lmk"},
         "--save-consensus and the data file name the same file ('sub/../copy.lmk')"},
        {{"copy.lmk", "--save-aligned", absolute},
         "--save-aligned and the data file name the same file ('" + Excerpt(absolute) + "')"},
        {{"copy.lmk", "--save-aligned", "link.lmk"},
         "--save-aligned and the data file name the same file ('link.lmk')"},
        {{"link.lmk", "--save-aligned", "copy.lmk"},
         "--save-aligned and the data file name the same file ('copy.lmk')"},
        {{"copy.lmk", "--save-aligned", "sub/hard.lmk"},
         "--save-aligned and the data file name the same file ('sub/hard.lmk')"},
        {{"copy.lmk", "--reference", "ref.lmk", "--save-consensus", "./ref.lmk"},
         "--save-consensus and --reference name the same file ('./ref.lmk')"},
        {{"copy.lmk", "--save-procrustes", "d.kmx", "--save-tangent", "./d.kmx"},
         "--save-procrustes and --save-tangent name the same file ('./d.kmx')"},
        {{"copy.lmk", "--save-procrustes", "dangling.kmx", "--save-tangent", "gone.kmx"},
         "--save-procrustes and --save-tangent name the same file ('gone.kmx')"},
        {{"copy.lmk", "--save-centroid-sizes", "p.m", "--plot", "sub/../p.m"},
         "--save-centroid-sizes and --plot name the same file ('sub/../p.m')"},
        {{"copy.lmk", "--save-aligned", ""}, "--save-aligned needs a file name, not an empty one"},
        {{"copy.lmk", "--plot", ""}, "--plot needs a file name, not an empty one"},
        {{"copy.lmk", "--save-tangent", "out/"}, "--save-tangent names a folder, not a file: 'out/'"},
        {{"copy.lmk", "--save-tangent-to-ref", "sub"}, "--save-tangent-to-ref names a folder, not a file: 'sub'"},
        // Different files, and streams that replace nothing, may go on.
        {{"copy.lmk", "--reference", "copy.lmk", "--save-aligned", "aligned.lmk", "--save-consensus", "sub/c.lmk",
          "--save-procrustes", "d.kmx", "--save-tangent", "sub/d.kmx", "--plot", "p.png"},
         "accepted"},
        {{"copy.lmk", "--save-procrustes", "-", "--save-tangent", "-", "--save-aligned", "/dev/null",
          "--save-consensus", "/dev/null"},
         "accepted"},
    };
    // The three streamed arguments identify a failing case; every case has at least three.
    for (const Case& c : cases)
        EXPECT_EQ(c.message, usageError(c.args)) << c.args[0] << " " << c.args[1] << " " << c.args[2];
    // After all the cases the data file still holds its original bytes, so no refused run wrote to
    // it.
    EXPECT_EQ("LM=3\r\n", test::ReadBytes("copy.lmk"));
}

TEST(CommandLine, Threads)
{
    // 1 and 1024 are the two ends of the accepted range.
    for (const auto& [text, threads] : {std::pair{"1", 1}, std::pair{"2", 2}, std::pair{"8", 8}, std::pair{"1024", 1024}})
        EXPECT_EQ(threads, ParseCommandLine({"--threads", text, "a.lmk"}).threads) << text;

    // Zero, 1025, a negative, letters, a trailing letter, a fraction, a leading space and an empty
    // value all get the same message, each quoting the value whole.
    for (const std::string bad : {"0", "-1", "1025", "two", "2x", "1.5", " 2", ""}) {
        try {
            ParseCommandLine({"--threads", bad, "a.lmk"});
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const UsageError& e) {
            EXPECT_EQ("--threads expects a number of threads from 1 to 1024, not '" + bad + "'", e.message);
        }
    }
    try {
        // A value of 1000 digits is refused with only 60 of its digits quoted, whatever its
        // magnitude.
        ParseCommandLine({"--threads", std::string(1000, '9'), "a.lmk"});
        ADD_FAILURE() << "accepted 1000 digits";
    } catch (const UsageError& e) {
        EXPECT_EQ("--threads expects a number of threads from 1 to 1024, not '" + std::string(60, '9') + "\u2026'",
                  e.message);
    }
    try {
        // As the last argument, the option has no value to take.
        ParseCommandLine({"a.lmk", "--threads"});
        ADD_FAILURE() << "accepted --threads without a value";
    } catch (const UsageError& e) {
        EXPECT_EQ("--threads needs a value", e.message);
    }
    // The help text documents the option with its argument.
    EXPECT_NE(std::string::npos, HelpText("ovalis-cli").find("--threads N"));
}

TEST(CommandLine, HeadingsPrintWithoutTheirMarker)
{
    std::ostringstream out;
    // A line that starts with the marker prints as an empty line followed by the rest of it. The
    // marker alone, or inside a line, prints unchanged. The 120-x heading comes out as only 99
    // x's.
    PrintReportLine(out, "@H----- Regressions .....");
    PrintReportLine(out, "@H");
    PrintReportLine(out, "plain @H line");
    PrintReportLine(out, "@H" + std::string(120, 'x'));
    EXPECT_EQ("\n----- Regressions .....\n@H\nplain @H line\n\n" + std::string(99, 'x') + "\n", out.str());
}

} // namespace
