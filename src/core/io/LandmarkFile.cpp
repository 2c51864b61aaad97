/*
 * Reads the keyword form of landmark files: each line "KEY=value", where LM= or LM3= begins a
 * specimen whose coordinate lines follow, and IMAGE, ID, COMMENT, VARIABLES, SCALE, CURVES and
 * OUTLINES attach to the specimen begun last. LandmarkReader holds the state of one reading: run
 * reads keyword lines and dispatches each to a step, and the steps read the data lines that follow
 * their keyword. The same reader fills a list, or, with no list, keeps the first specimen as a
 * reference and stops at the second LM line. A format error raises, while a missing count stops
 * the reading with a reason that the ReadLandmarkFile functions pass on and after which they
 * discard what was read.
 */
#include "io/LandmarkFile.h"

#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Format.h"
#include "base/InputText.h"
#include "base/Platform.h"
#include "io/LineRoutines.h"

#include <algorithm>
#include <cstdlib>

namespace ovalis {

namespace {

// Shown by skipNoKeyword at most once per reading.
constexpr const char* kNoEqualsSkipped
    = "Error in input file, \"=\" not found\nThe line was skipped, as is every later line without \"=\".";

double coordinate(std::string_view item)
{
    double v = 0.0;
    if (!TryStrToFloat(item, v))
        throw ElmkException(InvalidFloatMessage(item) + "\nBad decimal character in coordinates?");
    return v;
}

template <typename Point, int Dims>
void readPoints(TextFile& file, Point* points, std::int32_t n)
{
    LineItems items;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::string_view line = file.ReadLine();
        if (items.Split(line) != Dims)
            throw ElmkException("Error in reading coordinates: " + Excerpt(line));
        Point& p = points[i];
        p.x = coordinate(items[0]);
        p.y = coordinate(items[1]);
        if constexpr (Dims == 3)
            p.z = coordinate(items[2]);
    }
}

// An outline point or end point: a real number rounded to an integer.
std::int32_t roundedItem(std::string_view item) { return fp::roundToInt32(StrToFloat(item)); }

// Outline data never hold "=": such a line is the next keyword line, met
// while the elements an outline's count announces were still being read.
bool isKeywordLine(std::string_view line) { return line.find('=') != std::string_view::npos; }

// written is the count as the file states it and count is its absolute value. For example,
// RADII=-5 after three radii gives "RADII=-5 announces 5 radii, but the next keyword line follows
// after 3".
ElmkException groupEndsEarly(const char* keyword, long long written, long long count, const char* elements,
                             long long found)
{
    return ElmkException("Error in file,\n" + std::string(keyword) + "=" + std::to_string(written) + " announces "
                         + std::to_string(count) + " " + elements + ", but the next keyword line follows after "
                         + std::to_string(found));
}

// The reading state of one call of ReadLandmarkFile.
class LandmarkReader {
public:
    // With list null the reader reads a reference: the specimen goes to single_ and the second LM
    // line ends the reading.
    LandmarkReader(TextFile& file, TdataList* list, bool checkCounts)
        : file_(file), list_(list), checkCounts_(checkCounts)
    {
    }

    // True on success; false after an early stop (stopReason() says why).
    bool run();

    const std::string& stopReason() const noexcept { return stopReason_; }
    // The count mismatch destroys the list before it raises.
    bool listDestroyed() const noexcept { return listDestroyed_; }
    // Holds the reference specimen after a reading without a list; ReadLandmarkFile moves it out.
    std::unique_ptr<TSpecimen>& single() noexcept { return single_; }

private:
    // Outcome of one keyword: go on, stop early (failure), or end (a
    // reference needs its first specimen only).
    enum class Step { Next, Stop, Done };

    Step newSpecimen(int dims);
    Step curves();
    Step outlines();
    Step outlinePoints(TOutlineList& list, TOutlineKind kind);
    Step outlineRadii(TOutlineList& list);
    Step outlineChain(TOutlineList& list);
    void refuseRepeat(bool alreadyGiven, const char* keyword) const;

    Step missingCount()
    {
        // ParseCount gives -1 when the keyword line holds no count. This case stops the reading
        // with a reason rather than raising.
        stopReason_ = "Error in file,\nno count in " + keyword_ + "= line (specimen " + std::to_string(h_) + ")";
        return Step::Stop;
    }
    // A large count that the rest of the file cannot hold (each item takes
    // at least minBytes bytes, the last one without its line end) is refused
    // before anything that large is allocated. Small counts are read as they
    // stand, so a file that ends early gives the reader's own message.
    void requireRoom(long long count, long long minBytes) const
    {
        constexpr long long kSmallCount = 1 << 16;
        // The count is at most 2^31, so count*minBytes cannot overflow a long long. For example,
        // 70000 points of 4 bytes need 279999 bytes left in the file, and fewer raise.
        if (count > kSmallCount && static_cast<unsigned long long>(count * minBytes - 1) > file_.Remaining())
            throw ElmkException("Error in file,\n" + keyword_ + "=" + std::to_string(count) +
                                " announces more than the rest of the file holds");
    }
    // False for a line without "=" (keyword_ empty).
    bool readKeyword() { return ReadKeywordLine(file_, keyword_, first_, rest_); }
    // Between keyword groups a line without "=" is skipped, and it says so
    // once a reading: a file of such lines would otherwise show one box per line.
    void skipNoKeyword()
    {
        if (!noEqualsShown_)
            ErrorBoxAt(kNoEqualsSkipped, file_.Place());
        noEqualsShown_ = true;
    }
    // The value part of the keyword line rebuilt as its first word, a blank and the rest.
    std::string joined() const { return std::string(first_).append(" ").append(rest_); }

    TextFile& file_;
    TdataList* list_;
    bool checkCounts_;
    std::unique_ptr<TSpecimen> single_;
    TSpecimen* specimen_ = nullptr; // the specimen begun last
    std::string keyword_;
    // These views point into the file's buffer, so joined() and StrToFloat(first_) must run before
    // any further read of the file.
    std::string_view first_, rest_; // in the file's window until its next read
    std::int32_t h_ = 0;       // specimens begun
    // Specimens without landmarks do not set it, so it stays 0 until the first specimen with
    // landmarks, and the count checks compare against that value.
    std::int32_t g_ = 0;       // landmark count of the last specimen with landmarks
    std::int32_t gDims_ = 0;   // and its dimension count
    std::string stopReason_;
    bool listDestroyed_ = false;
    bool noEqualsShown_ = false;
};

bool LandmarkReader::run()
{
    // Cleared at the start and set again by any IMAGE line, so the flag tells whether this file
    // named an image.
    if (list_)
        list_->setAnyImages(false);
    bool firstLine = true;
    while (!file_.SeekEof()) {
        const bool keywordLine = readKeyword();
        const std::string& k = keyword_;
        // A first line without "=" leaves keyword_ empty, so it also fails this check.
        if (firstLine) {
            firstLine = false;
            if (k != "LM" && k != "LM3")
                throw ElmkException("Invalid format: a lmk file must begin with LM= or LM3=");
        }
        if (!keywordLine) {
            skipNoKeyword();
            continue;
        }
        Step step = Step::Next;
        if (k == "LM" || k == "LM3") {
            step = newSpecimen(k == "LM" ? 2 : 3);
        } else if (k == "CURVES") {
            step = curves();
        } else if (k == "OUTLINES") {
            step = outlines();
        } else if (k == "IMAGE") {
            if (list_)
                list_->setAnyImages(true);
            // specimen_ is set by now: the first keyword is LM or LM3, and newSpecimen returns
            // Next only after it has set specimen_.
            refuseRepeat(!specimen_->ImageFn().empty(), "IMAGE");
            specimen_->setImageFn(std::string(Trim(joined())));
        } else if (k == "ID") {
            // ID has no repeat check, so a later ID line replaces the one before, including the
            // default ID newSpecimen gave.
            specimen_->setID(joined());
        } else if (k == "COMMENT") {
            refuseRepeat(!specimen_->comment().empty(), "COMMENT");
            specimen_->setComment(joined());
        } else if (k == "VARIABLES") {
            refuseRepeat(!specimen_->Variables().empty(), "VARIABLES");
            specimen_->setVariables(joined());
        } else if (k == "SCALE") {
            // The check looks at a non-zero scale, so SCALE=0 may be repeated and a later value
            // then replaces it.
            refuseRepeat(specimen_->scale() != 0.0, "SCALE");
            specimen_->setScale(StrToFloat(first_));
        } else {
            throw ElmkException("Error in file,\nunrecognized parameter: " + Excerpt(k));
        }
        if (step == Step::Stop)
            return false;
        if (step == Step::Done)
            break;
    }
    return true;
}

void LandmarkReader::refuseRepeat(bool alreadyGiven, const char* keyword) const
{
    if (alreadyGiven)
        throw ElmkException(std::string("Error in file,\n") + keyword + " given more than once\nfor same specimen");
}

LandmarkReader::Step LandmarkReader::newSpecimen(int dims)
{
    if (dims == 2)
        ProcessPendingEvents();
    ++h_;
    // h_ has already counted this second LM line; the rest of the file is not read.
    if (!list_ && h_ > 1)
        return Step::Done; // a reference is the first specimen of its file
    const std::int32_t n = ParseCount(first_);
    if (n == -1)
        return missingCount();
    // Any negative count other than -1 raises a range error.
    if (n < 0)
        throw RangeError();
    if (checkCounts_) {
        // The new specimen has no ID yet: the messages show "ID=" alone.
        const std::string h = std::to_string(h_);
        // Once g_ is set, every later specimen must have g_ landmarks, so with checkCounts a
        // specimen with no landmarks is refused, and so is a first one with fewer than 3.
        if (g_ != 0 && n != g_) {
            // Only the two mismatch errors set this flag; ReadLandmarkFile then discards the list,
            // whereas other errors leave it holding the specimens read so far.
            listDestroyed_ = true;
            if (dims == 2)
                throw ElmkException("Error in specimen " + h + ", number of landmarks (" + std::to_string(n) +
                                    ")\nnot the same as for previous specimen (" + std::to_string(g_) + ")");
            throw ElmkException("Error in specimen " + h +
                                " (ID=),\nnumber of landmarks not\nthe same as for previous specimen");
        }
        if (g_ != 0 && dims != gDims_) {
            // Not in the original checks: a data set mixing 2D and 3D
            // configurations cannot be analysed.
            listDestroyed_ = true;
            throw ElmkException("Error in specimen " + h + ", number of dimensions (" + std::to_string(dims) +
                                ")\nnot the same as for previous specimen (" + std::to_string(gDims_) + ")");
        }
        if (g_ == 0 && n < 3) {
            if (dims == 2)
                throw ElmkException("Error in specimen " + h + " (ID=),\ntoo few landmarks (" + std::to_string(n) + ")");
            throw ElmkException("Error in specimen " + h + " (ID=),\ntoo few landmarks");
        }
    }
    // Two bytes per coordinate ("0 0\n" for a 2D landmark), checked before the specimen array is
    // allocated.
    requireRoom(n, 2LL * dims);
    auto created = std::make_unique<TSpecimen>(n, dims);
    if (list_) {
        // The default ID is the index in the list before the add, so the third specimen of a fresh
        // list is "2" until an ID line replaces it.
        created->setID(std::to_string(list_->Count()));
        specimen_ = &list_->Add(std::move(created));
    } else {
        created->setID("Ref");
        single_ = std::move(created);
        specimen_ = single_.get();
    }
    // g_ and gDims_ change only here, so a specimen without landmarks leaves the previous counts
    // in force.
    if (n > 0) {
        if (dims == 2)
            ReadFile(file_, *specimen_->xy());
        else
            ReadFile(file_, *specimen_->xyz());
        specimen_->Centroids();
        specimen_->MinMax();
        g_ = n;
        gDims_ = dims;
    }
    return Step::Next;
}

LandmarkReader::Step LandmarkReader::curves()
{
    // A non-null curve set means CURVES was already given for this specimen.
    if (specimen_->Curves())
        throw ElmkException("Error in file,\nCURVES given more than once\nfor same specimen");
    const std::int32_t c = ParseCount(first_);
    if (c == -1)
        return missingCount();
    for (std::int32_t k = 0; k < c; ++k) {
        // The return value is ignored because a line without "=" leaves keyword_ empty, which
        // fails the POINTS test below.
        readKeyword();
        if (keyword_ != "POINTS")
            throw ElmkException("Error in file,\nPOINTS= not found");
        const std::int32_t p = ParseCount(first_);
        if (p == -1)
            return missingCount();
        if (p < 0)
            throw RangeError();
        // Four bytes per curve point ("0 0\n"); a count that is 0 or negative creates no curves.
        requireRoom(p, 4);
        ReadFile(file_, specimen_->CreateCurve(p));
    }
    return Step::Next;
}

LandmarkReader::Step LandmarkReader::outlines()
{
    if (specimen_->OutlineList())
        throw ElmkException("Error in file,\nOUTLINES given more than once\nfor same specimen");
    const std::int32_t k = ParseCount(first_);
    if (k == -1)
        return missingCount();
    // The list is attached before any outline group is read, so a second OUTLINES for the same
    // specimen raises even when this one was incomplete.
    specimen_->setOutlineList(std::make_unique<TOutlineList>());
    TOutlineList& list = *specimen_->OutlineList();
    for (std::int32_t g = 0; g < k; ++g) {
        readKeyword();
        Step step;
        if (keyword_ == "POINTS")
            step = outlinePoints(list, TOutlineKind::OutlineXY);
        else if (keyword_ == "RADIIXY")
            step = outlinePoints(list, TOutlineKind::OutlineRadiiXY);
        else if (keyword_ == "RADII")
            step = outlineRadii(list);
        else if (keyword_ == "CHAIN")
            step = outlineChain(list);
        else
            throw ElmkException("Error in file,\nPOINTS= or CHAIN= or RADII= not found\n(outline "
                                + std::to_string(g + 1) + " of OUTLINES=" + std::to_string(k) + ")");
        // A Stop from any group ends the whole reading; no group returns Done.
        if (step != Step::Next)
            return step;
    }
    return Step::Next;
}

LandmarkReader::Step LandmarkReader::outlinePoints(TOutlineList& list, TOutlineKind kind)
{
    const std::int32_t p = ParseCount(first_);
    if (p == -1)
        return missingCount();
    if (p < 0)
        throw RangeError();
    requireRoom(p, 4);
    // The outline is made with room for p points and filled from index 1; setN fixes its size only
    // after every point was read.
    TOutline& o = list.Add(std::make_unique<TOutline>(static_cast<std::uint32_t>(p), 0, 0, kind, 0.0, 0.0));
    const auto n = static_cast<std::uint32_t>(p);
    if (kind == TOutlineKind::OutlineXY) {
        std::unique_ptr<TStringList> items;
        for (std::uint32_t i = 1; i <= n; ++i) {
            // Taken before the read, so that a short line at the end of the file gets its own
            // message.
            const bool atEnd = file_.Eof();
            const std::string_view line = file_.ReadLine();
            // A line with "=" means the group ended early: with POINTS=5, a keyword on the third
            // line reports 2 points.
            if (isKeywordLine(line))
                throw groupEndsEarly("POINTS", p, p, "outline points", i - 1);
            SplitItems(line, ' ', items);
            if (items->size() < 2)
                throw ElmkException("Error in file,\noutline point " + std::to_string(i) + " of POINTS="
                                    + std::to_string(p)
                                    + (atEnd ? " missing at the end of the file" : " needs x and y"));
            // Each value is rounded to an integer, so "10.6" is stored as 11.
            o.putPij(i, 1, roundedItem((*items)[0]));
            o.putPij(i, 2, roundedItem((*items)[1]));
        }
    } else {
        for (std::uint32_t i = 1; i <= n; ++i) {
            const std::string_view line = file_.ReadLine();
            if (isKeywordLine(line))
                throw groupEndsEarly("RADIIXY", p, p, "radius end points", i - 1);
            o.putRij(i, 1, roundedItem(GetItem(line, 1, &file_)));
            o.putRij(i, 2, roundedItem(GetItem(line, 2, &file_)));
        }
    }
    o.setN(n);
    return Step::Next;
}

LandmarkReader::Step LandmarkReader::outlineRadii(TOutlineList& list)
{
    const std::int32_t r = ParseCount(first_);
    if (r == -1)
        return missingCount();
    const std::string_view params = Trim(file_.ReadLine());
    if (CountItems(params) != 4) {
        stopReason_ = "Error in file,\nRADII parameter line must hold four items: x1 y1 xBar yBar (specimen " +
                      std::to_string(h_) + ")";
        return Step::Stop;
    }
    // x1 and y1 are read as counts, while the centre values xBar and yBar are real numbers.
    const std::int32_t x1 = ParseCount(GetItem(params, 1));
    const std::int32_t y1 = ParseCount(GetItem(params, 2));
    const double xBar = StrToFloat(GetItem(params, 3));
    const double yBar = StrToFloat(GetItem(params, 4));
    // RADII=-12 reads 12 radii and marks the outline clockwise.
    const long long count = std::llabs(static_cast<long long>(r)); // the sign marks a clockwise outline
    requireRoom(count, 2);
    TOutline& o = list.Add(std::make_unique<TOutline>(static_cast<std::uint32_t>(count), x1, y1,
                                                      TOutlineKind::OutlineRadii, xBar, yBar));
    o.setClockwise(r < 0);
    std::uint32_t i = 0;
    // Radii may be spread over any number of lines, any number per line; the loop also ends at the
    // end of the file, and setN below still uses the announced count.
    while (i < count && !file_.Eof()) {
        if (file_.SeekEoln())
            file_.ReadLine();
        const std::string_view line = Trim(file_.ReadLine());
        if (isKeywordLine(line))
            throw groupEndsEarly("RADII", r, count, "radii", i);
        const int items = CountItems(line);
        std::size_t pos = 0;
        for (int k = 0; k < items; ++k) {
            if (i == count)
                throw ElmkException("Error in file,\nmore radii on this line than the " + std::to_string(count)
                                    + " of RADII=" + std::to_string(r));
            // pos walks item by item, so each radius is cut between the blanks that separate it
            // from the next.
            while (line[pos] == ' ')
                ++pos;
            const std::size_t end = std::min(line.find(' ', pos), line.size());
            o.putri(++i, StrToFloat(line.substr(pos, end - pos)));
            pos = end;
        }
    }
    o.setN(static_cast<std::uint32_t>(count));
    return Step::Next;
}

LandmarkReader::Step LandmarkReader::outlineChain(TOutlineList& list)
{
    const std::int32_t c = ParseCount(first_);
    if (c == -1)
        return missingCount();
    if (c < 0)
        throw RangeError();
    // The start point in free format, then the rest of its line is skipped.
    std::int32_t start[2] = {0, 0};
    for (std::int32_t& v : start) {
        const std::string_view word = file_.ReadWord();
        if (!word.empty())
            v = StrToInt(word);
    }
    file_.ReadLine();
    TOutline& o = list.Add(std::make_unique<TOutline>(static_cast<std::uint32_t>(c), start[0], start[1],
                                                      TOutlineKind::OutlineChain, 0.0, 0.0));
    std::uint32_t i = 0;
    std::int64_t codeLine = 0;     // the line of the last code
    std::uint32_t codesOnLine = 0; // codes read on that line
    // Each digit from 0 to 7 is one code; any other character is skipped, so codes may be packed
    // or separated by blanks.
    while (i < static_cast<std::uint32_t>(c) && !file_.Eof()) {
        if (file_.SeekEoln())
            file_.ReadLine();
        const int ch = file_.ReadChar();
        // Digits of the keyword line itself, read before its "=", are taken off the count. For
        // example, after 4 codes, the line "LM3=10" first adds code 3, then meets "=", and the
        // message says 4.
        if (ch == '=')
            throw groupEndsEarly("CHAIN", c, c, "codes", i - (codeLine == file_.Line() ? codesOnLine : 0));
        if (ch >= '0' && ch <= '7') {
            o.Puti(++i, static_cast<std::uint8_t>(ch - '0'));
            // The per-line counter restarts at 1 on a new line and grows while codes stay on the
            // same line.
            codesOnLine = codeLine == file_.Line() ? codesOnLine + 1 : 1;
            codeLine = file_.Line();
        }
    }
    if (c > 0) // the rest of the last code's line; without codes the next line is not touched
        file_.ReadLine();
    o.setN(static_cast<std::uint32_t>(c));
    return Step::Next;
}

} // namespace

void ReadFile(TextFile& file, Txy& a) { readPoints<Tcoords, 2>(file, a.data(), a.n()); }

void ReadFile(TextFile& file, Txyz& a) { readPoints<Tcoords3, 3>(file, a.data(), a.n()); }

bool ReadLandmarkFile(TextFile& file, std::unique_ptr<TdataList>& list, bool checkCounts, std::string* stopReason)
{
    if (!list)
        list = std::make_unique<TdataList>();
    LandmarkReader reader(file, list.get(), checkCounts);
    bool ok;
    try {
        ok = reader.run();
    } catch (...) {
        // Only a landmark count or dimension mismatch discards the list when an error raises;
        // every error is rethrown.
        if (reader.listDestroyed())
            list.reset();
        throw;
    }
    if (!ok) {
        list.reset();
        if (stopReason)
            *stopReason = reader.stopReason();
    }
    return ok;
}

bool ReadLandmarkFile(TextFile& file, std::unique_ptr<TSpecimen>& specimen, bool checkCounts, std::string* stopReason)
{
    // Cleared first, so a failed or stopped reading leaves no specimen behind.
    specimen.reset();
    LandmarkReader reader(file, nullptr, checkCounts);
    const bool ok = reader.run();
    if (ok)
        specimen = std::move(reader.single());
    else if (stopReason)
        *stopReason = reader.stopReason();
    return ok;
}

} // namespace ovalis
