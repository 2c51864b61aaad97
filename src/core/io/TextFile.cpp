/*
 * Keeps a file, or an in-memory copy of a text, in one growable window and returns lines,
 * characters and words as views into it. fill drops the characters before pos_ into consumed_,
 * grows the window when less than a chunk of room is left, and reads through readSource. It checks
 * each new batch for a byte 0, the stream limit and a leading byte order mark. Each reader records
 * its starting line with beginRead and keeps lineEnds_ and afterCR_ current as it moves pos_.
 * Because fill can move the window, readers keep offsets from pos_ across a fill and rebuild their
 * pointers afterwards.
 */
#include "io/TextFile.h"

#include "base/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace ovalis {

namespace {

// Uses the largest unit that divides the count exactly: 3 << 30 gives "3 GB"; 1536 << 20 is not a
// whole number of GB and gives "1536 MB"; 1000 gives "1000 bytes".
std::string sizeText(std::uint64_t bytes)
{
    constexpr std::uint64_t kMB = std::uint64_t{1} << 20;
    if (bytes % (kMB << 10) == 0)
        return std::to_string(bytes / (kMB << 10)) + " GB";
    if (bytes % kMB == 0)
        return std::to_string(bytes / kMB) + " MB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

// A directory is refused. Any other source that is not a regular file, or that fstat cannot
// describe, is read as a stream whose size_ is streamLimit rather than a known length. exhausted_
// starts false so that the first read calls fill.
TextFile::TextFile(const std::string& path, std::uint64_t streamLimit) : name_(path)
{
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        throw FileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    struct stat st {};
    const bool statted = fstat(fileno(file_), &st) == 0;
    if (statted && S_ISDIR(st.st_mode)) {
        std::fclose(file_);
        file_ = nullptr;
        throw FileError("Cannot open file \"" + path + "\". " + std::strerror(EISDIR));
    }
    regular_ = statted && S_ISREG(st.st_mode);
    size_ = regular_ ? static_cast<std::uint64_t>(st.st_size) : streamLimit;
    exhausted_ = false;
}

TextFile TextFile::FromText(std::string_view text, std::string name, std::size_t chunk)
{
    TextFile f;
    f.name_ = std::move(name);
    f.text_.assign(text);
    f.size_ = text.size();
    f.chunk_ = std::max<std::size_t>(chunk, 1);
    f.exhausted_ = false;
    return f;
}

TextFile::~TextFile()
{
    if (file_)
        std::fclose(file_);
}

TextFile::TextFile(TextFile&& o) noexcept
    : name_(std::move(o.name_)), file_(o.file_), text_(std::move(o.text_)), textPos_(o.textPos_),
      buffer_(std::move(o.buffer_)), capacity_(o.capacity_), chunk_(o.chunk_), pos_(o.pos_), end_(o.end_),
      consumed_(o.consumed_), size_(o.size_), regular_(o.regular_), exhausted_(o.exhausted_),
      lineEnds_(o.lineEnds_), afterCR_(o.afterCR_), atStart_(o.atStart_), lastLine_(o.lastLine_)
{
    // The moved-from object has no file to close and reads as ended, because its window is empty
    // and exhausted_ stops fill.
    o.file_ = nullptr;
    o.capacity_ = o.pos_ = o.end_ = 0;
    o.exhausted_ = true;
}

std::size_t TextFile::readSource(char* into, std::size_t max)
{
    if (!file_) {
        // An in-memory source gives at most chunk_ bytes per call, so its reads come in pieces as
        // from a file; 0 means the text is used up.
        const std::size_t n = std::min({max, chunk_, text_.size() - textPos_});
        std::memcpy(into, text_.data() + textPos_, n);
        textPos_ += n;
        return n;
    }
    const std::size_t got = std::fread(into, 1, max, file_);
    if (got == 0 && std::ferror(file_))
        throw FileError("Cannot read file \"" + name_ + "\". " + std::strerror(errno));
    return got;
}

// Doubles the window, but never beyond what the rest of a regular file can
// fill: a line as long as the file costs the file's size once.
void TextFile::grow(std::size_t want)
{
    // Example: with a 1 MiB window over a 1.2 MiB file and nothing consumed, doubling asks for 2
    // MiB. rest is 1.2 MiB plus one 64 KiB chunk, so the window takes that size unless want is
    // larger.
    std::size_t capacity = std::max(want, capacity_ * 2);
    const std::uint64_t rest = size_ - consumed_ + chunk_;
    if (rest < capacity)
        capacity = std::max<std::size_t>(want, static_cast<std::size_t>(rest));
    // realloc keeps a large window in place, without a second copy of it.
    char* grown = static_cast<char*>(std::realloc(buffer_.get(), capacity));
    if (!grown)
        throw std::bad_alloc();
    // realloc has already reused or freed the old block, so the unique_ptr must let go of it
    // without freeing it; on failure the old block stays owned and intact.
    static_cast<void>(buffer_.release());
    buffer_.reset(grown);
    capacity_ = capacity;
}

void TextFile::fill()
{
    if (exhausted_)
        return;
    // Drop what has been read, keep the unread tail at the front.
    char* data = buffer_.get();
    consumed_ += pos_;
    end_ -= pos_;
    if (end_ > 0 && pos_ > 0)
        std::memmove(data, data + pos_, end_);
    pos_ = 0;
    if (capacity_ < end_ + chunk_) {
        grow(end_ + chunk_);
        data = buffer_.get();
    }
    std::size_t room = capacity_ - end_;
    if (!regular_) // one byte past the limit tells that it was passed
        room = static_cast<std::size_t>(std::min<std::uint64_t>(room, size_ + 1 - consumed_ - end_));
    const std::size_t got = readSource(data + end_, room);
    // At the end, size_ becomes the true total, so Remaining() is exact from then on. A source
    // shorter than three bytes ends the byte order mark check here.
    if (got == 0) {
        exhausted_ = true;
        atStart_ = false;
        size_ = consumed_ + end_;
        return;
    }
    if (const void* nul = std::memchr(data + end_, 0, got))
        notText(static_cast<std::size_t>(static_cast<const char*>(nul) - data));
    end_ += got;
    // A regular file may give more than fstat reported, and only a stream is refused for it.
    if (consumed_ + end_ > size_) {
        if (!regular_)
            throw FileError("Cannot read file \"" + name_ + "\". It is not a regular file and gave more than " +
                            sizeText(size_));
        size_ = consumed_ + end_; // the file grew while it was read
    }
    // Editors on some systems begin a text with a UTF-8 byte order mark: no
    // part of the text. Told apart before anything is read, when no reader
    // holds a position in the window yet.
    if (atStart_) {
        // Recurses until three bytes are in or the source ends. Each call reads at least one byte
        // or sets exhausted_, which also clears atStart_.
        if (end_ < 3)
            return fill();
        atStart_ = false;
        if (std::memcmp(buffer_.get(), "\xEF\xBB\xBF", 3) == 0)
            pos_ = 3;
    }
}

void TextFile::notText(std::size_t at) const
{
    // Counts from pos_, where lineEnds_ was last brought up to date, to the byte 0, which gives
    // the 1-based line of the byte 0 for the message.
    const std::string_view before(buffer_.get() + pos_, at - pos_);
    throw FileError(NotTextFileMessage(name_, lineEnds_ + CountLineEnds(before, afterCR_) + 1));
}

void TextFile::consumed(std::size_t from, std::size_t to) noexcept
{
    if (to == from)
        return;
    const char* data = buffer_.get();
    lineEnds_ += CountLineEnds(std::string_view(data + from, to - from), afterCR_);
    afterCR_ = data[to - 1] == '\r';
}

std::size_t TextFile::available(std::size_t need)
{
    while (end_ - pos_ < need && !exhausted_)
        fill();
    return end_ - pos_;
}

bool TextFile::Eof() { return available(1) == 0; }

std::string_view TextFile::ReadLine()
{
    beginRead();
    std::size_t scan = pos_; // first character not yet known to be part of the line
    std::size_t stop;
    for (;;) {
        const char* data = buffer_.get();
        const char* from = data + scan;
        const std::size_t len = end_ - scan;
        const char* lf = len ? static_cast<const char*>(std::memchr(from, '\n', len)) : nullptr;
        const std::size_t span = lf ? static_cast<std::size_t>(lf - from) : len;
        // LF is searched first and CR only before it, so two memchr passes find the earliest line
        // end of either kind.
        const char* cr = span ? static_cast<const char*>(std::memchr(from, '\r', span)) : nullptr;
        if (cr) {
            stop = static_cast<std::size_t>(cr - data);
            break;
        }
        if (lf) {
            stop = static_cast<std::size_t>(lf - data);
            break;
        }
        if (exhausted_) {
            stop = end_;
            break;
        }
        // fill moves the unread tail to offset 0, so the length already scanned is kept and the
        // scan resumes after it instead of starting over.
        const std::size_t rel = end_ - pos_;
        fill();
        scan = pos_ + rel;
    }
    // Without this step, a CR LF split by a read would count two line ends, and the next ReadLine
    // would return an extra empty line.
    if (stop < end_ && buffer_.get()[stop] == '\r' && stop + 1 == end_ && !exhausted_) {
        // A CR at the end of the window: look at the next character.
        const std::size_t rel = stop - pos_;
        fill();
        stop = pos_ + rel;
    }
    const char* data = buffer_.get();
    std::size_t next = stop;
    if (next < end_) {
        // Example: "ab\r\ncd" stops at 2 and moves pos_ to 4. "ab\rcd" moves pos_ to 3 and leaves
        // afterCR_ true.
        if (data[next] == '\r' && next + 1 < end_ && data[next + 1] == '\n')
            next += 2;
        else
            next += 1;
        ++lineEnds_;
        afterCR_ = data[next - 1] == '\r';
    } else if (stop > pos_) {
        afterCR_ = false;
    }
    const std::string_view line(data + pos_, stop - pos_);
    pos_ = next;
    return line;
}

bool TextFile::SeekEof()
{
    for (;;) {
        const char* data = buffer_.get();
        const std::size_t from = pos_;
        while (pos_ < end_ && IsWhiteSpace(data[pos_]))
            ++pos_;
        consumed(from, pos_);
        if (pos_ < end_)
            return false;
        if (available(1) == 0)
            return true;
    }
}

bool TextFile::SeekEoln()
{
    for (;;) {
        const char* data = buffer_.get();
        const std::size_t from = pos_;
        while (pos_ < end_ && (data[pos_] == ' ' || data[pos_] == '\t'))
            ++pos_;
        if (pos_ > from)
            afterCR_ = false;
        if (pos_ < end_)
            return data[pos_] == '\n' || data[pos_] == '\r';
        if (available(1) == 0)
            return true;
    }
}

int TextFile::ReadChar()
{
    // The check comes before beginRead, so a call at the end leaves Line() unchanged. The unsigned
    // cast keeps bytes 128 to 255 apart from -1.
    if (available(1) == 0)
        return -1;
    beginRead();
    consumed(pos_, pos_ + 1);
    return static_cast<unsigned char>(buffer_.get()[pos_++]);
}

std::string_view TextFile::ReadWord()
{
    // SeekEof first skips and counts the leading white space, so beginRead records the line on
    // which the word starts.
    if (SeekEof())
        return {};
    beginRead();
    std::size_t scan = pos_;
    for (;;) {
        const char* data = buffer_.get();
        while (scan < end_ && !IsWhiteSpace(data[scan]))
            ++scan;
        if (scan < end_ || exhausted_)
            break;
        const std::size_t rel = scan - pos_;
        fill();
        scan = pos_ + rel;
    }
    afterCR_ = false;
    const std::string_view word(buffer_.get() + pos_, scan - pos_);
    pos_ = scan;
    return word;
}

} // namespace ovalis
