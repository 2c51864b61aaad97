#include "io/ResultExport.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "io/SafeFile.h"

#include <algorithm>

namespace ovalis {

namespace {

constexpr const char* kEol = "\r\n";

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
    throw ElmkException("Unknown file type: " + ext + " (must be LMK, KMX, or M");
}

// The forms of the matrix and vector writers.
Form tableForm(const std::string& path)
{
    const std::string ext = extensionOf(path);
    if (ext == ".KMX")
        return Form::Matrix;
    if (ext == ".M")
        return Form::Matlab;
    if (ext == ".CSV")
        return Form::Csv;
    throw ElmkException("Invalid file type: " + ext);
}

// The file name (without folder) with every blank removed or replaced.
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
    return out;
}

// Appends the coordinates of landmark i (0-based) of s, each in the
// scientific form, separated by blanks.
void appendLandmark(std::string& out, const TSpecimen& s, std::int32_t i)
{
    if (s.nDims() == 2) {
        const Tcoords& p = s.xy()->data()[i];
        AppendScientific(out, p.x);
        out += ' ';
        AppendScientific(out, p.y);
    } else {
        const Tcoords3& p = s.xyz()->data()[i];
        AppendScientific(out, p.x);
        out += ' ';
        AppendScientific(out, p.y);
        out += ' ';
        AppendScientific(out, p.z);
    }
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

void write(const std::string& path, const std::string& text) { WriteFileReplacing(path, text); }

} // namespace

void save(const Tmatrix& m, const std::string& fnm)
{
    const Form form = tableForm(fnm);
    BusyCursor busy;
    std::string out;
    const std::uint32_t r = m.nRows();
    const std::uint32_t c = m.nCols();
    switch (form) {
    case Form::Matrix: {
        int code = 1;
        if (m.kind() == Tkind::dSymmetric || m.kind() == Tkind::HalfdSymmetric)
            code = 2;
        else if (m.kind() == Tkind::sSymmetric || m.kind() == Tkind::HalfsSymmetric)
            code = 3;
        out += "\" " + m.comment() + kEol;
        out += std::to_string(code) + " " + std::to_string(r) + (m.RowLabs() ? "L" : "") + " " + std::to_string(c) +
               (m.ColLabs() ? "L" : "") + " 0" + kEol;
        if (m.RowLabs()) {
            for (std::uint32_t q = 1; q <= r; ++q) {
                const std::string& lab = Tmatrix::Label(*m.RowLabs(), q);
                out += lab.empty() ? "Row_" + std::to_string(q) + " " : lab + " ";
            }
            out += kEol;
        }
        if (m.ColLabs()) {
            for (std::uint32_t q = 1; q <= c; ++q) {
                const std::string& lab = Tmatrix::Label(*m.ColLabs(), q);
                out += lab.empty() ? "Col_" + std::to_string(q) + " " : lab + " ";
            }
            out += kEol;
        }
        for (std::uint32_t q = 1; q <= r; ++q) {
            // The symmetric kinds: the lower triangle with the diagonal.
            const std::uint32_t count = m.kind() == Tkind::Rectangular ? c : q;
            for (std::uint32_t j = 1; j <= count; ++j) {
                AppendScientific(out, m.Getij(q, j));
                out += ' ';
                if (j % 10 == 0 && j < count)
                    out += kEol;
            }
            out += kEol;
        }
        break;
    }
    case Form::Matlab:
        out += nameItem(fnm, false, "") + "Mx = [";
        for (std::uint32_t i = 1; i <= r; ++i) {
            if (i > 1)
                out += kEol;
            for (std::uint32_t j = 1; j <= c; ++j) {
                AppendScientific(out, m.Getij(i, j));
                out += ' ';
                if (j < c)
                    out += ',';
            }
        }
        out += "];";
        out += kEol;
        break;
    case Form::Csv:
        out += "' " + nameItem(fnm, false, "_") + kEol;
        for (std::uint32_t i = 1; i <= r; ++i) {
            for (std::uint32_t j = 1; j <= c; ++j) {
                if (j > 1)
                    out += ListSeparator();
                AppendScientific(out, m.Getij(i, j));
            }
            out += kEol;
        }
        out += kEol;
        break;
    case Form::Landmark:
        break;
    }
    write(fnm, out);
}

void save(const TVect& v, const std::string& fnm, int width, int decimal)
{
    const Form form = tableForm(fnm);
    BusyCursor busy;
    auto number = [&](std::string& out, double x) {
        if (width > 0)
            out += Format("%*.*f", {width, decimal, x});
        else
            AppendScientific(out, x);
    };
    std::string out;
    const std::int32_t n = v.n();
    switch (form) {
    case Form::Matrix:
        if (!v.comment().empty())
            out += "\" " + v.comment() + kEol;
        out += "1 " + std::to_string(n) + " 1 0" + kEol;
        for (std::int32_t i = 1; i <= n; ++i) {
            number(out, v.geti(i));
            out += ' ';
            out += kEol;
        }
        break;
    case Form::Matlab:
        out += nameItem(fnm, true, "") + "=[" + kEol;
        for (std::int32_t i = 1; i <= n; ++i) {
            if (i > 1)
                out += kEol;
            number(out, v.geti(i));
            out += ' ';
        }
        out += " ];";
        out += kEol;
        break;
    case Form::Csv:
        out += '\'';
        out += nameItem(fnm, true, "_");
        out += kEol;
        for (std::int32_t i = 1; i <= n; ++i) {
            number(out, v.geti(i));
            out += ' ';
            out += kEol;
        }
        break;
    case Form::Landmark:
        break;
    }
    write(fnm, out);
}

void SaveConsensus(const TSpecimen& consensus, const std::string& path, const std::string& version)
{
    const Form form = configurationForm(path);
    BusyCursor busy;
    const std::int32_t n = landmarks(consensus);
    const bool d3 = is3D(consensus);
    const std::string count = std::to_string(n);
    std::string out;
    switch (form) {
    case Form::Landmark:
        out += (d3 ? "LM3=" : "LM=") + count + kEol;
        for (std::int32_t i = 0; i < n; ++i) {
            appendLandmark(out, consensus, i);
            out += kEol;
        }
        out += "ID=Consensus (Data=" + UpperCase(path) + ")" + kEol;
        if (!consensus.ImageFn().empty())
            out += "IMAGE=" + consensus.ImageFn() + kEol;
        break;
    case Form::Matrix:
        out += "\"Consensus (Data=" + UpperCase(path) + ")" + kEol;
        out += "1 " + count + (d3 ? " 3 0 DIM=3" : " 2 0") + kEol;
        for (std::int32_t i = 0; i < n; ++i) {
            appendLandmark(out, consensus, i);
            out += kEol;
        }
        break;
    case Form::Matlab:
        out += "% Warpline ver." + version + ", consensus configuration" + kEol;
        out += LowerCase(ExtractFileName(path)) + "=[" + kEol;
        for (std::int32_t i = 0; i < n; ++i) {
            appendLandmark(out, consensus, i);
            out += ' ';
            if (i + 1 == n)
                out += "];";
            out += kEol;
        }
        if (n == 0)
            out += std::string("];") + kEol;
        break;
    case Form::Csv:
        break;
    }
    write(path, out);
}

void SaveAlignedSpecimens(const TdataList& aligned, const std::string& path, const std::string& version,
                          ScalingMethod scaling, ProjectionMethod projection)
{
    const Form form = configurationForm(path);
    BusyCursor busy;
    const int m = aligned.Count();
    std::string out;
    // One specimen's landmarks, each coordinate followed by a blank; a line
    // break after every `perLine` landmarks when more follow (0: never).
    auto appendRow = [&out](const TSpecimen& s, std::int32_t perLine) {
        const std::int32_t n = landmarks(s);
        for (std::int32_t o = 1; o <= n; ++o) {
            appendLandmark(out, s, o - 1);
            out += ' ';
            if (perLine > 0 && o % perLine == 0 && o < n)
                out += kEol;
        }
    };
    switch (form) {
    case Form::Landmark:
        for (int k = 0; k < m; ++k) {
            const TSpecimen& s = aligned.Items(k);
            out += (is3D(s) ? "LM3=" : "LM=") + std::to_string(landmarks(s)) + kEol;
            for (std::int32_t i = 0; i < landmarks(s); ++i) {
                appendLandmark(out, s, i);
                out += ' ';
                out += kEol;
            }
            out += "ID=" + s.ID() + kEol;
            out += "COMMENT=GLS aligned (from Warpline, ver. " + version + ")" + kEol;
        }
        break;
    case Form::Matrix: {
        const std::int32_t n = m > 0 ? landmarks(aligned.Items(0)) : 0;
        const bool d3 = m > 0 && is3D(aligned.Items(0));
        out += std::string("\"Aligned specimens") + kEol;
        out += "\"(from Warpline, ver. " + version + ")" + kEol;
        out += "\" " + ScalingLabel(scaling) + kEol;
        out += "\" " + ProjectionLabel(projection) + kEol;
        out += "1 " + std::to_string(m) + "L " + std::to_string((d3 ? 3 : 2) * n) + " 0" + (d3 ? " DIM=3" : "") + kEol;
        for (int k = 1; k <= m; ++k) {
            const std::string& id = aligned.Items(k - 1).ID();
            out += id.empty() ? "Spec_" + std::to_string(k) + " " : id + " ";
            if (k % 15 == 0 || k == m)
                out += kEol;
        }
        for (int k = 0; k < m; ++k) {
            appendRow(aligned.Items(k), 5);
            out += kEol;
        }
        break;
    }
    case Form::Matlab:
        out += "% Warpline ver. " + version + ", aligned specimens" + kEol;
        out += "% " + ScalingLabel(scaling) + kEol;
        out += "% " + ProjectionLabel(projection) + kEol;
        out += LowerCase(ExtractFileName(path)) + "=[";
        for (int k = 0; k < m; ++k) {
            if (k > 0)
                out += kEol;
            appendRow(aligned.Items(k), 0);
        }
        out += "];";
        out += kEol;
        break;
    case Form::Csv:
        break;
    }
    write(path, out);
}

} // namespace ovalis
