/*
 * Turns the program's arguments into Options, throwing a UsageError whose message names the
 * problem for anything that cannot be run. ParseCommandLine reads the arguments once, taking each
 * option's value from the argument after it and collecting arguments that are not options as data
 * files. After the loop it demands at least one data file and runs checkOutputs, unless help or
 * version was asked. checkOutputs gets the given outputs with their option names from outputsOf
 * and compares each against the inputs and the outputs before it. HelpText builds the usage text
 * that describes these options and their defaults.
 */
#include "cli/CommandLine.h"

#include "base/InputText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/Settings.h"
#include "plot/PlotOptions.h"

#include <charconv>

namespace ovalis::cli {

namespace {

// Threads enough for any machine, not so many that a typo starts thousands.
constexpr int kMostThreads = 1024;

// Accepts only text that is wholly a decimal integer from 1 to kMostThreads, so 0, which Options
// takes as one thread per processor, cannot be asked for explicitly.
int parseThreads(const std::string& text)
{
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Three failures meet here: "8x" leaves r.ptr short of the end, "99999999999" overflows int
    // and sets r.ec, and "0" or "2000" fails the range; from_chars also refuses a leading '+' or
    // space.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < 1 || v > kMostThreads)
        throw UsageError{"--threads expects a number of threads from 1 to " + std::to_string(kMostThreads) +
                         ", not '" + Excerpt(text) + "'"};
    return v;
}

// The files a run writes, each with its option.
std::vector<std::pair<const char*, const std::string*>> outputsOf(const Options& o)
{
    // Each pointer refers into o, so the result is valid only while o lives unchanged.
    std::vector<std::pair<const char*, const std::string*>> outputs;
    // This order fixes the order of the checks and so which option a clash message names first.
    const std::pair<const char*, const std::optional<std::string>*> all[] = {
        {"--save-aligned", &o.saveAligned},
        {"--save-consensus", &o.saveConsensus},
        {"--save-centroid-sizes", &o.saveCentroidSizes},
        {"--save-procrustes", &o.saveProcrustes},
        {"--save-tangent", &o.saveTangent},
        {"--save-procrustes-to-ref", &o.saveProcrustesToRef},
        {"--save-tangent-to-ref", &o.saveTangentToRef},
        {"--plot", &o.plot},
    };
    // Only options that were given are kept.
    for (const auto& [option, path] : all)
        if (*path)
            outputs.emplace_back(option, &**path);
    return outputs;
}

// No output may replace an input or another output, or name a folder: the
// run would destroy what it reads, or one result the other.
void checkOutputs(const Options& o)
{
    const auto outputs = outputsOf(o);
    for (const auto& [option, path] : outputs) {
        // An empty name is refused first, before path->back() below, which needs at least one
        // character.
        if (path->empty())
            throw UsageError{std::string(option) + " needs a file name, not an empty one"};
        // A trailing path delimiter or an existing folder is refused; "-" skips the folder test
        // because it means standard output, so a folder named - in the working folder does not
        // block it.
        if (path->back() == kPathDelim || (*path != "-" && FolderExists(*path)))
            throw UsageError{std::string(option) + " names a folder, not a file: '" + Excerpt(*path) + "'"};
    }
    // An input is read by its name: "-" is a file of that name here, not
    // standard output.
    const auto input = [](const std::string& path) -> std::string { return path == "-" ? "./-" : path; };
    // Each output is checked against every data file, the reference, and only the outputs before
    // it, so each pair of outputs is compared once.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto& [option, path] = outputs[i];
        // Built once per output and appended to whichever message it raises.
        const std::string quoted = " ('" + Excerpt(*path) + "')";
        for (const std::string& data : o.dataFiles)
            if (SavesOver(*path, input(data)))
                throw UsageError{std::string(option) + " and the data file name the same file" + quoted};
        if (o.reference && SavesOver(*path, input(*o.reference)))
            throw UsageError{std::string(option) + " and --reference name the same file" + quoted};
        // With --save-procrustes x.csv --plot x.csv, i is the plot and j the earlier save, so when
        // SavesOver matches them the message reads "--save-procrustes and --plot name the same
        // file ('x.csv')".
        for (std::size_t j = 0; j < i; ++j)
            if (SavesOver(*path, *outputs[j].second))
                throw UsageError{std::string(outputs[j].first) + " and " + option + " name the same file" + quoted};
    }
}

} // namespace

// A later option overrides an earlier one: a repeated --plot keeps its last path, and
// --plot-equal-scales and --plot-real-minima set the same flag, so the last given wins. Data files
// keep their given order.
Options ParseCommandLine(const std::vector<std::string>& args)
{
    Options o;
    // Set by "--": every argument after it is a data file, even one starting with '-'.
    bool positionalOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument by advancing i, so the loop's own ++i moves past it; the
        // value is taken as it stands, so --plot --quiet writes the plot to a file named --quiet.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError{a + " needs a value"};
            return args[++i];
        };
        // An empty argument, one not starting with '-', and "-" alone are data files.
        if (positionalOnly || a.empty() || a[0] != '-' || a == "-") {
            o.dataFiles.push_back(a);
        } else if (a == "--") {
            positionalOnly = true;
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on after --help and --version, so a later unknown option or bad value
            // still throws; only the checks after the loop are skipped.
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a == "--reference") {
            o.reference = value();
        } else if (a == "--scaling") {
            const std::string& v = value();
            // Values are matched exactly and case-sensitively, as are all option names below.
            if (v == "cos")
                o.scaling = ScalingMethod::CosRho;
            else if (v == "unit")
                o.scaling = ScalingMethod::UnitCentroidSize;
            else
                throw UsageError{"--scaling must be cos or unit, not '" + Excerpt(v) + "'"};
        } else if (a == "--projection") {
            const std::string& v = value();
            if (v == "orthogonal")
                o.projection = ProjectionMethod::Orthogonal;
            else if (v == "stereographic")
                o.projection = ProjectionMethod::Stereographic;
            else if (v == "none")
                o.projection = ProjectionMethod::None;
            else
                throw UsageError{"--projection must be orthogonal, stereographic or none, not '" + Excerpt(v) + "'"};
        } else if (a == "--format") {
            const std::string& v = value();
            // DataFormNamed gives an empty result for a name it does not know, which the check
            // below turns into a usage error.
            o.reading.form = DataFormNamed(v);
            if (!o.reading.form)
                throw UsageError{"--format must be landmark, matrix, table, morphologika or slicer, not '" + Excerpt(v) +
                                 "'"};
        } else if (a == "--dimension") {
            const std::string& v = value();
            if (v != "2" && v != "3")
                throw UsageError{"--dimension must be 2 or 3, not '" + Excerpt(v) + "'"};
            // The value is "2" or "3" here, so v[0] - '0' gives the number 2 or 3.
            o.reading.dimension = v[0] - '0';
        } else if (a == "--missing") {
            const std::string& v = value();
            const std::optional<MissingPolicy> policy = MissingPolicyNamed(v);
            if (!policy)
                throw UsageError{"--missing must be refuse, drop-landmarks, drop-specimens or estimate, not '" +
                                 Excerpt(v) + "'"};
            // The policy goes into o.reading with the form, dimension and negativeMissing flag,
            // which Run hands to the workspace together.
            o.reading.missing = *policy;
        } else if (a == "--negative-missing") {
            o.reading.negativeMissing = true;
        } else if (a == "--decimal") {
            const std::string& v = value();
            if (v != "." && v != ",")
                throw UsageError{"--decimal must be . or , not '" + Excerpt(v) + "'"};
            // Only set when given; otherwise o.decimal stays empty and Run keeps the character
            // read from the settings file.
            o.decimal = v[0];
        } else if (a == "--save-aligned") {
            o.saveAligned = value();
        } else if (a == "--save-consensus") {
            o.saveConsensus = value();
        } else if (a == "--save-centroid-sizes") {
            o.saveCentroidSizes = value();
        } else if (a == "--save-procrustes") {
            o.saveProcrustes = value();
        } else if (a == "--save-tangent") {
            o.saveTangent = value();
        } else if (a == "--save-procrustes-to-ref") {
            o.saveProcrustesToRef = value();
        } else if (a == "--save-tangent-to-ref") {
            o.saveTangentToRef = value();
        } else if (a == "--plot") {
            // The path may be "-"; checkOutputs later refuses an empty name or a folder.
            o.plot = value();
        } else if (a == "--plot-size") {
            const std::string& v = value();
            // The separator is tested first for the plainer message: "800" fails here, while
            // "800x" passes on to ParsePictureSize, whose refusal gets the message with the
            // allowed range.
            if (v.find_first_of("xX") == std::string::npos)
                throw UsageError{"--plot-size expects WIDTHxHEIGHT, not '" + Excerpt(v) + "'"};
            const std::optional<PictureSize> size = ParsePictureSize(v);
            if (!size)
                throw UsageError{"--plot-size expects WIDTHxHEIGHT in pixels (" + std::to_string(kLeastPictureSide)
                                 + " to " + std::to_string(kMostPictureSide) + " each), not '" + Excerpt(v) + "'"};
            // Width and height replace the 800 by 600 defaults of Options.
            o.plotWidth = size->Width;
            o.plotHeight = size->Height;
        } else if (a == "--threads") {
            o.threads = parseThreads(value());
        } else if (a == "--plot-to-reference") {
            o.plotToReference = true;
        } else if (a == "--plot-equal-scales") {
            o.plotEqualScales = true;
        } else if (a == "--plot-real-minima") {
            o.plotEqualScales = false;
        } else if (a == "--plot-plain") {
            o.plotPlain = true;
        } else if (a == "--keep-matrices") {
            o.keepMatrices = true;
        } else if (a == "--plot-aspect") {
            const std::string& v = value();
            // Only the two words are accepted; "equal" sets true, "fill" false.
            if (v != "equal" && v != "fill")
                throw UsageError{"--plot-aspect must be equal or fill, not '" + Excerpt(v) + "'"};
            o.plotEqualAspect = v == "equal";
        } else if (a == "--plot-density") {
            const std::string& v = value();
            // Either word is accepted, so --plot-density off can turn off the default of on.
            if (v != "on" && v != "off")
                throw UsageError{"--plot-density must be on or off, not '" + Excerpt(v) + "'"};
            o.plotDensity = v == "on";
        } else {
            // Any other argument starting with '-', such as "-x" or "--Plot", is refused here.
            throw UsageError{"unknown option '" + Excerpt(a) + "'"};
        }
    }
    // With --help or --version no data file is needed.
    if (!o.help && !o.version && o.dataFiles.empty())
        throw UsageError{"no data file given"};
    // checkOutputs runs only after every argument is read, since outputs, data files and
    // --reference may come in any order.
    if (!o.help && !o.version)
        checkOutputs(o);
    return o;
}

// programName goes into the usage line as given. The defaults this text states (unit, orthogonal,
// 800x600, equal scales and aspect, density on) are written out by hand and match those of
// Options, so a change to one needs the same change to the other.
std::string HelpText(const std::string& programName)
{
    return "Usage: " + programName + " [options] DATAFILE...\n"
           "\n"
           "Reads the landmark configurations of the DATAFILEs as one sample,\n"
           "superimposes them, projects them into the tangent space and compares the\n"
           "pairwise Procrustes distances with the tangent distances. The report goes\n"
           "to standard output; errors go to standard error.\n"
           "\n"
           "A DATAFILE is read in the form of its extension: .lmk landmark file, .kmx\n"
           "matrix file, .csv or .tsv table, .json (.mrk.json) or .fcsv markups of one\n"
           "specimen. A folder stands for its files in name order. The specimens of\n"
           "every file follow one another; a file without identifiers names its\n"
           "specimens after itself. All files need the same landmark count and dimension.\n"
           "\n"
           "Options (defaults as the desktop program starts):\n"
           "  --format landmark|matrix|table|morphologika|slicer\n"
           "                           read every DATAFILE in this form, whatever its\n"
           "                           extension (a landmark file saved as .dat, a\n"
           "                           Morphologika .txt)\n"
           "  --dimension 2|3          dimension of a table without a header row\n"
           "  --missing refuse|drop-landmarks|drop-specimens|estimate\n"
           "                           missing landmarks (an empty or NA cell, a missing\n"
           "                           value of a matrix file, a markups point whose\n"
           "                           position is not defined): refuse the data (the\n"
           "                           default), drop every landmark missing in any\n"
           "                           specimen, drop every specimen that lacks one, or\n"
           "                           estimate each from the consensus (or reference)\n"
           "                           under the specimen's fit on its present landmarks\n"
           "                           (at least 3); the report says what was dropped or\n"
           "                           estimated\n"
           "  --negative-missing       a negative coordinate marks a missing landmark\n"
           "  --reference FILE         fit every specimen to the first configuration of FILE\n"
           "                           instead of a generalized least-squares consensus\n"
           "  --scaling cos|unit       size of the aligned specimens: cos(rho), or unit\n"
           "                           centroid size (default: unit)\n"
           "  --projection orthogonal|stereographic|none\n"
           "                           projection into the tangent space (default: orthogonal)\n"
           "  --decimal .|,            decimal character of files read and written and of\n"
           "                           the report (default: [Config] DecimalChar of the\n"
           "                           settings file, else .)\n"
           "  --save-aligned F         aligned specimens (.lmk, .kmx, .m or .csv)\n"
           "  --save-consensus F       consensus or reference configuration (.lmk, .kmx, .m,\n"
           "                           .csv, or .json: a markups file of a 3D configuration)\n"
           "  --save-centroid-sizes F  centroid sizes (.kmx, .m or .csv)\n"
           "  --save-procrustes F      pairwise Procrustes distances (.kmx, .m or .csv)\n"
           "  --save-tangent F         pairwise tangent distances (.kmx, .m or .csv)\n"
           "  --save-procrustes-to-ref F  Procrustes distances to the reference (.kmx, .m, .csv)\n"
           "  --save-tangent-to-ref F  tangent distances to the reference (.kmx, .m or .csv)\n"
           "  --plot F                 tangent against Procrustes distance plot (.bmp, .emf,\n"
           "                           .svg, .png or .pdf)\n"
           "  --plot-size WxH          size of the plot picture in pixels (default: 800x600)\n"
           "  --plot-to-reference      plot the distances to the reference, not the pairs\n"
           "  --plot-equal-scales      both axes from 0 to the larger maximum (default)\n"
           "  --plot-real-minima       each axis from its smallest to its largest distance\n"
           "  --plot-plain             no axis numbers and titles on the plot\n"
           "  --plot-aspect equal|fill with equal scales, a square plot area in which\n"
           "                           Y = X rises at 45 degrees (equal, the default), or\n"
           "                           one that fills the picture (fill)\n"
           "  --plot-density on|off    colour each dot by how many pairs share its pixel,\n"
           "                           with a colour key (default: on)\n"
           "  --threads N              threads of the computation (default: one per processor\n"
           "                           this process may use);\n"
           "                           the results are the same for any number\n"
           "  --keep-matrices          keep both n x n distance matrices in memory instead of\n"
           "                           streaming the pairs (the same report and files, with\n"
           "                           memory growing as n squared)\n"
           "  --quiet                  do not print the report\n"
           "  --help                   show this text\n"
           "  --version                show the version\n"
           "\n"
           "A file F may be - for standard output (configurations in the .lmk form, tables\n"
           "in the .kmx form, the plot as PNG). A device or pipe is written as it comes;\n"
           "a file is replaced only when the new one is complete; no output may be the\n"
           "data file, the reference file or another output. Killed outright\n"
           "(SIGKILL), a save may leave a hidden .ovalis-* file beside F.\n"
           "\n"
           "Exit status: 0 on success, 1 on a data or analysis error, 2 on a usage error.\n"
           "Messages that did not stop the run begin with 'Warning:'.\n"
           "Settings file: " + IniFolder(false, "") + "/Ovalis.ini\n";
}

} // namespace ovalis::cli
