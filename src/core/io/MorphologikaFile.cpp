// Morphologika files: sections led by [individuals], [landmarks],
// [dimensions], [names], [rawpoints], [groups], [labels] and
// [labelvalues]; lines beginning with ' are comments. Other sections
// (wireframes, polygons) are passed over.
#include "base/InputText.h"
#include "base/Paths.h"
#include "io/DataForms.h"
#include "io/LineRoutines.h"

#include <charconv>
#include <cmath>

namespace ovalis {

namespace {

// Reads the file in one pass: run takes each section name that nextLine leaves in pending_, hands
// it to count, words or rawpoints, each of which reads lines up to the next section name, then
// checks the sections against each other and builds the specimens. The counts start at -1 so that
// a section never read can be told from one that held 0.
class MorphologikaReader {
public:
    explicit MorphologikaReader(TextFile& file) : file_(file) {}
    FormContent run();

private:
    // The next line that is neither empty nor a comment; false at the end
    // of the file or of the section (the next section's name is then kept).
    bool nextLine(std::string_view& line);
    ElmkException error(const std::string& message) const { return ErrorAtLine(file_, file_.Line(), message); }
    std::int64_t count(const char* section);
    void rawpoints();
    std::vector<std::string> words(const char* section);

    TextFile& file_;
    std::string pending_; // a section name met while reading the one before
    std::int64_t individuals_ = -1, landmarks_ = -1, dims_ = -1;
    std::int64_t rawLine_ = 0;
    std::vector<std::string> names_, groups_, labels_, labelValues_;
    std::vector<double> values_;
};

// A section name is kept in lower case in pending_ and ends the call with false. While pending_ is
// not empty every call returns false at once, so a section reader stops at the next name and run
// must clear pending_ before reading on.
bool MorphologikaReader::nextLine(std::string_view& line)
{
    while (pending_.empty() && !file_.SeekEof()) {
        line = Trim(file_.ReadLine());
        if (line.empty() || line[0] == '\'')
            continue;
        if (line[0] == '[') {
            pending_ = LowerCase(line);
            return false;
        }
        return true;
    }
    return false;
}

// The section must hold exactly one line, and that line must be a whole non-negative integer. For
// example, "12x" fails because the parse stops short of the end, and a second line raises an
// error.
std::int64_t MorphologikaReader::count(const char* section)
{
    std::string_view line;
    if (!nextLine(line))
        throw error(std::string("[") + section + "] without its count");
    std::int64_t v = 0;
    const auto r = std::from_chars(line.data(), line.data() + line.size(), v);
    if (r.ec != std::errc() || r.ptr != line.data() + line.size() || v < 0)
        throw error(std::string("[") + section + "]: '" + Excerpt(line) + "' is not a count");
    std::string_view more;
    if (nextLine(more))
        throw error(std::string("[") + section + "] holds more than its count");
    return v;
}

// Every blank-separated item of every line of the section, in order, in one list. A repeated
// section replaces the earlier list instead of adding to it.
std::vector<std::string> MorphologikaReader::words(const char* section)
{
    std::vector<std::string> out;
    std::string_view line;
    LineItems items;
    while (nextLine(line)) {
        items.Split(line);
        for (std::size_t k = 0; k < items.size(); ++k)
            out.emplace_back(items[k]);
    }
    (void)section;
    return out;
}

void MorphologikaReader::rawpoints()
{
    rawLine_ = file_.Line();
    if (individuals_ < 0 || landmarks_ < 0 || dims_ < 0)
        throw error("[rawpoints] before [individuals], [landmarks] and [dimensions]");
    if (dims_ != 2 && dims_ != 3)
        throw error("[dimensions] must be 2 or 3, not " + std::to_string(dims_));
    // Individuals without landmarks would take memory that no part of the
    // file stands for.
    if (landmarks_ == 0)
        throw error("[landmarks] must be at least 1");
    // Every number takes two bytes at least: a count that the rest of the
    // file cannot hold is refused before anything is allocated for it.
    constexpr std::int64_t kMostCount = std::int64_t{1} << 30;
    // Each count is capped at 2^30 before multiplying, so the product is at most 3 x 2^60 and
    // stays inside int64. With 10 individuals of 5 landmarks in 3D, 150 values are wanted: 298
    // remaining bytes pass (298/2+1 = 150), while 297 fail (149).
    const bool tooMany = individuals_ > kMostCount || landmarks_ > kMostCount;
    const std::int64_t wanted = tooMany ? 0 : individuals_ * landmarks_ * dims_;
    if (tooMany || static_cast<std::uint64_t>(wanted) > file_.Remaining() / 2 + 1)
        throw error(std::to_string(individuals_) + " individuals of " + std::to_string(landmarks_) +
                    " landmarks: more than the rest of the file holds");
    // Reserving the whole need at once happens only after the bound above has tied it to the size
    // of the rest of the file.
    values_.reserve(static_cast<std::size_t>(wanted));
    std::string_view line;
    LineItems items;
    while (nextLine(line)) {
        items.Split(line);
        for (std::size_t k = 0; k < items.size(); ++k) {
            // The count is checked before each value is stored, so a surplus number is refused at
            // its own line instead of after the section ends.
            if (static_cast<std::int64_t>(values_.size()) == wanted)
                throw error("[rawpoints] holds more than " + std::to_string(individuals_) + " x " +
                            std::to_string(landmarks_) + " points");
            const std::string_view item = items[k];
            double v = 0.0;
            if (!ParseCoordinate(item, false, v))
                throw error("[rawpoints]: '" + Excerpt(item) + "' is not a number");
            values_.push_back(v);
        }
    }
    if (static_cast<std::int64_t>(values_.size()) != wanted)
        throw error("[rawpoints] ends after " + std::to_string(values_.size()) + " of " + std::to_string(wanted) +
                    " coordinates");
}

// The three counts must come before [rawpoints]. Names, groups and labels may come before or after
// it, since they are checked only after the loop.
FormContent MorphologikaReader::run()
{
    bool raw = false;
    for (;;) {
        std::string_view line;
        // At the start, or after a section ended at the end of the file, pending_ is empty. A line
        // found then comes before the first section name, while no line at all ends the loop.
        if (pending_.empty() && nextLine(line))
            throw error("'" + Excerpt(line) + "' lies outside any section");
        if (pending_.empty())
            break;
        const std::string section = std::move(pending_);
        // A moved-from string is not guaranteed to be empty, and nextLine reads only while
        // pending_ is empty.
        pending_.clear();
        const auto once = [&](bool given) {
            if (given)
                throw error(section + " given twice");
        };
        if (section == "[individuals]") {
            once(individuals_ >= 0);
            individuals_ = count("individuals");
        } else if (section == "[landmarks]") {
            once(landmarks_ >= 0);
            landmarks_ = count("landmarks");
        } else if (section == "[dimensions]") {
            once(dims_ >= 0);
            dims_ = count("dimensions");
        } else if (section == "[names]") {
            names_ = words("names");
        } else if (section == "[groups]") {
            groups_ = words("groups");
        } else if (section == "[labels]") {
            labels_ = words("labels");
        } else if (section == "[labelvalues]") {
            labelValues_ = words("labelvalues");
        } else if (section == "[rawpoints]") {
            once(raw);
            raw = true;
            rawpoints();
        } else {
            // Other sections, such as wireframes or polygons, are read to their end and dropped.
            std::string_view skipped;
            while (nextLine(skipped)) {
            }
        }
    }
    if (!raw)
        throw error("no [rawpoints] section");
    const auto n = static_cast<std::size_t>(individuals_);
    if (!names_.empty() && names_.size() != n)
        throw error("[names] holds " + std::to_string(names_.size()) + " names for " + std::to_string(n) +
                    " individuals");
    // Groups: pairs of a name and how many individuals, in order, follow.
    std::vector<std::string> groupOf;
    // With 5 individuals, "male 3 female 2" gives male three times, then female twice. "male 3
    // female 3" is refused because 3 exceeds 5 - 3. groupOf never grows beyond n, so the
    // subtraction cannot wrap.
    for (std::size_t k = 0; k + 1 < groups_.size(); k += 2) {
        std::size_t c = 0;
        const std::string& count = groups_[k + 1];
        const auto r = std::from_chars(count.data(), count.data() + count.size(), c);
        if (r.ec != std::errc() || r.ptr != count.data() + count.size() || c > n - groupOf.size())
            throw error("[groups]: '" + Excerpt(count) + "' is not a count of the individuals left");
        groupOf.insert(groupOf.end(), c, groups_[k]);
    }
    // An odd item count means a last name without a count, which the loop above passed over.
    if (groups_.size() % 2 != 0 || (!groups_.empty() && groupOf.size() != n))
        throw error("[groups] does not give every individual a group");
    // Label values run individual by individual, with labels_.size() values each, read as i *
    // labels + l.
    if (!labels_.empty() && labelValues_.size() != labels_.size() * n)
        throw error("[labelvalues] holds " + std::to_string(labelValues_.size()) + " values for " +
                    std::to_string(labels_.size()) + " labels of " + std::to_string(n) + " individuals");

    FormContent content;
    content.specimens = std::make_unique<TdataList>();
    content.identified = !names_.empty();
    // values_ holds the individuals one after another, p coordinates each.
    const auto p = static_cast<std::size_t>(landmarks_ * dims_);
    for (std::size_t i = 0; i < n; ++i) {
        auto s = MakeSpecimen(static_cast<std::int32_t>(landmarks_), static_cast<std::int32_t>(dims_),
                              values_.data() + i * p, names_.empty() ? std::string() : names_[i]);
        // For example, "group=male sex=m age=3": the group first, then each label, separated by
        // blanks.
        std::string variables = groupOf.empty() ? std::string() : "group=" + groupOf[i];
        for (std::size_t l = 0; l < labels_.size(); ++l)
            variables += (variables.empty() ? "" : " ") + labels_[l] + "=" + labelValues_[i * labels_.size() + l];
        s->setVariables(variables);
        content.specimens->Add(std::move(s));
    }
    return content;
}

} // namespace

FormContent ReadMorphologika(TextFile& file) { return MorphologikaReader(file).run(); }

} // namespace ovalis
