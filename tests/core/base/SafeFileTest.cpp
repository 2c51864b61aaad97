#include "base/SafeFile.h"

#include "ChildProcess.h"
#include "FailingFileSystem.h"
#include "TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ovalis;
using ovalis::test::FileSizeLimit;
using ovalis::test::FolderSyncFails;
using ovalis::test::ReadBytes;
using ovalis::test::RunInChild;
using ovalis::test::ScratchDir;
using ovalis::test::WithoutUnnamedFiles;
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

// save run in a child process, on a file system with unnamed files or, as
// many network and removable ones, without.
test::ChildOutcome SaveInChild(bool unnamed, const std::function<void()>& save)
{
    return RunInChild([&] {
        std::optional<WithoutUnnamedFiles> named;
        if (!unnamed)
            named.emplace();
        save();
    });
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
    for (const bool unnamed : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", without unnamed files"));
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
        const auto outcome = SaveInChild(unnamed, [&] { c.save(path); });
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

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// A target that cannot be replaced is written where it is: a FIFO's reader
// gets the content, and the program's own standard output, however it is
// named, gets it where the shell sends it (appended, for >>).
TEST(SafeFile, TargetsThatAreNoRegularFileAreWrittenInPlace)
{
    ScratchDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
    ASSERT_EQ(0, ::symlink("fifo", dir.file("to-fifo").c_str()));
    for (const std::string& name : {fifo, dir.file("to-fifo")}) {
        SCOPED_TRACE(name);
        std::string got;
        std::thread reader([&] { got = ReadBytes(fifo); });
        WriteFileReplacing(name, "through the pipe");
        reader.join();
        EXPECT_EQ("through the pipe", got);
    }
    struct stat st {};
    ASSERT_EQ(0, ::lstat(fifo.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ((std::vector<std::string>{"fifo", "to-fifo"}), sorted(dir.entries()));

    const std::string report = dir.file("report.txt");
    ASSERT_EQ(0, ::symlink("/dev/stdout", dir.file("out").c_str()));
    for (const std::string& name : {std::string("-"), std::string("/dev/stdout"), std::string("/dev/fd/1"),
                                    std::string("/proc/self/fd/1"), dir.file("out")}) {
        SCOPED_TRACE(name);
        WriteBytes(report, kOld);
        const auto outcome = RunInChild([&] {
            const int fd = ::open(report.c_str(), O_WRONLY | O_APPEND);
            ::dup2(fd, STDOUT_FILENO);
            EXPECT_TRUE(WritesInPlace(name));
            ReplacingFile file(name);
            file.Write("new ");
            file.Write("lines");
            file.Commit();
        });
        EXPECT_EQ(0, outcome.exitStatus) << outcome.error;
        EXPECT_EQ(kOld + "new lines", ReadBytes(report));
    }
    EXPECT_EQ((std::vector<std::string>{"fifo", "out", "report.txt", "to-fifo"}), sorted(dir.entries()));

    // Standard output closed: the write fails as any other.
    const auto outcome = RunInChild([] {
        ::close(STDOUT_FILENO);
        ::open("/dev/null", O_RDONLY);
        WriteFileReplacing("-", "x");
    });
    EXPECT_EQ(message("-", EBADF), outcome.error);

    EXPECT_FALSE(WritesInPlace(report));
    EXPECT_FALSE(WritesInPlace(dir.file("missing")));
    EXPECT_FALSE(WritesInPlace(dir.file("")));
}

// A link whose target does not exist yet is written through: the file it
// names is created and the link stays a link.
TEST(SafeFile, ADanglingLinkIsWrittenThrough)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // name, where it points
        std::string created;                                    // in the scratch folder
        int code;
    };
    const Case cases[] = {
        {"beside it", {{"m.kmx", "new.kmx"}}, "new.kmx", 0},
        {"through a chain into a folder", {{"m.kmx", "second"}, {"second", "sub/third.kmx"}}, "sub/third.kmx", 0},
        {"absolute", {{"m.kmx", "ABS/abs.kmx"}}, "abs.kmx", 0},
        {"into a folder that does not exist", {{"m.kmx", "none/x.kmx"}}, "", ENOENT},
        {"round in a loop", {{"m.kmx", "other"}, {"other", "m.kmx"}}, "", ELOOP},
    };
    for (const bool unnamed : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", without unnamed files"));
            ScratchDir dir;
            ASSERT_EQ(0, ::mkdir(dir.file("sub").c_str(), 0755));
            for (const auto& [name, to] : c.links) {
                const std::string where = to.rfind("ABS/", 0) == 0 ? dir.file(to.substr(4)) : to;
                ASSERT_EQ(0, ::symlink(where.c_str(), dir.file(name).c_str()));
            }
            const std::vector<std::string> before = sorted(dir.entries());
            const std::string path = dir.file("m.kmx");
            const auto outcome = SaveInChild(unnamed, [&] { WriteFileReplacing(path, "new"); });
            if (c.code != 0) {
                EXPECT_EQ(message(path, c.code), outcome.error);
                EXPECT_EQ(before, sorted(dir.entries()));
                continue;
            }
            EXPECT_EQ(0, outcome.exitStatus) << outcome.error;
            EXPECT_EQ("new", ReadBytes(dir.file(c.created)));
            EXPECT_EQ("new", ReadBytes(path));
            struct stat st {};
            ASSERT_EQ(0, ::lstat(path.c_str(), &st));
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            std::vector<std::string> after = before;
            if (c.created.find('/') == std::string::npos)
                after.push_back(c.created);
            EXPECT_EQ(sorted(after), sorted(dir.entries()));
        }
}

TEST(SafeFile, TheNewFileNeverTakesTheSetIdBits)
{
    ScratchDir dir;
    const std::string path = dir.file("m.kmx");
    WriteBytes(path, kOld);
    ASSERT_EQ(0, ::chmod(path.c_str(), 06751));
    WriteFileReplacing(path, "new");
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0751u, st.st_mode & 07777u);
}

// The temporary name is short: a name as long as the system allows saves.
TEST(SafeFile, ANameOfTheLongestLegalLengthSaves)
{
    const std::string name = std::string(NAME_MAX - 4, 'n') + ".kmx";
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "with unnamed files" : "without unnamed files");
        ScratchDir dir;
        const std::string path = dir.file(name);
        WriteBytes(path, kOld);
        const auto outcome = SaveInChild(unnamed, [&] { WriteFileReplacing(path, "new"); });
        EXPECT_EQ(0, outcome.exitStatus) << outcome.error;
        EXPECT_EQ("new", ReadBytes(path));
        EXPECT_EQ(std::vector<std::string>{name}, dir.entries());
    }
}

// Where the new file has a name from the start, a program ended by SIGTERM,
// SIGINT or SIGHUP removes it on its way out; one that ignores the signal
// goes on and completes the save.
TEST(SafeFile, AnEndingSignalRemovesTheTemporaryFile)
{
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        ScratchDir dir;
        const std::string path = dir.file("m.kmx");
        WriteBytes(path, kOld);
        const auto ended = RunInChild([&] {
            WithoutUnnamedFiles named;
            ReplacingFile file(path);
            file.Write(kBig);
            ::kill(::getpid(), sig);
            file.Write("never");
        });
        EXPECT_EQ(sig, ended.signal);
        EXPECT_EQ(kOld, ReadBytes(path));
        EXPECT_EQ(std::vector<std::string>{"m.kmx"}, dir.entries());

        const auto ignored = RunInChild([&] {
            WithoutUnnamedFiles named;
            ReplacingFile file(path);
            file.Write(kBig);
            std::signal(sig, SIG_IGN);
            ::kill(::getpid(), sig);
            file.Write("last");
            file.Commit();
        });
        EXPECT_EQ(0, ignored.exitStatus) << ignored.error;
        EXPECT_EQ(kBig + "last", ReadBytes(path));
        EXPECT_EQ(std::vector<std::string>{"m.kmx"}, dir.entries());
    }
}

// The rename has happened when the folder's sync fails: the message says
// that the file was saved, and what is still at risk.
TEST(SafeFile, AFolderSyncThatFailsSaysTheFileWasSaved)
{
    ScratchDir dir;
    const std::string path = dir.file("m.kmx");
    WriteBytes(path, kOld);
    {
        FolderSyncFails fails(EIO);
        EXPECT_THROW_MSG(WriteFileReplacing(path, "new"), FolderSyncError,
                         "File \"" + path +
                             "\" was saved, but its folder could not be synced. Input/output error. A power cut may "
                             "still undo the save.");
    }
    EXPECT_EQ("new", ReadBytes(path));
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

namespace {

// One file by every name that reaches it; different files, and targets that
// are written in place, are not the same.
TEST(SafeFile, SavesOverTheFileAnyNameReaches)
{
    ScratchDir dir;
    const std::string data = dir.file("data.lmk");
    WriteBytes(data, kOld);
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_symlink(data, dir.file("link.lmk"));
    std::filesystem::create_symlink("link.lmk", dir.file("link2.lmk"));
    std::filesystem::create_hard_link(data, dir.file("sub/hard.lmk"));
    std::filesystem::create_symlink(dir.file("new.kmx"), dir.file("dangling.kmx"));
    WriteBytes(dir.file("other.lmk"), kOld);

    const std::pair<std::string, std::string> same[] = {
        {data, data},
        {dir.file("sub/../data.lmk"), data},
        {dir.file("link2.lmk"), data},
        {data, dir.file("link.lmk")},
        {dir.file("sub/hard.lmk"), data},
        {dir.file("dangling.kmx"), dir.file("new.kmx")},
        {dir.file("sub/../new.kmx"), dir.file("./new.kmx")},
    };
    for (const auto& [output, other] : same)
        EXPECT_TRUE(SavesOver(output, other)) << output << " and " << other;
    const std::pair<std::string, std::string> different[] = {
        {dir.file("other.lmk"), data}, {dir.file("new.kmx"), dir.file("sub/new.kmx")},
        {dir.file("new.kmx"), data},   {data, dir.file("new.kmx")},
        {"/dev/null", "/dev/null"},    {"-", "-"},
    };
    for (const auto& [output, other] : different)
        EXPECT_FALSE(SavesOver(output, other)) << output << " and " << other;
    EXPECT_EQ(kOld, ReadBytes(data));
}

} // namespace
