// Shared helpers of the GoogleTest programs: exact-message exception checks,
// a report sink that records its lines, the decimal character for one test,
// a scratch folder and whole-file reads and writes.
#pragma once

#include "base/AddProc.h"
#include "base/Format.h"
#include "base/SafeFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

// Expects `statement` to throw `type` whose what() equals `message` exactly.
#define EXPECT_THROW_MSG(statement, type, message)                                          \
    do {                                                                                    \
        try {                                                                               \
            statement;                                                                      \
            ADD_FAILURE() << "Expected " #type " from: " #statement;                      \
        } catch (const type& e_) {                                                          \
            EXPECT_EQ(std::string(message), std::string(e_.what()));                        \
        } catch (const std::exception& other_) {                                            \
            ADD_FAILURE() << "Wrong exception from " #statement ": " << other_.what();      \
        }                                                                                   \
    } while (0)

namespace ovalis::test {

// A report sink that keeps every line.
struct Report {
    std::vector<std::string> lines;
    AddProc sink()
    {
        return [this](const std::string& s) { lines.push_back(s); };
    }
};

// The two-line subscript message.
inline std::string Subscript(const std::string& second)
{
    return "subscript out of bounds in\n" + second;
}

using ovalis::DecimalScope;

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("ovalis-test-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The names of the files in the folder.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// For its life, every folder has `bytes` free (FreeSpaceFor, the check of
// the saves), as on a small or nearly full disk.
class FreeSpace {
public:
    explicit FreeSpace(std::uint64_t bytes) : before_((bytes_ = bytes, SetFreeSpaceSource(&answer))) { }
    ~FreeSpace() { SetFreeSpaceSource(before_); }
    FreeSpace(const FreeSpace&) = delete;
    FreeSpace& operator=(const FreeSpace&) = delete;

private:
    static std::optional<std::uint64_t> answer(const std::string&) { return bytes_; }
    static inline std::uint64_t bytes_ = 0;
    FreeSpaceSource before_;
};

} // namespace ovalis::test
