#include "base/SafeFile.h"

#include "ChildProcess.h"
#include "TestSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ovalis;
using ovalis::test::FileSizeLimit;
using ovalis::test::ReadBytes;
using ovalis::test::RunInChild;
using ovalis::test::ScratchDir;
using ovalis::test::WriteBytes;

namespace {

const std::string kOld = "the old content\r\n";
// More than the limits below, so that a write fails part-way.
const std::string kBig(1 << 20, 'x');
constexpr std::uint64_t kLimit = 64 * 1024;

std::string message(const std::string& path, int code)
{
    return "Cannot write file \"" + path + "\". " + std::strerror(code);
}

// Every way a save can fail ends the same: the old file as it was, no new
// file beside it, and the system's reason in the message.
TEST(SafeFile, AFailedSaveLeavesTheOldFileAndNothingElse)
{
    struct Case {
        const char* what;
        std::string target; // in the scratch folder
        std::function<void(const std::string&)> save;
        int code;
        bool needsUnprivileged; // root may write anywhere
    };
    const std::vector<Case> cases = {
        {"whole text over the file-size limit", "m.kmx",
         [](const std::string& p) {
             FileSizeLimit limit(kLimit);
             WriteFileReplacing(p, kBig);
         },
         EFBIG, false},
        {"pieces over the file-size limit", "m.kmx",
         [](const std::string& p) {
             FileSizeLimit limit(kLimit);
             ReplacingFile file(p);
             for (int i = 0; i < 64; ++i)
                 file.Write(std::string(4096, 'y'));
             file.Commit();
         },
         EFBIG, false},
        {"folder that does not exist", "no/such/m.kmx", [](const std::string& p) { WriteFileReplacing(p, "x"); },
         ENOENT, false},
        {"a folder in the target's place", "folder", [](const std::string& p) { WriteFileReplacing(p, "x"); },
         EISDIR, false},
        {"write-protected target", "m.kmx",
         [](const std::string& p) {
             ::chmod(p.c_str(), 0444);
             WriteFileReplacing(p, "x");
         },
         EACCES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsUnprivileged && ::geteuid() == 0)
            continue;
        ScratchDir dir;
        const std::string path = dir.file(c.target);
        if (c.code == EISDIR)
            ASSERT_EQ(0, ::mkdir(path.c_str(), 0755));
        else if (c.code != ENOENT)
            WriteBytes(path, kOld);
        const std::vector<std::string> before = dir.entries();
        // In a child, so that the limit cannot reach this program.
        const auto outcome = RunInChild([&] { c.save(path); });
        EXPECT_EQ(0, outcome.signal);
        EXPECT_EQ(1, outcome.exitStatus);
        EXPECT_EQ(message(path, c.code), outcome.error);
        if (c.code != EISDIR && c.code != ENOENT) {
            EXPECT_EQ(kOld, ReadBytes(path));
        }
        EXPECT_EQ(before, dir.entries());
    }
}

TEST(SafeFile, ContentWrittenInPiecesReplacesTheFileKeepingItsMode)
{
    ScratchDir dir;
    const std::string path = dir.file("m.kmx");
    WriteBytes(path, kOld);
    ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
    {
        ReplacingFile file(path);
        file.Write("first ");
        EXPECT_EQ(kOld, ReadBytes(path)); // nothing changes before the commit
        file.Write(kBig);
        file.Write("last");
        file.Commit();
    }
    EXPECT_EQ("first " + kBig + "last", ReadBytes(path));
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777u);
    EXPECT_EQ(std::vector<std::string>{"m.kmx"}, dir.entries());
}

TEST(SafeFile, AnAbandonedSaveLeavesTheOldFileAndNothingElse)
{
    ScratchDir dir;
    const std::string path = dir.file("m.kmx");
    WriteBytes(path, kOld);
    {
        ReplacingFile file(path);
        file.Write(kBig); // an error while formatting stops the save here
    }
    EXPECT_EQ(kOld, ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"m.kmx"}, dir.entries());
}

// A program killed half-way through a save has no chance to clean up: the
// new content must not have a name yet.
TEST(SafeFile, AKilledProgramLeavesNoNewFile)
{
    ScratchDir dir;
    const int probe = ::open(dir.file("").c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the file system of " << dir.file("") << " has no unnamed files";
    ::close(probe);
    const std::string path = dir.file("m.kmx");
    WriteBytes(path, kOld);
    const auto outcome = RunInChild([&] {
        ReplacingFile file(path);
        file.Write(kBig);
        ::kill(::getpid(), SIGKILL);
    });
    EXPECT_EQ(SIGKILL, outcome.signal);
    EXPECT_EQ(kOld, ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"m.kmx"}, dir.entries());
}

// A drop folder: files may be written into it, its list not read.
TEST(SafeFile, AFolderThatCannotBeReadStillTakesTheSave)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    ScratchDir dir;
    const std::string folder = dir.file("drop");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    WriteBytes(folder + "/m.kmx", kOld);
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0300));
    EXPECT_NO_THROW(WriteFileReplacing(folder + "/m.kmx", "new"));
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0700));
    EXPECT_EQ("new", ReadBytes(folder + "/m.kmx"));
}

TEST(SafeFile, ANameWithoutFolderIsInTheWorkingFolder)
{
    ScratchDir dir;
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.file(""));
    WriteBytes("plain.txt", kOld);
    WriteFileReplacing("plain.txt", "new");
    std::filesystem::current_path(here);
    EXPECT_EQ("new", ReadBytes(dir.file("plain.txt")));
    EXPECT_EQ(std::vector<std::string>{"plain.txt"}, dir.entries());
}

} // namespace
