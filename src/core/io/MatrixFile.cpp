#include "io/MatrixFile.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/InputText.h"
#include "base/Platform.h"
#include "io/LineRoutines.h"

#include <algorithm>
#include <limits>

namespace ovalis {

namespace {

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

// A count of the header; a negative one is a range error.
std::int32_t headerCount(std::string_view item)
{
    const std::int32_t v = StrToInt(item);
    if (v < 0)
        throw RangeError();
    return v;
}

// The next non-empty line, split; false at the end of the file.
bool nextItems(TextFile& file, LineItems& items)
{
    do {
        if (file.SeekEof())
            return false;
    } while (items.Split(file.ReadLine()) == 0);
    return true;
}

// Appends the items of lines until at least count labels have been read.
void readLabelBlock(TextFile& file, PackedStrings& labels, std::int32_t count, const char* endMessage)
{
    // As many as the header announces, but no more than the rest of the
    // file can hold (a label and its separator take two bytes at least).
    labels.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, file.Remaining() / 2 + 1)));
    LineItems items;
    while (labels.size() < static_cast<std::size_t>(count)) {
        if (file.Eof())
            throw ElmkException(endMessage);
        items.Split(file.ReadLine());
        for (std::size_t k = 0; k < items.size(); ++k)
            labels.push_back(items[k]);
    }
}

// An error about the line of the file that caused it.
ElmkException errorAt(const std::string& message, std::int64_t line)
{
    ElmkException e(message);
    e.Place().line = line;
    return e;
}

} // namespace

bool ReadMatrixFile(TextFile& file, MatrixFileContent& m, const MatrixRowSink& sink)
{
    m = MatrixFileContent{};

    // Comment lines, then the header.
    std::string_view header;
    for (bool firstLine = true;; firstLine = false) {
        if (file.SeekEof())
            throw ElmkException("Empty file");
        const std::string_view line = file.ReadLine();
        if (firstLine && line.size() >= 2 && upper(line.substr(0, 2)) == "LM")
            throw ElmkException("Wrong format, perhaps this is a lmk file?");
        if (line[0] == '"' || line[0] == '\'') {
            if (!m.comments)
                m.comments = std::make_unique<PackedStrings>();
            m.comments->push_back(line);
            continue;
        }
        header = line;
        break;
    }
    m.headerLine = file.Line();

    // The header's items lie in the file's window until the next read.
    LineItems h;
    const std::size_t itemCount = h.Split(header);
    if (itemCount < 4)
        throw ElmkException("Bad format for KMX header line.");
    if (h[0] != "1")
        throw ElmkException("Must be Clavimat matrix type = 1");

    char rowMode = 0;
    std::string_view rowItem = h[1];
    if (rowItem.size() > 1) {
        const char last = upper(rowItem.substr(rowItem.size() - 1))[0];
        if (last == 'L' || last == 'B' || last == 'E') {
            rowMode = last;
            rowItem.remove_suffix(1);
        }
    }
    m.rows = headerCount(rowItem);

    bool columnLabels = false;
    std::string_view colItem = h[2];
    if (colItem.size() > 1 && (colItem.back() == 'L' || colItem.back() == 'l')) {
        columnLabels = true;
        colItem.remove_suffix(1);
    }
    m.columns = headerCount(colItem);

    m.missingFlag = StrToInt(h[3]);
    if (m.missingFlag != 0) {
        if (itemCount < 5)
            throw ElmkException("Missing value code must be provided.");
        m.missingCode = h[4];
        m.missingLine = m.headerLine;
    }
    const std::size_t dimItem = m.missingFlag == 0 ? 4 : 5;
    const bool dimGiven = itemCount > dimItem && upper(h[dimItem].substr(0, 4)) == "DIM=";
    if (dimGiven)
        m.dims = StrToInt(h[dimItem].substr(4));
    // A later dimension item that says otherwise leaves the file's shape in
    // doubt: which one was meant cannot be told.
    for (std::size_t k = dimItem + 1; k < itemCount; ++k) {
        if (upper(h[k].substr(0, 4)) != "DIM=")
            continue;
        const std::int32_t d = StrToInt(h[k].substr(4));
        if (d == m.dims)
            continue;
        if (dimGiven)
            throw ElmkException("Contradicting dimension items in the header: DIM=" + std::to_string(m.dims)
                                + " and DIM=" + std::to_string(d));
        throw ElmkException("Dimension item DIM=" + std::to_string(d) + " out of its place in the header (item "
                            + std::to_string(k + 1) + "), so the dimension would be " + std::to_string(m.dims));
    }

    if (rowMode != 0)
        m.rowLabels = std::make_unique<PackedStrings>();
    if (rowMode == 'L') {
        readLabelBlock(file, *m.rowLabels, m.rows, "End of file reading row labels.");
        // Surplus labels would give every row its neighbour's name.
        if (m.rowLabels->size() > static_cast<std::size_t>(m.rows))
            throw errorAt("More row labels (" + std::to_string(m.rowLabels->size()) + ") than rows ("
                              + std::to_string(m.rows) + ")",
                          file.Line());
    }
    if (columnLabels) {
        m.columnLabels = std::make_unique<PackedStrings>();
        readLabelBlock(file, *m.columnLabels, m.columns, "End of file reading column labels.");
    }

    // The values. A row's storage grows as its values arrive, so a header
    // that announces more than the file holds allocates nothing large.
    const std::size_t c = static_cast<std::size_t>(m.columns);
    std::vector<double> row;
    row.reserve(std::min<std::size_t>(c, 1 << 16));
    LineItems lineItems;
    const char decimal = DecimalChar();
    for (std::int32_t i = 1; i <= m.rows; ++i) {
        if (i % 200 == 0)
            ProcessPendingEvents();
        const auto endOfRow = [i] { return ElmkException("End of file reading row " + std::to_string(i) + "."); };
        if (!nextItems(file, lineItems))
            throw endOfRow();
        std::size_t k = 0; // next item of the current line
        bool labelPending = rowMode == 'B';
        row.clear();
        while (row.size() < c || labelPending) {
            if (k == lineItems.size()) {
                if (!nextItems(file, lineItems))
                    throw endOfRow();
                k = 0;
            }
            std::string_view item = lineItems[k++];
            if (labelPending) {
                m.rowLabels->push_back(item);
                labelPending = false;
                continue;
            }
            const std::size_t j = row.size() + 1;
            if (item.size() == 1 && item[0] == decimal) {
                if (m.missingFlag == 0)
                    m.missingLine = file.Line();
                m.missingFlag = 1;
                item = m.missingCode;
            }
            double v = 0.0;
            if (!TryStrToFloat(item, v))
                throw ElmkException("Invalid data value (" + Excerpt(item) + ") for row " + std::to_string(i) +
                                    ", column " + std::to_string(j));
            row.push_back(v);
        }
        if (rowMode == 'E') {
            if (k == lineItems.size()) {
                if (!nextItems(file, lineItems))
                    throw ElmkException("End of file reading end label for row " + std::to_string(i) + ".");
                k = 0;
            }
            m.rowLabels->push_back(lineItems[k++]);
        }
        // The next row begins on a line of its own: what is left on this
        // one belongs to no row.
        if (k < lineItems.size())
            throw ElmkException("Value left over (" + Excerpt(lineItems[k]) + ") after the end of row "
                                + std::to_string(i));
        if (sink)
            sink(i, row.data());
        else
            m.values.insert(m.values.end(), row.begin(), row.end());
    }
    return true;
}

namespace {

// Reads the matrix and builds the specimens of the first `wanted` rows
// (all rows when wanted < 0), after the checks that need the whole file.
std::vector<std::unique_ptr<TSpecimen>> matrixSpecimens(TextFile& file, std::int32_t wanted,
                                                        MatrixMissing* missing = nullptr)
{
    MatrixFileContent m;
    std::vector<std::unique_ptr<TSpecimen>> built;
    // Specimens are built while reading when the header allows them, so the
    // values never need a second copy; the checks below still come after
    // the whole file has been read, as the reading errors take precedence.
    auto buildable = [&m] { return (m.dims == 2 || m.dims == 3) && m.columns % m.dims == 0 && m.columns / m.dims >= 3; };
    double missingCode = 0.0;
    const MatrixRowSink sink = [&](std::int32_t h, const double* values) {
        if ((wanted >= 0 && h > wanted) || !buildable())
            return;
        if (missing && m.missingFlag != 0)
            TryStrToFloat(m.missingCode, missingCode);
        const std::int32_t n = m.columns / m.dims;
        auto s = std::make_unique<TSpecimen>(n, m.dims);
        // A missing value makes its whole landmark missing.
        const auto at = [&](std::int32_t o, std::int32_t k) {
            if (missing && m.missingFlag != 0) {
                for (std::int32_t j = 0; j < m.dims; ++j)
                    if (values[m.dims * o + j] == missingCode)
                        return std::numeric_limits<double>::quiet_NaN();
            }
            return values[m.dims * o + k];
        };
        // Landmark o, coordinate k is column (o - 1) * dims + k.
        if (m.dims == 2) {
            Tcoords* p = s->xy()->data();
            for (std::int32_t o = 0; o < n; ++o)
                p[o] = {at(o, 0), at(o, 1)};
        } else {
            Tcoords3* p = s->xyz()->data();
            for (std::int32_t o = 0; o < n; ++o)
                p[o] = {at(o, 0), at(o, 1), at(o, 2)};
        }
        const PackedStrings* labels = m.rowLabels.get();
        const bool labelled = labels && static_cast<std::size_t>(h) <= labels->size() && !(*labels)[h - 1].empty();
        s->setID(labelled ? std::string((*labels)[h - 1]) : "Spec" + std::to_string(h));
        if (s->ID().find('.') != std::string::npos)
            s->setImageFn(s->ID());
        s->setScale(0.0);
        s->Centroids();
        s->MinMax();
        built.push_back(std::move(s));
    };
    ReadMatrixFile(file, m, sink);

    // Found after the whole file was read, but caused by the header (or the
    // first missing-value marker).
    if (m.missingFlag != 0 && !missing)
        throw errorAt("No misssing values permitted", m.missingLine);
    if (m.dims != 2 && m.dims != 3)
        throw errorAt("Error: number of dimensions (DIM=" + std::to_string(m.dims) + ") must be 2 or 3",
                      m.headerLine);
    if (m.columns % m.dims != 0)
        throw errorAt("Error: number of columns not a multple of dimensions", m.headerLine);
    if (m.columns / m.dims < 3)
        throw errorAt("Error: cannot use < 3 landmarks", m.headerLine);
    if (missing)
        *missing = MatrixMissing{m.missingFlag != 0, m.missingLine};
    return built;
}

} // namespace

bool MatrixToSpecimens(TextFile& file, std::unique_ptr<TdataList>& list, MatrixMissing* missing)
{
    auto built = matrixSpecimens(file, -1, missing);
    if (!list)
        list = std::make_unique<TdataList>();
    list->setAnyImages(false);
    for (auto& s : built)
        list->Add(std::move(s));
    return !built.empty();
}

bool MatrixToSpecimens(TextFile& file, std::unique_ptr<TSpecimen>& specimen)
{
    specimen.reset();
    auto built = matrixSpecimens(file, 1);
    if (built.empty())
        return false;
    specimen = std::move(built.front());
    return true;
}

} // namespace ovalis
