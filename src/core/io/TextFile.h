// The open text file of the readers: a buffered file or an in-memory text,
// read line by line or character by character. Lines end with LF, CR LF or a
// lone CR; a line returned stays valid until the next read.
//
// Outside input is checked as it arrives: a byte 0 stops the reading at once
// (the file is not text), and a source that is not a regular file (a pipe, a
// device) stops with an error once it has given more than a limit, so no
// input makes a reader run or grow without end. The window of the file in
// memory grows only to hold one line, never beyond what the file holds. A
// UTF-8 byte order mark at the start is skipped.
#pragma once

#include "base/Errors.h"
#include "base/InputText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace ovalis {

// Codes 0 to 32 (blank, tab, line ends, other control characters).
constexpr bool IsWhiteSpace(char c) noexcept { return static_cast<unsigned char>(c) <= 32; }

class TextFile {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << 16;

    // Reads the named file; raises FileError when it cannot be opened.
    explicit TextFile(const std::string& path, std::uint64_t streamLimit = kStreamLimit);
    // Reads a copy of text (tests, fuzzing) as a file that gives at most
    // chunk bytes per read.
    static TextFile FromText(std::string_view text, std::string name = "<memory>", std::size_t chunk = kChunk);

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

    // The 1-based line on which the last ReadLine, ReadChar or ReadWord
    // began; 0 before the first.
    std::int64_t Line() const noexcept { return lastLine_; }
    // This file and that line, for a message about what was read last.
    ErrorPlace Place() const { return ErrorPlace{name_, lastLine_, 0, {}}; }

    // Bytes not read yet; for a source of unknown size (a pipe) the most it
    // may still give. A count that needs more bytes than this cannot be
    // satisfied by the rest of the file.
    std::uint64_t Remaining() const noexcept { return size_ - consumed_ - pos_; }

private:
    struct Free {
        void operator()(char* p) const noexcept { std::free(p); }
    };

    TextFile() = default;
    // Makes at least `need` characters after pos_ available when the file
    // has them; returns how many are available.
    std::size_t available(std::size_t need);
    void fill();
    void grow(std::size_t want);
    std::size_t readSource(char* into, std::size_t max);
    [[noreturn]] void notText(std::size_t at) const;
    // Counts the line ends among the consumed characters [from, to).
    void consumed(std::size_t from, std::size_t to) noexcept;
    void beginRead() noexcept { lastLine_ = lineEnds_ + 1; }

    std::string name_;
    std::FILE* file_ = nullptr;
    std::string text_;          // the source of FromText
    std::size_t textPos_ = 0;
    std::unique_ptr<char, Free> buffer_; // the window of the source in memory
    std::size_t capacity_ = 0;
    std::size_t chunk_ = kChunk;
    std::size_t pos_ = 0;        // next character, relative to the window
    std::size_t end_ = 0;        // characters in the window
    std::uint64_t consumed_ = 0; // characters dropped from the window before it
    std::uint64_t size_ = 0;     // size of the whole source (its limit for a stream)
    bool regular_ = true;        // a regular file or a text: no limit
    bool exhausted_ = true;      // nothing more to read from the source
    std::int64_t lineEnds_ = 0;  // line ends before pos_
    bool afterCR_ = false;       // the character before pos_ is a CR
    bool atStart_ = true;        // the first bytes, which may be a byte order mark
    std::int64_t lastLine_ = 0;
};

} // namespace ovalis
