/*
 * Names the data forms and the policies for missing landmarks, chooses the form of a file, and
 * provides the small helpers that the readers of the table, Morphologika and markups forms build
 * on. ChooseForm takes the form the user named first, then the one FormOfExtension gives. For an
 * unknown extension it reads at most kGuessBytes bytes of a regular file through fileStart and
 * lets GuessForm name a form in the error message; it never reads the file in the guessed form.
 * The name tables are searched in both directions, so a name and its enumerator map to each other.
 */
#include "io/DataForms.h"

#include "base/InputText.h"
#include "base/Format.h"
#include "base/Paths.h"
#include "base/ProgramInfo.h"
#include "io/LineRoutines.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace ovalis {

namespace {

struct FormNameEntry {
    DataForm form;
    std::string_view name;
};
// Morphologika has no extension in FormOfExtension, so a file is read in that form only when the
// user names it.
constexpr FormNameEntry kFormNames[] = {
    {DataForm::Landmark, "landmark"},  {DataForm::Matrix, "matrix"}, {DataForm::Table, "table"},
    {DataForm::Morphologika, "morphologika"}, {DataForm::Slicer, "slicer"},
};

struct PolicyNameEntry {
    MissingPolicy policy;
    std::string_view name;
};
// Keep is not in this table, so MissingPolicyName(Keep) gives an empty view and no name selects
// Keep.
constexpr PolicyNameEntry kPolicyNames[] = {
    {MissingPolicy::Refuse, "refuse"},
    {MissingPolicy::DropLandmarks, "drop-landmarks"},
    {MissingPolicy::DropSpecimens, "drop-specimens"},
    {MissingPolicy::Estimate, "estimate"},
};

bool startsWith(std::string_view text, std::string_view prefix)
{
    // Only the text side is lower-cased, so prefix must already be lower case: "LM=12" matches
    // "lm=".
    return text.size() >= prefix.size() && LowerCase(text.substr(0, prefix.size())) == prefix;
}

// A count of the matrix header: digits, with the suffix letters it allows.
bool matrixCount(std::string_view item, std::string_view suffixes)
{
    // OR-ing 0x20 lower-cases an ASCII letter, so "12L" and "12l" both drop their suffix when
    // suffixes holds 'l'. A lone suffix letter leaves an empty item, which is refused.
    if (!item.empty() && suffixes.find(static_cast<char>(item.back() | 0x20)) != std::string_view::npos)
        item.remove_suffix(1);
    return !item.empty() && std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// How many bytes of a file the guess looks at.
constexpr std::size_t kGuessBytes = 4096;

// The first bytes of a regular file; nothing of a pipe or a device, which
// could wait for input or lose what it gives.
std::string fileStart(const std::string& path)
{
    std::string text;
    std::error_code ec;
    // A pipe, a device or a missing path gives an empty string, and GuessForm then returns no
    // form.
    if (!std::filesystem::is_regular_file(path, ec))
        return text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        // The buffer is sized to the limit first, then cut to the bytes fread actually gave: a
        // 100-byte file yields 100 characters.
        text.resize(kGuessBytes);
        text.resize(std::fread(text.data(), 1, text.size(), f));
        std::fclose(f);
    }
    return text;
}

} // namespace

std::string_view DataFormName(DataForm form) noexcept
{
    for (const auto& e : kFormNames)
        if (e.form == form)
            return e.name;
    return {};
}

// The match is exact and case-sensitive: "Table" finds nothing.
std::optional<DataForm> DataFormNamed(std::string_view name) noexcept
{
    for (const auto& e : kFormNames)
        if (e.name == name)
            return e.form;
    return std::nullopt;
}

std::string_view MissingPolicyName(MissingPolicy policy) noexcept
{
    for (const auto& e : kPolicyNames)
        if (e.policy == policy)
            return e.name;
    return {};
}

std::optional<MissingPolicy> MissingPolicyNamed(std::string_view name) noexcept
{
    for (const auto& e : kPolicyNames)
        if (e.name == name)
            return e.policy;
    return std::nullopt;
}

std::optional<DataForm> FormOfExtension(const std::string& path)
{
    const std::string ext = UpperCase(ExtractFileExt(path));
    if (ext == ".LMK")
        return DataForm::Landmark;
    if (ext == ".KMX")
        return DataForm::Matrix;
    if (ext == ".CSV" || ext == ".TSV")
        return DataForm::Table;
    if (ext == ".JSON" || ext == ".FCSV")
        return DataForm::Slicer;
    return std::nullopt;
}

std::optional<DataForm> GuessForm(std::string_view text)
{
    // A UTF-8 byte order mark would otherwise hide a leading "{" or "LM=".
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    if (text[0] == '{')
        return DataForm::Slicer;
    if (startsWith(text, "lm=") || startsWith(text, "lm3="))
        return DataForm::Landmark;

    std::vector<std::string_view> lines;
    // Splitting at either "\r" or "\n" turns a "\r\n" ending into an empty line, which the Trim
    // and empty check drop. At most 64 non-empty lines are kept.
    for (std::size_t pos = 0; pos < text.size() && lines.size() < 64;) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        if (!line.empty())
            lines.push_back(line);
        pos = end + 1;
    }
    for (std::string_view line : lines) {
        // These markers may sit on any of the kept lines, because a header can come first.
        if (startsWith(line, "# markups fiducial") || startsWith(line, "# columns ="))
            return DataForm::Slicer;
        if (LowerCase(line) == "[individuals]")
            return DataForm::Morphologika;
    }
    // The matrix header follows its comment lines.
    for (std::string_view line : lines) {
        // Only the first line that does not start with a quote is tested, and the break after it
        // ends the test. For example, "1 12L 2L 5" passes: "1", then "12L" with its "l" suffix,
        // "2L", and the plain digits "5".
        if (line[0] == '"' || line[0] == '\'')
            continue;
        LineItems items;
        if (items.Split(line) >= 4 && items[0] == "1" && matrixCount(items[1], "lbe") && matrixCount(items[2], "l")
            && matrixCount(items[3], ""))
            return DataForm::Matrix;
        break;
    }
    // Rows with the same number of separators.
    for (char sep : {'\t', ';', ','}) {
        const auto count = [sep](std::string_view line) { return std::count(line.begin(), line.end(), sep); };
        if (lines.size() >= 2 && count(lines[0]) > 0 && count(lines[0]) == count(lines[1]))
            return DataForm::Table;
    }
    return std::nullopt;
}

std::string UnknownExtensionMessage(const std::string& extension)
{
    return "Unknown file extension: " + Excerpt(extension) + ". " + kProgramName + " Ver. " + kVersion;
}

DataForm ChooseForm(const std::string& path, const DataReading& reading)
{
    if (reading.form)
        return *reading.form;
    if (const std::optional<DataForm> form = FormOfExtension(path))
        return *form;
    std::string message = UnknownExtensionMessage(UpperCase(ExtractFileExt(path)));
    // The guess only adds a hint to the message: the function still raises, so the user must name
    // the form to read the file.
    if (const std::optional<DataForm> guessed = GuessForm(fileStart(path)))
        message += "\nIts content reads as the " + std::string(DataFormName(*guessed)) +
                   " form: name that form to read it.";
    throw ElmkException(message);
}

std::unique_ptr<TSpecimen> MakeSpecimen(std::int32_t n, std::int32_t dims, const double* values, std::string id)
{
    auto s = std::make_unique<TSpecimen>(n, dims);
    // values is expected to hold n*dims numbers, landmark by landmark; any dims other than 2 fills
    // three coordinates per landmark.
    if (n == 0) {
        // Without landmarks a specimen has no point array.
    } else if (dims == 2) {
        Tcoords* p = s->xy()->data();
        for (std::int32_t o = 0; o < n; ++o)
            p[o] = {values[2 * o], values[2 * o + 1]};
    } else {
        Tcoords3* p = s->xyz()->data();
        for (std::int32_t o = 0; o < n; ++o)
            p[o] = {values[3 * o], values[3 * o + 1], values[3 * o + 2]};
    }
    s->setID(std::move(id));
    return s;
}

bool ParseCoordinate(std::string_view text, bool decimalComma, double& value)
{
    text = Trim(text);
    // A comma is used as the decimal separator only when it is allowed and the text contains one,
    // so "1.5" still parses with decimalComma set.
    const bool comma = decimalComma && text.find(',') != std::string_view::npos;
    return TryStrToFloat(text, comma ? ',' : '.', value);
}

bool SplitCells(std::string_view line, char sep, std::vector<std::string>& cells)
{
    cells.clear();
    std::string cell;
    std::size_t i = 0;
    for (;;) {
        cell.clear();
        // Blanks before an opening quote are skipped, but an unquoted cell keeps its blanks as
        // they stand.
        const std::size_t lead = line.find_first_not_of(' ', i);
        if (lead != std::string_view::npos && line[lead] == '"') {
            i = lead + 1;
            for (;;) {
                if (i >= line.size())
                    return false;
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        cell += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell += line[i++];
            }
            // Text after the closing quote, up to the separator, is appended to the cell:
            // "\"ab\"c,d" gives "abc" and "d".
            while (i < line.size() && line[i] != sep)
                cell += line[i++];
        } else {
            const std::size_t end = std::min(line.find(sep, i), line.size());
            cell.assign(line.substr(i, end - i));
            i = end;
        }
        cells.push_back(cell);
        // A separator at the end yields a final empty cell: "a," gives "a" and "", and an empty
        // line gives one empty cell.
        if (i >= line.size())
            return true;
        ++i; // the separator
    }
}

ElmkException ErrorAtLine(const std::string& file, std::int64_t line, const std::string& message)
{
    ElmkException e(message);
    e.Place().file = file;
    e.Place().line = line;
    return e;
}

} // namespace ovalis
