#include "base/Errors.h"
#include "io/TextFile.h"

#include "TestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ovalis;
using ovalis::test::ScratchDir;

namespace {

// Reads text to the end in the way the readers do, noting the line of each
// line, word and character read.
std::vector<std::int64_t> linesOfReads(TextFile& f)
{
    std::vector<std::int64_t> lines;
    for (int step = 0; !f.SeekEof(); ++step) {
        switch (step % 3) {
        case 0: f.ReadLine(); break;
        case 1: f.ReadWord(); break;
        default: f.ReadChar(); break;
        }
        lines.push_back(f.Line());
    }
    return lines;
}

// The line of what was read last, whatever the line ends and wherever the
// window of the file is refilled.
TEST(TextFile, LineOfTheLastRead)
{
    EXPECT_EQ(0, TextFile::FromText("LM=3\n").Line()) << "nothing read yet";
    struct Case {
        std::string text;
        std::vector<std::int64_t> lines;
    };
    const Case cases[] = {
        {"a\nb\nc\n", {1, 2, 3}},
        {"a\r\n\r\nb c\r\n\r\n\r\nd", {1, 3, 3, 6}},
        {"a\rb\r\rc\n", {1, 2, 4}},
        {"\n\n  x y\nz\r\n", {3, 4}},
        {"x\n" + std::string(300, 'y') + "\r\n\r\n" + std::string(70, 'z') + "\n" + "w", {1, 2, 4, 4, 5}},
    };
    for (const Case& c : cases) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                        TextFile::kChunk}) {
            SCOPED_TRACE(c.text.substr(0, 20) + " chunk " + std::to_string(chunk));
            TextFile f = TextFile::FromText(c.text, "t", chunk);
            EXPECT_EQ(c.lines, linesOfReads(f));
        }
    }
}

// A UTF-8 byte order mark at the start is no part of the text, however
// the source comes in; anywhere else it is.
TEST(TextFile, AByteOrderMarkAtTheStartIsSkipped)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        std::string firstLine;
        bool eof; // nothing but the mark
    };
    const Case cases[] = {
        {bom + "LM=3\n0 0\n", "LM=3", false},
        {bom + "\r\n", "", false},
        {bom, "", true},
        {"\xEF\xBB"
         "x\n",
         "\xEF\xBB"
         "x",
         false},
        {"LM=3 " + bom + "\n", "LM=3 " + bom, false},
        {bom + bom + "x", bom + "x", false},
    };
    for (const Case& c : cases)
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, TextFile::kChunk}) {
            SCOPED_TRACE(std::to_string(chunk) + ": " + c.text);
            TextFile f = TextFile::FromText(c.text, "t", chunk);
            EXPECT_EQ(c.eof, f.Eof());
            EXPECT_EQ(c.firstLine, std::string(f.ReadLine()));
            EXPECT_EQ(1, f.Line());
        }
    ScratchDir dir;
    test::WriteBytes(dir.file("bom.lmk"), bom + "LM=3\n");
    TextFile f(dir.file("bom.lmk"));
    EXPECT_EQ("LM=3", f.ReadLine());
    EXPECT_EQ(0u, f.Remaining());
}

// A byte 0 stops the reading as soon as the window reaches it, naming the
// line it is on.
TEST(TextFile, AByteZeroIsNoText)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::int64_t line;
    };
    const Case cases[] = {
        {"\0"s, 1},
        {"LM=3\r\n1 2\r\n3\0 4\r\n"s, 3},
        {"a\rb\n\n\0"s, 4},
        {std::string(100000, '\n') + "x\0"s, 100001},
    };
    for (const Case& c : cases) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, TextFile::kChunk}) {
            SCOPED_TRACE(std::to_string(c.line) + " chunk " + std::to_string(chunk));
            TextFile f = TextFile::FromText(c.text, "data.lmk", chunk);
            EXPECT_THROW_MSG(while (!f.Eof()) f.ReadLine(), FileError,
                             "data.lmk is not a text file (byte 0 at line " + std::to_string(c.line) + ")");
        }
    }
    EXPECT_THROW_MSG(TextFile("/dev/zero").ReadLine(), FileError,
                     "/dev/zero is not a text file (byte 0 at line 1)");
}

// A pipe that never ends stops with an error at its limit, and a count
// beyond the limit cannot be satisfied by it.
TEST(TextFile, APipeStopsAtItsLimit)
{
    ScratchDir dir;
    // The writer's writes fail, rather than end the test, once the reader is gone.
    struct IgnorePipeSignal {
        void (*before)(int) = std::signal(SIGPIPE, SIG_IGN);
        ~IgnorePipeSignal() { std::signal(SIGPIPE, before); }
    } ignore;
    const std::string fifo = dir.file("endless.lmk");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::thread writer([&fifo] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const std::string lines = "1 2\n3 4\n";
        while (::write(fd, lines.data(), lines.size()) > 0) {
        }
        ::close(fd);
    });
    {
        constexpr std::uint64_t kLimit = 1 << 20;
        TextFile f(fifo, kLimit);
        EXPECT_EQ(kLimit, f.Remaining());
        std::uint64_t lines = 0;
        EXPECT_THROW_MSG(
            for (;;) {
                f.ReadLine();
                ++lines;
            },
            FileError, "Cannot read file \"" + fifo + "\". It is not a regular file and gave more than 1 MB");
        EXPECT_LE(lines, kLimit / 4);
        EXPECT_GT(lines, kLimit / 4 - TextFile::kChunk);
    }
    writer.join();
}

} // namespace
