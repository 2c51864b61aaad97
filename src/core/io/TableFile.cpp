// Tables of landmarks: the wide form (one specimen per row: an ID column,
// then x1, y1[, z1], x2, ... columns) and the long form (one landmark per
// row: specimen, landmark, x, y[, z]), separated by commas, semicolons or
// tabs; with a semicolon or a tab the decimal character may be a comma.
#include "base/InputText.h"
#include "base/Paths.h"
#include "io/DataForms.h"
#include "io/LineRoutines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace ovalis {

namespace {

// Marks a missing coordinate; std::isnan is how every later step recognises it.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// True only for a non-empty run of ASCII digits, so a sign, space or empty string is rejected.
bool isDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A landmark coordinate named x1, X_1, LM1_x, p1.y, ...: its landmark
// number and axis.
struct CoordinateName {
    long landmark = 0;
    char axis = 0;
};

// Two shapes are accepted after trimming and lower-casing: an axis letter, an optional '_' or '.',
// then digits (x1, X_1, y.3); or digits, optional separators, then an axis letter (LM1_x, p1.y, 12
// z). Example: 'LM12_x' gives body 'lm12', digits '12', landmark 12, axis 'x'. A single character,
// and digits too many for long (number gives -1), are rejected.
std::optional<CoordinateName> coordinateName(std::string_view raw)
{
    std::string name = LowerCase(Trim(raw));
    if (name.size() < 2)
        return std::nullopt;
    const auto number = [](std::string_view digits) {
        long v = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        return r.ec == std::errc() && r.ptr == digits.data() + digits.size() ? v : -1L;
    };
    const auto isAxis = [](char c) { return c == 'x' || c == 'y' || c == 'z'; };
    if (isAxis(name[0])) {
        std::string_view rest = std::string_view(name).substr(1);
        if (!rest.empty() && (rest[0] == '_' || rest[0] == '.'))
            rest.remove_prefix(1);
        if (isDigits(rest) && number(rest) >= 0)
            return CoordinateName{number(rest), name[0]};
    }
    // Tried when the first shape fails; 'xy' leaves body 'x' with no trailing digits and is
    // rejected.
    if (isAxis(name.back())) {
        std::string_view body = std::string_view(name).substr(0, name.size() - 1);
        while (!body.empty() && (body.back() == '_' || body.back() == '.' || body.back() == '-' || body.back() == ' '))
            body.remove_suffix(1);
        std::size_t digits = body.size();
        while (digits > 0 && body[digits - 1] >= '0' && body[digits - 1] <= '9')
            --digits;
        const std::string_view d = body.substr(digits);
        if (isDigits(d) && number(d) >= 0)
            return CoordinateName{number(d), name.back()};
    }
    return std::nullopt;
}

// Reads one table in one pass: run() reads the first row to fix separator, decimal character and
// form, then wide() or longForm() consume the remaining rows through nextRow(), filling content_,
// which run() hands back.
class TableReader {
public:
    TableReader(TextFile& file, const DataReading& reading) : file_(file), reading_(reading) {}
    FormContent run();

private:
    // The next non-empty row, split; false at the end of the file.
    bool nextRow();
    // A coordinate cell; NaN for an empty or NA cell.
    double value(const std::string& cell, std::size_t column);
    ElmkException error(const std::string& message) const { return ErrorAtLine(file_, line_, message); }
    void checkWidth(std::size_t width) const;
    void noteMissing()
    {
        // Only the first missing cell's file and line are kept.
        if (content_.firstMissing.file.empty())
            content_.firstMissing = ErrorPlace{file_.Name(), line_, 0, {}};
    }
    void wide(bool header);
    void addWide(const std::vector<std::string>& cells);
    // names: the header's cells in lower case.
    void longForm(const std::vector<std::string>& names);

    TextFile& file_;
    const DataReading& reading_;
    FormContent content_;
    std::vector<std::string> cells_;
    std::int64_t line_ = 0;
    char sep_ = ',';
    bool decimalComma_ = false;
    std::size_t width_ = 0;      // cells of a row
    std::size_t firstCoord_ = 0; // column of x1
    std::int32_t dims_ = 0;
    bool idColumn_ = false;
    std::vector<double> values_;
};

// Blank lines are skipped, and line_ follows the file so an error names the row just split.
bool TableReader::nextRow()
{
    while (!file_.SeekEof()) {
        const std::string_view line = file_.ReadLine();
        line_ = file_.Line();
        if (Trim(line).empty())
            continue;
        if (!SplitCells(line, sep_, cells_))
            throw error("a double quote that is not closed on its line");
        return true;
    }
    return false;
}

// An empty, 'NA' or 'NaN' cell in any case is missing and recorded; anything else must parse with
// the file's decimal character, else the error names the 1-based column.
double TableReader::value(const std::string& raw, std::size_t column)
{
    std::string cell(Trim(raw));
    const std::string l = LowerCase(Trim(cell));
    if (cell.empty() || l == "na" || l == "nan") {
        noteMissing();
        return kMissing;
    }
    double v = 0.0;
    if (!ParseCoordinate(cell, decimalComma_, v))
        throw error("column " + std::to_string(column + 1) + ": '" + Excerpt(raw) + "' is not a number");
    return v;
}

void TableReader::checkWidth(std::size_t width) const
{
    if (width != width_)
        throw error("this row has " + std::to_string(width) + " cells, the first row " + std::to_string(width_));
}

FormContent TableReader::run()
{
    content_.specimens = std::make_unique<TdataList>();
    // An empty file gives an empty specimen list, not an error.
    if (file_.SeekEof())
        return std::move(content_);
    // The separator is the first of tab, semicolon and comma on the first row.
    {
        const std::string_view first = file_.ReadLine();
        line_ = file_.Line();
        sep_ = first.find('\t') != std::string_view::npos ? '\t'
               : first.find(';') != std::string_view::npos ? ';'
                                                            : ',';
        // A comma is the decimal character only when it cannot be the separator.
        decimalComma_ = sep_ != ',';
        if (!SplitCells(first, sep_, cells_))
            throw error("a double quote that is not closed on its line");
    }
    width_ = cells_.size();
    std::vector<std::string> names;
    for (const std::string& c : cells_)
        names.push_back(LowerCase(Trim(c)));
    const auto has = [&names](std::string_view n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    // Cells named exactly 'x' and 'y' select the long form, one axis per column.
    if (has("x") && has("y")) {
        longForm(names);
        return std::move(content_);
    }
    // A header has a cell that is no number (beyond the ID column).
    bool header = false;
    // Starts at column 1 so a textual ID in column 0 does not make a header; a one-column row is
    // never a header.
    for (std::size_t k = 1; k < cells_.size() && !header; ++k) {
        const std::string l = LowerCase(Trim(cells_[k]));
        double v = 0.0;
        header = !(l.empty() || l == "na" || l == "nan" || ParseCoordinate(l, decimalComma_, v));
    }
    wide(header);
    return std::move(content_);
}

void TableReader::wide(bool header)
{
    // Every column from the first coordinate name to the end must be a coordinate, x, y[, z] per
    // landmark, numbered on from the first. Example: 'ID, x1, y1, x2, y2' gives firstCoord_ 1,
    // dims_ 2, base 1, and column 4 must be x of landmark 2.
    if (header) {
        firstCoord_ = 0;
        while (firstCoord_ < cells_.size() && !coordinateName(cells_[firstCoord_]))
            ++firstCoord_;
        if (firstCoord_ == cells_.size())
            throw error("no column is named as a coordinate (x1, y1, ... or LM1_x, LM1_y, ...)");
        bool z = false;
        for (std::size_t k = firstCoord_; k < cells_.size(); ++k) {
            const std::optional<CoordinateName> c = coordinateName(cells_[k]);
            if (!c)
                throw error("column " + std::to_string(k + 1) + " ('" + Excerpt(cells_[k]) +
                            "') follows the coordinates but is no coordinate");
            z = z || c->axis == 'z';
        }
        // One z anywhere makes the table 3D, and the order check below then demands z for every
        // landmark.
        dims_ = z ? 3 : 2;
        if (reading_.dimension != 0 && reading_.dimension != dims_)
            throw error("the header names " + std::to_string(dims_) + "D coordinates, the dimension given is " +
                        std::to_string(reading_.dimension));
        const long base = coordinateName(cells_[firstCoord_])->landmark;
        for (std::size_t k = firstCoord_; k < cells_.size(); ++k) {
            const CoordinateName c = *coordinateName(cells_[k]);
            const std::size_t j = k - firstCoord_;
            const char axis = "xyz"[j % static_cast<std::size_t>(dims_)];
            const long landmark = base + static_cast<long>(j / static_cast<std::size_t>(dims_));
            if (c.axis != axis || c.landmark != landmark)
                throw error("column " + std::to_string(k + 1) + " ('" + Excerpt(cells_[k]) + "') should be " + axis +
                            " of landmark " + std::to_string(landmark));
        }
        // In 3D, 'x1, y1, z1, x2, y2' passes the order check but leaves landmark 2 short of z.
        if ((cells_.size() - firstCoord_) % static_cast<std::size_t>(dims_) != 0)
            throw error("the last landmark lacks a coordinate");
        // Columns between column 0 and the first coordinate are ignored; column 0 is the ID
        // whenever any column precedes the coordinates.
        idColumn_ = firstCoord_ > 0;
    } else {
        // Without a header the dimension must be given, and the first row is already data.
        dims_ = reading_.dimension;
        if (dims_ != 2 && dims_ != 3)
            throw error("a table without a header row needs its dimension to be given (2 or 3)");
        double v = 0.0;
        // Column 0 is an ID only when it does not parse as a number.
        idColumn_ = !ParseCoordinate(cells_[0], decimalComma_, v);
        firstCoord_ = idColumn_ ? 1 : 0;
        if ((cells_.size() - firstCoord_) % static_cast<std::size_t>(dims_) != 0 || cells_.size() == firstCoord_)
            throw error(std::to_string(cells_.size() - firstCoord_) + " coordinate columns are no multiple of the " +
                        "dimension " + std::to_string(dims_));
        addWide(cells_);
    }
    content_.identified = idColumn_;
    // Every later row must have the first row's number of cells.
    while (nextRow()) {
        checkWidth(cells_.size());
        addWide(cells_);
    }
}

void TableReader::addWide(const std::vector<std::string>& cells)
{
    // n is the same for each row because checkWidth fixed the width; values_ is reused as the
    // buffer of each row.
    const std::size_t n = (width_ - firstCoord_) / static_cast<std::size_t>(dims_);
    values_.resize(n * static_cast<std::size_t>(dims_));
    for (std::size_t k = firstCoord_; k < width_; ++k)
        values_[k - firstCoord_] = value(cells[k], k);
    // A landmark with one coordinate missing is missing whole.
    for (std::size_t o = 0; o < n; ++o) {
        double* p = &values_[o * static_cast<std::size_t>(dims_)];
        bool missing = false;
        for (std::int32_t d = 0; d < dims_; ++d)
            missing = missing || std::isnan(p[d]);
        if (missing)
            for (std::int32_t d = 0; d < dims_; ++d)
                p[d] = kMissing;
    }
    const std::string id = idColumn_ ? std::string(Trim(cells[0])) : std::string();
    content_.specimens->Add(MakeSpecimen(static_cast<std::int32_t>(n), dims_, values_.data(), id));
}

// Gathers rows keyed by specimen and landmark labels in any order, then builds one specimen per
// label in first-appearance order, each holding every landmark label seen in the file.
void TableReader::longForm(const std::vector<std::string>& names)
{
    // Returns the column of the earliest listed name present, or -1; with both 'name' and 'id' in
    // the header, 'id' wins.
    const auto column = [&](std::initializer_list<std::string_view> wanted) -> long {
        for (std::string_view w : wanted)
            for (std::size_t k = 0; k < names.size(); ++k)
                if (names[k] == w)
                    return static_cast<long>(k);
        return -1;
    };
    const long specimenCol = column({"specimen", "id", "individual", "name", "specimen_id"});
    const long landmarkCol = column({"landmark", "lm", "point", "landmark_id"});
    // x and y exist, as run() chose this form only then; z decides 3D.
    const long x = column({"x"}), y = column({"y"}), z = column({"z"});
    if (specimenCol < 0 || landmarkCol < 0)
        throw error("a table of one landmark per row needs a specimen and a landmark column");
    dims_ = z >= 0 ? 3 : 2;
    if (reading_.dimension != 0 && reading_.dimension != dims_)
        throw error("the header names " + std::to_string(dims_) + "D coordinates, the dimension given is " +
                    std::to_string(reading_.dimension));
    const long axes[3] = {x, y, z};

    struct Rows {
        std::string id;
        std::vector<double> values; // landmark by landmark, as far as its landmarks reach
        std::vector<bool> given;
    };
    std::vector<Rows> specimens;
    std::unordered_map<std::string, std::size_t> specimenIndex;
    std::unordered_map<std::string, std::size_t> landmarkIndex;
    std::size_t rows = 0;
    const std::size_t d = static_cast<std::size_t>(dims_);
    while (nextRow()) {
        checkWidth(cells_.size());
        ++rows;
        const std::string id(Trim(cells_[static_cast<std::size_t>(specimenCol)]));
        const std::string lm(Trim(cells_[static_cast<std::size_t>(landmarkCol)]));
        if (id.empty() || lm.empty())
            throw error("a row without its specimen or landmark");
        const auto [s, newSpecimen] = specimenIndex.try_emplace(id, specimens.size());
        if (newSpecimen)
            specimens.push_back({id, {}, {}});
        // A landmark's index is the count of distinct labels seen before it. The guard below
        // allows up to 2*rows+1024 slots: 600 rows of 30 specimens by 20 landmarks fill 600, under
        // 2224.
        const auto [l, newLandmark] = landmarkIndex.try_emplace(lm, landmarkIndex.size());
        (void)newLandmark;
        // Every specimen holds a place for every landmark: a file of new
        // specimens and new landmarks on each row would make that grow as
        // the square of its rows.
        if (specimens.size() * landmarkIndex.size() > 2 * rows + 1024)
            throw error("most specimens would lack most landmarks: " + std::to_string(specimens.size()) +
                        " specimens, " + std::to_string(landmarkIndex.size()) + " landmarks, " +
                        std::to_string(rows) + " rows");
        Rows& r = specimens[s->second];
        // A specimen's arrays grow only to its highest landmark index, filled with missing values;
        // the rest is padded after reading.
        if (r.given.size() <= l->second) {
            r.given.resize(l->second + 1, false);
            r.values.resize((l->second + 1) * d, kMissing);
        }
        // A repeated specimen and landmark pair is an error even if the values agree.
        if (r.given[l->second])
            throw error("landmark '" + Excerpt(lm) + "' of specimen '" + Excerpt(id) + "' given twice");
        r.given[l->second] = true;
        double* p = &r.values[l->second * d];
        bool missing = false;
        for (std::size_t k = 0; k < d; ++k) {
            p[k] = value(cells_[static_cast<std::size_t>(axes[k])], static_cast<std::size_t>(axes[k]));
            missing = missing || std::isnan(p[k]);
        }
        // As in the wide form, one missing axis makes the whole landmark missing.
        if (missing)
            for (std::size_t k = 0; k < d; ++k)
                p[k] = kMissing;
    }
    // Landmarks numbered 1, 2, ... take the order of their numbers (a first
    // specimen that lacks one would give another order), named ones the
    // order in which they first appear.
    const std::size_t n = landmarkIndex.size();
    // Numbering applies only when every label parses wholly as an integer; one named label clears
    // order. Example: labels '3', '1', '2' sort to 1, 2, 3, so landmark '1' comes first though '3'
    // was seen first.
    std::vector<std::pair<long long, std::size_t>> order; // number, index
    for (const auto& [label, index] : landmarkIndex) {
        long long v = 0;
        const auto r = std::from_chars(label.data(), label.data() + label.size(), v);
        if (r.ec != std::errc() || r.ptr != label.data() + label.size()) {
            order.clear();
            break;
        }
        order.emplace_back(v, index);
    }
    std::sort(order.begin(), order.end());
    std::vector<double> sorted(n * d);
    for (Rows& r : specimens) {
        if (r.given.size() < n || std::find(r.given.begin(), r.given.end(), false) != r.given.end())
            if (content_.firstMissing.file.empty())
                content_.firstMissing = ErrorPlace{file_.Name(), 0, 0, {}};
        r.values.resize(n * d, kMissing);
        const double* values = r.values.data();
        // sorted is rewritten for each specimen before MakeSpecimen takes it.
        if (!order.empty()) {
            for (std::size_t o = 0; o < n; ++o)
                std::copy_n(&r.values[order[o].second * d], d, &sorted[o * d]);
            values = sorted.data();
        }
        content_.specimens->Add(MakeSpecimen(static_cast<std::int32_t>(n), dims_, values, r.id));
    }
}

} // namespace

// A fresh reader per call, so no state carries over between files.
FormContent ReadTable(TextFile& file, const DataReading& reading) { return TableReader(file, reading).run(); }

} // namespace ovalis
