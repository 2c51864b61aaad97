#include "io/ResultExport.h"


#include "base/Errors.h"
#include "base/Format.h"
#include "base/InputText.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace ovalis {

namespace {

constexpr std::string_view kEol = "\r\n";

enum class Form { Landmark, Matrix, Matlab, Csv };

std::string extensionOf(const std::string& path) { return UpperCase(ExtractFileExt(path)); }

// The forms of the configuration writers.
Form configurationForm(const std::string& path)
{
    const std::string ext = extensionOf(path);
    if (ext.empty() || ext == ".LMK")
        return Form::Landmark;
    if (ext == ".KMX")
        return Form::Matrix;
    if (ext == ".M")
        return Form::Matlab;
    if (ext == ".CSV")
        return Form::Csv;
    throw ElmkException("Unknown file type: " + ext + " (must be LMK, KMX, or M");
}

// The forms of the matrix and vector writers; a stream without extension
// takes the matrix form, the save dialog's default.
Form tableForm(const std::string& path)
{
    const std::string ext = extensionOf(path);
    if (ext == ".KMX" || (ext.empty() && WritesInPlace(path)))
        return Form::Matrix;
    if (ext == ".M")
        return Form::Matlab;
    if (ext == ".CSV")
        return Form::Csv;
    throw ElmkException("Invalid file type: " + ext);
}

// The file name (without folder) with every blank removed or replaced, its
// control characters escaped.
std::string nameItem(const std::string& path, bool upper, const char* blank)
{
    const std::string name = upper ? UpperCase(ExtractFileName(path)) : LowerCase(ExtractFileName(path));
    std::string out;
    for (char c : name) {
        if (c == ' ')
            out += blank;
        else
            out += c;
    }
    return Escaped(out);
}

// The text of one save, handed to its file a chunk at a time: a save of any
// size needs no more memory than this buffer.
class Output {
public:
    explicit Output(const std::string& path) : file_(path), buffer_(std::size_t{1} << 20) {}

    Output& operator<<(std::string_view s)
    {
        if (s.size() > room()) {
            flush();
            if (s.size() > buffer_.size()) {
                file_.Write(s);
                return *this;
            }
        }
        std::memcpy(buffer_.data() + used_, s.data(), s.size());
        used_ += s.size();
        return *this;
    }
    Output& operator<<(char c)
    {
        if (room() == 0)
            flush();
        buffer_[used_++] = c;
        return *this;
    }
    // A count in decimal.
    Output& operator<<(std::int64_t n) { return *this << std::string_view(std::to_string(n)); }
    // A real number in the scientific form.
    Output& number(double x)
    {
        if (room() < kScientificMaxSize)
            flush();
        used_ = static_cast<std::size_t>(WriteScientific(buffer_.data() + used_, x) - buffer_.data());
        return *this;
    }

    void Commit()
    {
        flush();
        file_.Commit();
    }

private:
    std::size_t room() const noexcept { return buffer_.size() - used_; }
    void flush()
    {
        file_.Write(std::string_view(buffer_.data(), used_));
        used_ = 0;
    }

    ReplacingFile file_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// Text made in memory, with Output's operators: a block of rows formatted
// on a worker thread before it is written in its place.
class TextChunk {
public:
    TextChunk& operator<<(std::string_view s)
    {
        text_.append(s);
        return *this;
    }
    TextChunk& operator<<(char c)
    {
        text_.push_back(c);
        return *this;
    }
    TextChunk& number(double x)
    {
        const std::size_t used = text_.size();
        text_.resize(used + kScientificMaxSize);
        text_.resize(static_cast<std::size_t>(WriteScientific(text_.data() + used, x) - text_.data()));
        return *this;
    }
    const std::string& Text() const noexcept { return text_; }
    void Clear() noexcept { text_.clear(); }

private:
    std::string text_;
};

// The length of a text with Output's operators, nothing written: the size of
// a save before the disk is touched, counted by the very code that writes.
class Counter {
public:
    Counter& operator<<(std::string_view s) noexcept
    {
        bytes_ += s.size();
        return *this;
    }
    Counter& operator<<(char) noexcept
    {
        ++bytes_;
        return *this;
    }
    Counter& number(double x)
    {
        // Every finite number: 21 characters (three exponent digits reach
        // 1e308), a sign more below 0.
        if (std::isfinite(x))
            bytes_ += kDistanceWidth + (x < 0 ? 1 : 0);
        else
            bytes_ += FormatScientific(x).size();
        return *this;
    }
    void Add(std::uint64_t bytes) noexcept { bytes_ += bytes; }
    std::uint64_t Bytes() const noexcept { return bytes_; }

private:
    std::uint64_t bytes_ = 0;
};

// The three table forms of a matrix: the text before the rows, each row and
// the text after them, for rows of `count` cells of `columns`.
struct TableHead {
    std::string comment;
    int code = 1;
    std::uint32_t rows = 0, columns = 0;
    const TStringList* rowLabels = nullptr;
    const TStringList* columnLabels = nullptr;
};

// Every label followed by a blank; an empty one named by its place.
template <class Out>
void writeLabels(Out& out, const TStringList& labels, std::uint32_t count, const char* unnamed);

template <class Out>
void writeTableHead(Out& out, Form form, const TableHead& h, const std::string& path)
{
    switch (form) {
    case Form::Matrix:
        out << "\" " << std::string_view(h.comment) << kEol;
        out << std::string_view(std::to_string(h.code)) << ' ' << std::string_view(std::to_string(h.rows))
            << (h.rowLabels ? "L" : "") << ' ' << std::string_view(std::to_string(h.columns))
            << (h.columnLabels ? "L" : "") << " 0" << kEol;
        if (h.rowLabels)
            writeLabels(out, *h.rowLabels, h.rows, "Row_");
        if (h.columnLabels)
            writeLabels(out, *h.columnLabels, h.columns, "Col_");
        break;
    case Form::Matlab: out << std::string_view(nameItem(path, false, "")) << "Mx = ["; break;
    case Form::Csv: out << "' " << std::string_view(nameItem(path, false, "_")) << kEol; break;
    case Form::Landmark: break;
    }
}

// Row i (1-based) of the table: count cells in the matrix form (which
// breaks its lines after every tenth), all `columns` in the others.
template <class Out>
void writeTableRow(Out& out, Form form, std::uint32_t i, const double* row, std::uint32_t count,
                   std::uint32_t columns, char listSeparator)
{
    switch (form) {
    case Form::Matrix:
        for (std::uint32_t j = 1; j <= count; ++j) {
            out.number(row[j - 1]) << ' ';
            if (j % 10 == 0 && j < count)
                out << kEol;
        }
        out << kEol;
        break;
    case Form::Matlab:
        if (i > 1)
            out << kEol;
        for (std::uint32_t j = 1; j <= columns; ++j) {
            out.number(row[j - 1]) << ' ';
            if (j < columns)
                out << ',';
        }
        break;
    case Form::Csv:
        for (std::uint32_t j = 1; j <= columns; ++j) {
            if (j > 1)
                out << listSeparator;
            out.number(row[j - 1]);
        }
        out << kEol;
        break;
    case Form::Landmark: break;
    }
}

template <class Out>
void writeTableTail(Out& out, Form form)
{
    if (form == Form::Matlab)
        out << "];" << kEol;
    else if (form == Form::Csv)
        out << kEol;
}

// Row q of m from column 1 to count, as stored. A count beyond the columns
// raises the subscript error of the first cell that is not there.
const double* rowOf(const Tmatrix& m, std::uint32_t q, std::uint32_t count)
{
    if (count > m.nCols())
        m.Getij(q, std::int64_t{m.nCols()} + 1);
    if (IsHalfKind(m.kind()))
        return m.halfData() + Tmatrix::HalfIndex(q, 1) - 1; // a half row is contiguous up to the diagonal
    return m.fullData() + std::size_t{q - 1} * m.nCols();
}

// The rows of m in full, both triangles of the symmetric kinds, one after
// the other. A half store holds the upper part of a row as a column of the
// lower triangle, one value per stored row; reading those columns for a
// block of rows at once keeps a save of the whole matrix at the speed of
// memory instead of one cache miss per value.
class FullRows {
public:
    explicit FullRows(const Tmatrix& m) : m_(m), row_(m.nCols())
    {
        if (packed())
            upper_.resize(std::size_t{kBlock} * m.nRows());
    }

    // Row i (1-based, in increasing order); valid until the next call.
    const double* row(std::uint32_t i)
    {
        const std::uint32_t c = m_.nCols();
        if (!IsHalfKind(m_.kind()))
            return rowOf(m_, i, c);
        if (!packed()) {
            for (std::uint32_t j = 1; j <= c; ++j)
                row_[j - 1] = m_.Getij(i, j);
            return row_.data();
        }
        const std::uint32_t first = (i - 1) / kBlock * kBlock; // rows first + 1 .. first + kBlock
        if (i == first + 1)
            readBlock(first);
        const double* lower = rowOf(m_, i, i);
        std::copy(lower, lower + i, row_.begin());
        const std::size_t b = i - first - 1;
        for (std::uint32_t j = i + 1; j <= c; ++j)
            row_[j - 1] = upper_[std::size_t{j - first - 1} * kBlock + b];
        return row_.data();
    }

private:
    static constexpr std::uint32_t kBlock = 32;

    // Square half matrices: the store holds every cell a row names.
    bool packed() const noexcept { return IsHalfKind(m_.kind()) && m_.nRows() == m_.nCols(); }

    // For the rows first + 1 .. first + kBlock: cell (j, first + 1 + b) of
    // every later row j, at upper_[(j - first - 1) kBlock + b].
    void readBlock(std::uint32_t first)
    {
        const std::uint32_t n = m_.nRows();
        for (std::uint32_t j = first + 2; j <= n; ++j) {
            const double* from = m_.halfData() + Tmatrix::HalfIndex(j, first + 1) - 1;
            const std::uint32_t count = std::min(kBlock, j - first - 1);
            std::copy(from, from + count, upper_.data() + std::size_t{j - first - 1} * kBlock);
        }
    }

    const Tmatrix& m_;
    std::vector<double> row_;
    std::vector<double> upper_;
};

// A label as the matrix reader gives it back. One that needs no quotes is
// written as it stands (trailing blanks included, which the reader drops);
// one holding white space or a double quote, or nothing but blanks, is
// quoted with inner quotes doubled and without its trailing blanks. Line
// breaks and other control characters become blanks, as the reader would
// make them, so they cannot split the line.
template <class Out>
void writeLabel(Out& out, std::string_view label)
{
    std::string_view core = label;
    while (!core.empty() && core.back() == ' ')
        core.remove_suffix(1);
    const bool plain = !core.empty() && std::none_of(core.begin(), core.end(), [](char c) {
        return c == '"' || static_cast<unsigned char>(c) <= ' ';
    });
    if (plain) {
        out << label;
        return;
    }
    std::string quoted = "\"";
    for (char c : core) {
        if (c == '"')
            quoted += "\"\"";
        else
            quoted += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
    }
    quoted += '"';
    out << std::string_view(quoted);
}

template <class Out>
void writeLabels(Out& out, const TStringList& labels, std::uint32_t count, const char* unnamed)
{
    for (std::uint32_t q = 1; q <= count; ++q) {
        const std::string& lab = Tmatrix::Label(labels, q);
        if (lab.empty())
            out << unnamed << std::string_view(std::to_string(q));
        else
            writeLabel(out, lab);
        out << ' ';
    }
    out << kEol;
}

// The coordinates of landmark i (0-based) of s, each in the scientific form,
// separated by blanks.
void writeLandmark(Output& out, const TSpecimen& s, std::int32_t i)
{
    if (s.nDims() == 2) {
        const Tcoords& p = s.xy()->data()[i];
        out.number(p.x) << ' ';
        out.number(p.y);
    } else {
        const Tcoords3& p = s.xyz()->data()[i];
        out.number(p.x) << ' ';
        out.number(p.y) << ' ';
        out.number(p.z);
    }
}

// A text value of a landmark file's keyword line: control characters
// become blanks, as the reader would make them, so that a line break in a
// value cannot start a line of its own.
void writeValue(Output& out, std::string_view value)
{
    for (char c : value)
        out << (static_cast<unsigned char>(c) < ' ' ? ' ' : c);
}

bool is3D(const TSpecimen& s) noexcept { return s.nDims() != 2; }

// The landmark count the arrays of s really hold.
std::int32_t landmarks(const TSpecimen& s) noexcept
{
    if (s.xy())
        return std::min(s.nLM(), s.xy()->n());
    if (s.xyz())
        return std::min(s.nLM(), s.xyz()->n());
    return 0;
}

TableHead TableHeadOf(const Tmatrix& m)
{
    TableHead h;
    h.comment = m.comment();
    if (m.kind() == Tkind::dSymmetric || m.kind() == Tkind::HalfdSymmetric)
        h.code = 2;
    else if (m.kind() == Tkind::sSymmetric || m.kind() == Tkind::HalfsSymmetric)
        h.code = 3;
    h.rows = m.nRows();
    h.columns = m.nCols();
    h.rowLabels = m.RowLabs();
    h.columnLabels = m.ColLabs();
    return h;
}

// One specimen's landmarks, each coordinate followed by a blank; a line
// break after every `perLine` landmarks when more follow (0: never).
void writeRow(Output& out, const TSpecimen& s, std::int32_t perLine)
{
    const std::int32_t n = landmarks(s);
    for (std::int32_t o = 1; o <= n; ++o) {
        writeLandmark(out, s, o - 1);
        out << ' ';
        if (perLine > 0 && o % perLine == 0 && o < n)
            out << kEol;
    }
}

// The row-label block of a matrix file of specimens: every ID followed by a
// blank (an empty one named by its number), 15 to a line.
void writeRowLabels(Output& out, const TdataList& list)
{
    const int m = list.Count();
    for (int k = 1; k <= m; ++k) {
        const std::string& id = list.Items(k - 1).ID();
        if (id.empty())
            out << "Spec_" << std::int64_t{k};
        else
            writeLabel(out, id);
        out << ' ';
        if (k % 15 == 0 || k == m)
            out << kEol;
    }
}

// The value rows of a matrix file of specimens, five landmarks to a line.
// The table of configurations that statistics programs and spreadsheets
// read: an ID column, then x1, y1[, z1], x2, ... ; one configuration a row.
void writeCsvHeader(Output& out, std::int32_t n, bool d3, char sep)
{
    out << "ID";
    for (std::int32_t i = 1; i <= n; ++i)
        for (const char* axis : {"x", "y", "z"}) {
            if (axis[0] == 'z' && !d3)
                break;
            out << sep << axis << std::int64_t{i};
        }
    out << kEol;
}

void writeCsvRow(Output& out, std::string_view id, const TSpecimen& s, char sep)
{
    // A landmark file's ID keeps the blank before its end.
    while (!id.empty() && id.back() == ' ')
        id.remove_suffix(1);
    // An ID holding the separator or a quote is quoted, its quotes doubled.
    if (id.find_first_of(std::string{sep, '"'}) != std::string_view::npos) {
        out << '"';
        for (char c : id)
            out << (c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1));
        out << '"';
    } else {
        writeValue(out, id);
    }
    const std::int32_t n = landmarks(s);
    for (std::int32_t i = 0; i < n; ++i) {
        if (s.nDims() == 2) {
            const Tcoords& p = s.xy()->data()[i];
            out << sep;
            out.number(p.x) << sep;
            out.number(p.y);
        } else {
            const Tcoords3& p = s.xyz()->data()[i];
            out << sep;
            out.number(p.x) << sep;
            out.number(p.y) << sep;
            out.number(p.z);
        }
    }
    out << kEol;
}

void writeRows(Output& out, const TdataList& list)
{
    for (int k = 0; k < list.Count(); ++k) {
        writeRow(out, list.Items(k), 5);
        out << kEol;
    }
}

} // namespace

namespace {

template <class Out>
void writeMatrix(Out& out, Form form, const Tmatrix& m, const std::string& fnm)
{
    const std::uint32_t r = m.nRows();
    const std::uint32_t c = m.nCols();
    writeTableHead(out, form, TableHeadOf(m), fnm);
    if (form == Form::Matrix) {
        for (std::uint32_t q = 1; q <= r; ++q) {
            // The symmetric kinds: the lower triangle with the diagonal.
            const std::uint32_t count = m.kind() == Tkind::Rectangular ? c : q;
            writeTableRow(out, form, q, rowOf(m, q, count), count, c, ListSeparator());
        }
    } else {
        FullRows rows(m);
        for (std::uint32_t i = 1; i <= r; ++i)
            writeTableRow(out, form, i, rows.row(i), c, c, ListSeparator());
    }
    writeTableTail(out, form);
}

} // namespace

std::uint64_t SavedSize(const Tmatrix& m, const std::string& fnm)
{
    Counter count;
    writeMatrix(count, tableForm(fnm), m, fnm);
    return count.Bytes();
}

void save(const Tmatrix& m, const std::string& fnm)
{
    const Form form = tableForm(fnm);
    BusyCursor busy;
    if (!WritesInPlace(fnm))
        CheckRoomFor(fnm, SavedSize(m, fnm));
    Output out(fnm);
    writeMatrix(out, form, m, fnm);
    out.Commit();
}

std::uint64_t DistanceMatrixSize(const std::string& path, const std::string& comment, std::int32_t n,
                                 const TStringList* rowLabels)
{
    const Form form = tableForm(path);
    Counter count;
    TableHead head;
    head.comment = comment;
    head.code = 2;
    head.rows = head.columns = static_cast<std::uint32_t>(std::max(n, 0));
    head.rowLabels = rowLabels;
    writeTableHead(count, form, head, path);
    const std::uint64_t rows = head.rows;
    constexpr std::uint64_t cell = kDistanceWidth + 1; // the number and its blank or separator
    switch (form) {
    case Form::Matrix:
        // Row q: q cells, a line break after every tenth but the last, and one
        // at its end.
        for (std::uint64_t q = 1; q <= rows; ++q)
            count.Add(q * cell + 2 * ((q - 1) / 10) + 2);
        break;
    case Form::Matlab:
        // Each cell with its blank, "," between cells, line breaks between rows.
        if (rows > 0)
            count.Add(rows * (rows * cell + (rows - 1)) + 2 * (rows - 1));
        break;
    case Form::Csv:
        if (rows > 0)
            count.Add(rows * (rows * cell - 1 + 2));
        break;
    case Form::Landmark: break;
    }
    writeTableTail(count, form);
    return count.Bytes();
}

// ---- a distance matrix as a pass computes it ----------------------------------------

struct DistanceMatrixWriter::State {
    State(const std::string& path, std::uint64_t bytes) : form(tableForm(path)), out((room(path, bytes), path)) {}

    static int room(const std::string& path, std::uint64_t bytes)
    {
        if (!WritesInPlace(path))
            CheckRoomFor(path, bytes);
        return 0;
    }

    Form form;
    Output out;
    std::int32_t n = 0;
    bool procrustes = true;
    char listSeparator = ',';
    // Formatted blocks not yet written, by their first row.
    struct Chunk {
        std::int32_t end;
        std::string text;
    };
    std::mutex m;
    std::map<std::int32_t, Chunk> waiting;
    std::int32_t next = 0;  // the first row not yet written
};

DistanceMatrixWriter::DistanceMatrixWriter(const std::string& path, const std::string& comment, std::int32_t n,
                                           const TStringList* rowLabels, bool procrustes)
    : s_(std::make_unique<State>(path, DistanceMatrixSize(path, comment, n, rowLabels)))
{
    s_->n = n;
    s_->procrustes = procrustes;
    s_->listSeparator = ListSeparator();
    TableHead head;
    head.comment = comment;
    head.code = 2;
    head.rows = head.columns = static_cast<std::uint32_t>(n);
    head.rowLabels = rowLabels;
    writeTableHead(s_->out, s_->form, head, path);
    s_->next = Rows().Whole ? 1 : 2;
    // The lower triangle's first row is its diagonal alone.
    if (!Rows().Whole && n >= 1) {
        const double zero = 0.0;
        writeTableRow(s_->out, s_->form, 1, &zero, 1, 1, s_->listSeparator);
    }
}

DistanceMatrixWriter::~DistanceMatrixWriter() = default;

PairPassRows DistanceMatrixWriter::Rows() const noexcept
{
    PairPassRows rows;
    rows.Procrustes = s_->procrustes;
    rows.Tangent = !s_->procrustes;
    rows.Whole = s_->form != Form::Matrix;
    return rows;
}

void DistanceMatrixWriter::Block(const PairBlock& block)
{
    const bool whole = Rows().Whole;
    const auto n = static_cast<std::uint32_t>(s_->n);
    TextChunk text;
    std::vector<double> row;
    for (std::int32_t r = block.First; r < block.End; ++r) {
        const double* cells = s_->procrustes ? block.Procrustes(r) : block.Tangent(r);
        const auto i = static_cast<std::uint32_t>(r);
        if (whole) {
            writeTableRow(text, s_->form, i, cells, n, n, s_->listSeparator);
        } else {
            // The lower cells and the diagonal.
            row.assign(cells, cells + (r - 1));
            row.push_back(0.0);
            writeTableRow(text, s_->form, i, row.data(), i, n, s_->listSeparator);
        }
    }
    const std::lock_guard lock(s_->m);
    s_->waiting[block.First] = {block.End, text.Text()};
}

void DistanceMatrixWriter::RowDone(std::int32_t r)
{
    State& s = *s_;
    std::string text;
    {
        const std::lock_guard lock(s.m);
        const auto chunk = s.waiting.find(s.next);
        if (chunk == s.waiting.end() || r + 1 != chunk->second.end)
            return;
        text = std::move(chunk->second.text);
        s.next = chunk->second.end;
        s.waiting.erase(chunk);
    }
    s.out << std::string_view(text);
}

void DistanceMatrixWriter::Commit()
{
    writeTableTail(s_->out, s_->form);
    s_->out.Commit();
}

void save(const TVect& v, const std::string& fnm, int width, int decimal)
{
    const Form form = tableForm(fnm);
    BusyCursor busy;
    Output out(fnm);
    auto number = [&](double x) -> Output& {
        if (width > 0)
            return out << std::string_view(Format("%*.*f", {width, decimal, x}));
        return out.number(x);
    };
    const std::int32_t n = v.n();
    switch (form) {
    case Form::Matrix:
        if (!v.comment().empty())
            out << "\" " << v.comment() << kEol;
        out << "1 " << std::int64_t{n} << " 1 0" << kEol;
        for (std::int32_t i = 1; i <= n; ++i)
            number(v.geti(i)) << ' ' << kEol;
        break;
    case Form::Matlab:
        out << nameItem(fnm, true, "") << "=[" << kEol;
        for (std::int32_t i = 1; i <= n; ++i) {
            if (i > 1)
                out << kEol;
            number(v.geti(i)) << ' ';
        }
        out << " ];" << kEol;
        break;
    case Form::Csv:
        out << '\'' << nameItem(fnm, true, "_") << kEol;
        for (std::int32_t i = 1; i <= n; ++i)
            number(v.geti(i)) << ' ' << kEol;
        break;
    case Form::Landmark:
        break;
    }
    out.Commit();
}

namespace {

// A 3D configuration as the JSON markups file that 3D landmarking programs
// open (and the markups reader takes back), its points labelled by number.
// Coordinates are written with a period whatever the decimal character, as
// JSON has it, in digits that give back the same doubles.
void saveMarkups(const TSpecimen& s, const std::string& path)
{
    if (!is3D(s))
        throw ElmkException("Only a 3D configuration can be saved as a markups file (.json)");
    BusyCursor busy;
    Output out(path);
    out << "{" << kEol << "    \"@schema\": \"markups-schema-v1.0.3.json#\"," << kEol << "    \"markups\": [" << kEol
        << "        {" << kEol << "            \"type\": \"Fiducial\"," << kEol
        << "            \"coordinateSystem\": \"LPS\"," << kEol << "            \"controlPoints\": [" << kEol;
    const std::int32_t n = landmarks(s);
    for (std::int32_t i = 0; i < n; ++i) {
        const Tcoords3& p = s.xyz()->data()[i];
        const std::string label = std::to_string(i + 1);
        out << "                { \"id\": \"" << label << "\", \"label\": \"" << label << "\", \"position\": [";
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k)
            out << (k ? ", " : "") << std::string_view(DecimalText(c[k], DecimalForm::Scientific, 16, HalfRounding::ToEven));
        out << "], \"positionStatus\": \"defined\" }" << (i + 1 < n ? "," : "") << kEol;
    }
    out << "            ]" << kEol << "        }" << kEol << "    ]" << kEol << "}" << kEol;
    out.Commit();
}

} // namespace

void SaveConsensus(const TSpecimen& consensus, const std::string& path, const std::string& version)
{
    if (extensionOf(path) == ".JSON")
        return saveMarkups(consensus, path);
    const Form form = configurationForm(path);
    BusyCursor busy;
    Output out(path);
    const std::int32_t n = landmarks(consensus);
    const bool d3 = is3D(consensus);
    switch (form) {
    case Form::Landmark:
        out << (d3 ? "LM3=" : "LM=") << std::int64_t{n} << kEol;
        for (std::int32_t i = 0; i < n; ++i) {
            writeLandmark(out, consensus, i);
            out << kEol;
        }
        out << "ID=Consensus (Data=" << Escaped(UpperCase(path)) << ")" << kEol;
        if (!consensus.ImageFn().empty())
            out << "IMAGE=" << consensus.ImageFn() << kEol;
        break;
    case Form::Matrix:
        out << "\"Consensus (Data=" << Escaped(UpperCase(path)) << ")" << kEol;
        out << "1 " << std::int64_t{n} << (d3 ? " 3 0 DIM=3" : " 2 0") << kEol;
        for (std::int32_t i = 0; i < n; ++i) {
            writeLandmark(out, consensus, i);
            out << kEol;
        }
        break;
    case Form::Matlab:
        out << "% Warpline ver." << version << ", consensus configuration" << kEol;
        out << Escaped(LowerCase(ExtractFileName(path))) << "=[" << kEol;
        for (std::int32_t i = 0; i < n; ++i) {
            writeLandmark(out, consensus, i);
            out << ' ';
            if (i + 1 == n)
                out << "];";
            out << kEol;
        }
        if (n == 0)
            out << "];" << kEol;
        break;
    case Form::Csv:
        writeCsvHeader(out, n, d3, ListSeparator());
        writeCsvRow(out, "Consensus", consensus, ListSeparator());
        break;
    }
    out.Commit();
}

void SaveAlignedSpecimens(const TdataList& aligned, const std::string& path, const std::string& version,
                          ScalingMethod scaling, ProjectionMethod projection)
{
    const Form form = configurationForm(path);
    BusyCursor busy;
    Output out(path);
    const int m = aligned.Count();
    switch (form) {
    case Form::Landmark:
        for (int k = 0; k < m; ++k) {
            const TSpecimen& s = aligned.Items(k);
            out << (is3D(s) ? "LM3=" : "LM=") << std::int64_t{landmarks(s)} << kEol;
            for (std::int32_t i = 0; i < landmarks(s); ++i) {
                writeLandmark(out, s, i);
                out << ' ' << kEol;
            }
            out << "ID=";
            writeValue(out, s.ID());
            out << kEol;
            out << "COMMENT=GLS aligned (from Warpline, ver. " << version << ")" << kEol;
        }
        break;
    case Form::Matrix: {
        const std::int32_t n = m > 0 ? landmarks(aligned.Items(0)) : 0;
        const bool d3 = m > 0 && is3D(aligned.Items(0));
        out << "\"Aligned specimens" << kEol;
        out << "\"(from Warpline, ver. " << version << ")" << kEol;
        out << "\" " << ScalingLabel(scaling) << kEol;
        out << "\" " << ProjectionLabel(projection) << kEol;
        out << "1 " << std::int64_t{m} << "L " << std::int64_t{(d3 ? 3 : 2) * n} << " 0" << (d3 ? " DIM=3" : "")
            << kEol;
        writeRowLabels(out, aligned);
        writeRows(out, aligned);
        break;
    }
    case Form::Matlab:
        out << "% Warpline ver. " << version << ", aligned specimens" << kEol;
        out << "% " << ScalingLabel(scaling) << kEol;
        out << "% " << ProjectionLabel(projection) << kEol;
        out << LowerCase(ExtractFileName(path)) << "=[";
        for (int k = 0; k < m; ++k) {
            if (k > 0)
                out << kEol;
            writeRow(out, aligned.Items(k), 0);
        }
        out << "];" << kEol;
        break;
    case Form::Csv:
        writeCsvHeader(out, m > 0 ? landmarks(aligned.Items(0)) : 0, m > 0 && is3D(aligned.Items(0)), ListSeparator());
        for (int k = 0; k < m; ++k)
            writeCsvRow(out, aligned.Items(k).ID(), aligned.Items(k), ListSeparator());
        break;
    }
    out.Commit();
}

void SaveDataSet(const TdataList& data, const std::string& path)
{
    const std::string ext = extensionOf(path);
    const bool matrix = ext == ".KMX";
    if (!matrix && !ext.empty() && ext != ".LMK")
        throw ElmkException("Unknown file type: " + ext + " (must be LMK or KMX)");
    BusyCursor busy;
    Output out(path);
    const int m = data.Count();
    if (matrix) {
        const std::int32_t n = m > 0 ? landmarks(data.Items(0)) : 0;
        const bool d3 = m > 0 && is3D(data.Items(0));
        bool labelled = false;
        for (int k = 0; k < m && !labelled; ++k)
            labelled = !data.Items(k).ID().empty();
        out << "1 " << std::int64_t{m} << (labelled ? "L " : " ") << std::int64_t{(d3 ? 3 : 2) * n} << " 0"
            << (d3 ? " DIM=3" : "") << kEol;
        if (labelled)
            writeRowLabels(out, data);
        writeRows(out, data);
    } else {
        // A keyword line of a text value, when there is one.
        auto keyword = [&out](const char* key, const std::string& value) {
            if (value.empty())
                return;
            out << key;
            writeValue(out, value);
            out << kEol;
        };
        for (int k = 0; k < m; ++k) {
            const TSpecimen& s = data.Items(k);
            out << (is3D(s) ? "LM3=" : "LM=") << std::int64_t{landmarks(s)} << kEol;
            for (std::int32_t i = 0; i < landmarks(s); ++i) {
                writeLandmark(out, s, i);
                out << kEol;
            }
            keyword("ID=", s.ID());
            keyword("COMMENT=", s.comment());
            keyword("VARIABLES=", s.Variables());
            if (s.scale() != 0.0) {
                out << "SCALE=";
                out.number(s.scale()) << kEol;
            }
            keyword("IMAGE=", s.ImageFn());
        }
    }
    out.Commit();
}

} // namespace ovalis
