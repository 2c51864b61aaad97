// The open text file of the readers: a buffered file or an in-memory text,
// read line by line or character by character. Lines end with LF, CR LF or a
// lone CR; a line returned stays valid until the next read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace ovalis {

// Codes 0 to 32 (blank, tab, line ends, other control characters).
constexpr bool IsWhiteSpace(char c) noexcept { return static_cast<unsigned char>(c) <= 32; }

class TextFile {
public:
    // Reads the named file; raises FileError when it cannot be opened.
    explicit TextFile(const std::string& path);
    // Reads a copy of text (tests, fuzzing).
    static TextFile FromText(std::string_view text, std::string name = "<memory>");

    ~TextFile();
    TextFile(TextFile&& other) noexcept;
    TextFile& operator=(TextFile&&) = delete;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    const std::string& Name() const noexcept { return name_; }

    // True when no character is left.
    bool Eof();
    // The rest of the current line; moves to the start of the next one. At
    // the end of the file: an empty line.
    std::string_view ReadLine();
    // Skips white space and line ends; true at the end of the file.
    bool SeekEof();
    // Skips blanks and tabs; true at a line end or at the end of the file.
    bool SeekEoln();
    // The next character (line ends included), or -1 at the end of the file.
    int ReadChar();
    // Free-format item: skips white space and line ends, then returns the
    // characters up to the next white space (empty at the end of the file).
    std::string_view ReadWord();

    // Bytes not read yet; a source of unknown size (a pipe) counts as
    // unlimited until its end is reached. A count that needs more bytes than
    // this cannot be satisfied by the rest of the file.
    std::uint64_t Remaining() const noexcept { return size_ - consumed_ - pos_; }

private:
    TextFile() = default;
    // Makes at least `need` characters after pos_ available when the file
    // has them; returns how many are available.
    std::size_t available(std::size_t need);
    void fill();

    std::string name_;
    std::FILE* file_ = nullptr;
    std::string buffer_;       // the text, or the window of the file in memory
    const char* data_ = nullptr;
    std::size_t pos_ = 0;      // next character, relative to data_
    std::size_t end_ = 0;      // characters available in data_
    std::uint64_t consumed_ = 0; // characters dropped from the window before data_
    std::uint64_t size_ = 0;   // size of the whole source
    bool exhausted_ = true;    // nothing more to read from the source
};

} // namespace ovalis
