// Markups files of 3D landmarking: the JSON form (markups[].controlPoints[]
// with position, label and positionStatus) and the older comma-separated
// form ("#" comment lines, "# columns = ..." naming the columns). One file
// is one specimen.
#include "base/InputText.h"
#include "base/Paths.h"
#include "io/DataForms.h"
#include "io/LineRoutines.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace ovalis {

namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
// A markups file holds a few thousand points at most; its tree in memory
// takes several times its size.
constexpr std::uint64_t kMostJsonBytes = std::uint64_t{64} << 20;
constexpr std::size_t kMostJsonDepth = 64;
constexpr std::size_t kMostParserMessage = 160;

// A JSON value as a message quotes it; text that is not UTF-8 is replaced.
std::string shown(const nlohmann::json& value)
{
    // Compact dump that replaces invalid UTF-8 instead of throwing, so an error message can always
    // be built.
    return Excerpt(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// An error about an item of the JSON tree, named by its path.
ElmkException itemError(const TextFile& file, const std::string& path, const std::string& message)
{
    // The error carries the file name but no line, since the parsed tree no longer knows its
    // lines.
    ElmkException e(path + ": " + message);
    e.Place().file = file.Name();
    return e;
}

// text: the lines read before, each with its line end.
FormContent readJson(TextFile& file, std::string text)
{
    while (!file.Eof()) {
        const std::string_view line = file.ReadLine();
        // The limit is checked before appending, so the text never grows beyond kMostJsonBytes.
        if (text.size() + line.size() > kMostJsonBytes)
            throw ErrorAtLine(file, file.Line(), "a markups file larger than 64 MB");
        text.append(line).push_back('\n');
    }
    using nlohmann::json;
    json root;
    try {
        // Only the items the reader looks at are kept in the tree (a point's
        // orientation, display and measurements are not): most of a file.
        root = json::parse(text, [](int depth, json::parse_event_t event, json& parsed) {
            if (static_cast<std::size_t>(depth) > kMostJsonDepth)
                throw ElmkException("items nested more than " + std::to_string(kMostJsonDepth) + " deep");
            if (event != json::parse_event_t::key)
                return true;
            const std::string& key = parsed.get_ref<const std::string&>();
            return key == "markups" || key == "controlPoints" || key == "position" || key == "positionStatus" ||
                   key == "coordinateSystem";
        });
    } catch (const json::exception& e) {
        // A syntax error says where; a number beyond the doubles does not.
        const auto* syntax = dynamic_cast<const json::parse_error*>(&e);
        // For a syntax error, byte - 1 is used as an index and clamped to the text. The newlines
        // before it give the file's line, because the text was padded with empty lines for the
        // lines before the JSON.
        const std::size_t at = std::min<std::size_t>(syntax && syntax->byte > 0 ? syntax->byte - 1 : 0, text.size());
        const auto line = syntax ? 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') : 0;
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
        const std::size_t colon = what.find(": ");
        // Only the message after "file position: " or after the bracketed error kind is kept.
        if (colon == std::string::npos && what.find("] ") != std::string::npos)
            what = what.substr(what.find("] ") + 2);
        else if (colon != std::string::npos)
            what = what.substr(colon + 2);
        // The parser quotes the token it stopped at, of any length: cut,
        // at the start of a character.
        if (what.size() > kMostParserMessage) {
            std::size_t cut = kMostParserMessage;
            // Steps back over UTF-8 continuation bytes so the cut never splits a character.
            while (cut > 0 && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80)
                --cut;
            what.resize(cut);
            what += "\xE2\x80\xA6";
        }
        throw ErrorAtLine(file, line, "not JSON: " + what);
    } catch (ElmkException& e) {
        // The depth error from the callback gets the file name, then propagates unchanged.
        e.Place().file = file.Name();
        throw;
    }

    if (!root.is_object() || !root.contains("markups") || !root["markups"].is_array())
        throw itemError(file, "markups", "a markups file holds a list \"markups\"");
    FormContent content;
    // Markups give no specimen ID, so the content is marked as unidentified.
    content.identified = false;
    std::vector<double> values;
    const json& markups = root["markups"];
    for (std::size_t m = 0; m < markups.size(); ++m) {
        const std::string mPath = "markups[" + std::to_string(m) + "]";
        const json& markup = markups[m];
        if (!markup.is_object())
            throw itemError(file, mPath, "not an object");
        std::string system = "LPS"; // the form's default
        if (markup.contains("coordinateSystem")) {
            const json& cs = markup["coordinateSystem"];
            if (!cs.is_string())
                throw itemError(file, mPath + ".coordinateSystem", "not a text");
            system = cs.get<std::string>();
            if (system != "LPS" && system != "RAS")
                throw itemError(file, mPath + ".coordinateSystem", "'" + Excerpt(system) + "' is neither LPS nor RAS");
        }
        // Every markup in one file must use the same system; the first markup sets it.
        if (!content.coordinateSystem.empty() && content.coordinateSystem != system)
            throw itemError(file, mPath + ".coordinateSystem",
                            system + " after " + content.coordinateSystem + " in the same file");
        content.coordinateSystem = system;
        // A markup without controlPoints adds no points, though its coordinate system still
        // counts.
        if (!markup.contains("controlPoints"))
            continue;
        const json& points = markup["controlPoints"];
        if (!points.is_array())
            throw itemError(file, mPath + ".controlPoints", "not a list");
        for (std::size_t k = 0; k < points.size(); ++k) {
            const std::string pPath = mPath + ".controlPoints[" + std::to_string(k) + "]";
            const json& point = points[k];
            if (!point.is_object())
                throw itemError(file, pPath, "not an object");
            bool missing = false;
            if (point.contains("positionStatus")) {
                const json& status = point["positionStatus"];
                // A status that is not a string becomes empty text and so hits the error below.
                const std::string s = status.is_string() ? status.get<std::string>() : std::string();
                if (s == "undefined" || s == "missing" || s == "preview")
                    missing = true;
                else if (s != "defined")
                    throw itemError(file, pPath + ".positionStatus",
                                    "'" + shown(status) + "' is not a status of a point");
            }
            // A missing point still takes three NaN slots, so the index of every later point stays
            // fixed.
            if (missing) {
                if (content.firstMissing.file.empty())
                    content.firstMissing = ErrorPlace{file.Name(), 0, 0, {}};
                values.insert(values.end(), 3, kMissing);
                continue;
            }
            if (!point.contains("position"))
                throw itemError(file, pPath + ".position", "missing for a defined point");
            const json& position = point["position"];
            if (!position.is_array() || position.size() != 3)
                throw itemError(file, pPath + ".position", "needs three numbers");
            for (const json& c : position) {
                // Numbers are checked to be finite before use, so an infinity or NaN in the file
                // is reported, not stored.
                if (!c.is_number() || !std::isfinite(c.get<double>()))
                    throw itemError(file, pPath + ".position", "'" + shown(c) + "' is not a number");
                values.push_back(c.get<double>());
            }
        }
    }
    content.specimens = std::make_unique<TdataList>();
    // Each point added exactly three values, so values.size() / 3 is the landmark count of the
    // single 3D specimen.
    content.specimens->Add(MakeSpecimen(static_cast<std::int32_t>(values.size() / 3), 3, values.data(), ""));
    return content;
}

double fcsvNumber(const TextFile& file, const std::string& raw, bool& missing)
{
    const std::string cell(Trim(raw));
    const std::string l = LowerCase(Trim(cell));
    // Empty cells and "nan" or "na" in any case mark the coordinate missing, not wrong.
    if (cell.empty() || l == "nan" || l == "na") {
        missing = true;
        return kMissing;
    }
    double v = 0.0;
    if (!ParseCoordinate(cell, false, v))
        throw ErrorAtLine(file, file.Line(), "'" + Excerpt(raw) + "' is not a number");
    return v;
}

// first: the first line that is not empty.
FormContent readFcsv(TextFile& file, std::string first)
{
    FormContent content;
    content.identified = false;
    content.coordinateSystem = "LPS";
    // The columns of the form when the file does not name them.
    std::vector<std::string> columns = {"id", "x", "y", "z"};
    std::vector<std::string> cells;
    std::vector<double> values;
    std::size_t x = 1;
    // The first pass uses the line ReadMarkups already read; later passes read on until SeekEof.
    for (bool atFirst = true; atFirst || !file.SeekEof(); atFirst = false) {
        const std::string_view line = Trim(atFirst ? std::string_view(first) : file.ReadLine());
        if (line.empty())
            continue;
        // A "#" line only matters when it is "key = value"; other comment lines are skipped.
        if (line[0] == '#') {
            const std::string_view body = Trim(line.substr(1));
            const std::size_t eq = body.find('=');
            if (eq == std::string_view::npos)
                continue;
            const std::string key = LowerCase(Trim(body.substr(0, eq)));
            const std::string_view value = Trim(body.substr(eq + 1));
            if (key == "columns") {
                SplitCells(value, ',', cells);
                columns.clear();
                for (const std::string& c : cells)
                    columns.push_back(LowerCase(Trim(c)));
                const auto at = std::find(columns.begin(), columns.end(), "x");
                // at + 2 >= end rules out x within two of the last column, so at[1] and at[2]
                // exist. For example "id,x,y,z,sel" gives x = 1.
                if (at == columns.end() || at + 2 >= columns.end() || at[1] != "y" || at[2] != "z")
                    throw ErrorAtLine(file, file.Line(), "the columns need x, y and z in a row");
                x = static_cast<std::size_t>(at - columns.begin());
            } else if (key == "coordinatesystem") {
                // Older files give the system as a number.
                const std::string v(value);
                // The numeric form maps 0 to RAS and 1 to LPS; any other text must already be RAS
                // or LPS.
                content.coordinateSystem = v == "0" ? "RAS" : v == "1" ? "LPS" : v;
                if (content.coordinateSystem != "RAS" && content.coordinateSystem != "LPS")
                    throw ErrorAtLine(file, file.Line(), "'" + Excerpt(v) + "' is neither LPS nor RAS");
            }
            continue;
        }
        if (!SplitCells(line, ',', cells))
            throw ErrorAtLine(file, file.Line(), "a double quote that is not closed on its line");
        // Cells after z are not needed, but the three from x on must exist.
        if (cells.size() < x + 3)
            throw ErrorAtLine(file, file.Line(), "a point needs x, y and z");
        bool missing = false;
        double p[3];
        for (std::size_t k = 0; k < 3; ++k)
            p[k] = fcsvNumber(file, cells[x + k], missing);
        // One missing coordinate makes the whole point missing, and the first such line is kept as
        // the file's first missing place.
        if (missing) {
            std::fill(p, p + 3, kMissing);
            if (content.firstMissing.file.empty())
                content.firstMissing = ErrorPlace{file.Name(), file.Line(), 0, {}};
        }
        values.insert(values.end(), p, p + 3);
    }
    content.specimens = std::make_unique<TdataList>();
    content.specimens->Add(MakeSpecimen(static_cast<std::int32_t>(values.size() / 3), 3, values.data(), ""));
    return content;
}

} // namespace

FormContent ReadMarkups(TextFile& file)
{
    // A file with nothing to read yields an empty specimen list, not an error.
    if (file.SeekEof()) {
        FormContent none;
        none.specimens = std::make_unique<TdataList>();
        return none;
    }
    std::string first(file.ReadLine());
    // A first line that starts with "{" after trimming selects the JSON form; anything else is
    // read as comma-separated.
    if (Trim(first).substr(0, 1) == "{") {
        // Earlier lines are empty: they keep the line numbers of the parser's messages.
        std::string text(static_cast<std::size_t>(file.Line() - 1), '\n');
        return readJson(file, text.append(first).append("\n"));
    }
    return readFcsv(file, std::move(first));
}

} // namespace ovalis
