#include "io/TextFile.h"

#include "base/Errors.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace ovalis {

namespace {

constexpr std::size_t kChunk = 1 << 16;

} // namespace

TextFile::TextFile(const std::string& path) : name_(path)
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
    const bool known = statted && S_ISREG(st.st_mode);
    size_ = known ? static_cast<std::uint64_t>(st.st_size) : std::numeric_limits<std::uint64_t>::max();
    exhausted_ = false;
    data_ = buffer_.data();
}

TextFile TextFile::FromText(std::string_view text, std::string name)
{
    TextFile f;
    f.name_ = std::move(name);
    f.buffer_.assign(text);
    f.data_ = f.buffer_.data();
    f.end_ = text.size();
    f.size_ = text.size();
    f.exhausted_ = true;
    return f;
}

TextFile::~TextFile()
{
    if (file_)
        std::fclose(file_);
}

TextFile::TextFile(TextFile&& o) noexcept
    : name_(std::move(o.name_)), file_(o.file_), buffer_(std::move(o.buffer_)), data_(o.data_), pos_(o.pos_),
      end_(o.end_), consumed_(o.consumed_), size_(o.size_), exhausted_(o.exhausted_)
{
    data_ = buffer_.data();
    o.file_ = nullptr;
    o.data_ = nullptr;
    o.pos_ = o.end_ = 0;
    o.exhausted_ = true;
}

void TextFile::fill()
{
    if (exhausted_)
        return;
    // Drop what has been read, keep the unread tail at the front.
    consumed_ += pos_;
    end_ -= pos_;
    if (end_ > 0 && pos_ > 0)
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_);
    pos_ = 0;
    if (buffer_.size() < end_ + kChunk)
        buffer_.resize(end_ + kChunk); // a line longer than the window widens it
    const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    if (got == 0) {
        if (std::ferror(file_))
            throw FileError("Cannot read file \"" + name_ + "\". " + std::strerror(errno));
        exhausted_ = true;
        size_ = consumed_ + end_;
    }
    end_ += got;
    if (consumed_ + end_ > size_)
        size_ = consumed_ + end_; // the file grew while it was read
    data_ = buffer_.data();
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
    std::size_t scan = pos_; // first character not yet known to be part of the line
    std::size_t stop;
    for (;;) {
        const char* from = data_ + scan;
        const std::size_t len = end_ - scan;
        const char* lf = len ? static_cast<const char*>(std::memchr(from, '\n', len)) : nullptr;
        const std::size_t span = lf ? static_cast<std::size_t>(lf - from) : len;
        const char* cr = span ? static_cast<const char*>(std::memchr(from, '\r', span)) : nullptr;
        if (cr) {
            stop = static_cast<std::size_t>(cr - data_);
            break;
        }
        if (lf) {
            stop = static_cast<std::size_t>(lf - data_);
            break;
        }
        if (exhausted_) {
            stop = end_;
            break;
        }
        const std::size_t rel = end_ - pos_;
        fill();
        scan = pos_ + rel;
    }
    if (stop < end_ && data_[stop] == '\r' && stop + 1 == end_ && !exhausted_) {
        // A CR at the end of the window: look at the next character.
        const std::size_t rel = stop - pos_;
        fill();
        stop = pos_ + rel;
    }
    std::size_t next = stop;
    if (next < end_) {
        if (data_[next] == '\r' && next + 1 < end_ && data_[next + 1] == '\n')
            next += 2;
        else
            next += 1;
    }
    const std::string_view line(data_ + pos_, stop - pos_);
    pos_ = next;
    return line;
}

bool TextFile::SeekEof()
{
    for (;;) {
        while (pos_ < end_ && IsWhiteSpace(data_[pos_]))
            ++pos_;
        if (pos_ < end_)
            return false;
        if (available(1) == 0)
            return true;
    }
}

bool TextFile::SeekEoln()
{
    for (;;) {
        while (pos_ < end_ && (data_[pos_] == ' ' || data_[pos_] == '\t'))
            ++pos_;
        if (pos_ < end_)
            return data_[pos_] == '\n' || data_[pos_] == '\r';
        if (available(1) == 0)
            return true;
    }
}

int TextFile::ReadChar()
{
    if (available(1) == 0)
        return -1;
    return static_cast<unsigned char>(data_[pos_++]);
}

std::string_view TextFile::ReadWord()
{
    if (SeekEof())
        return {};
    std::size_t scan = pos_;
    for (;;) {
        while (scan < end_ && !IsWhiteSpace(data_[scan]))
            ++scan;
        if (scan < end_ || exhausted_)
            break;
        const std::size_t rel = scan - pos_;
        fill();
        scan = pos_ + rel;
    }
    const std::string_view word(data_ + pos_, scan - pos_);
    pos_ = scan;
    return word;
}

} // namespace ovalis
