// Helpers of the data-file tests: a platform that records what the core
// asked of it, the decimal character for one test, and a scratch folder.
#pragma once

#include "model/Format.h"
#include "model/Platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace ovalis::test {

class RecordingPlatform : public Platform {
public:
    RecordingPlatform() { previous_ = SetPlatform(this); }
    ~RecordingPlatform() override { SetPlatform(previous_); }
    RecordingPlatform(const RecordingPlatform&) = delete;
    RecordingPlatform& operator=(const RecordingPlatform&) = delete;

    void ProcessPendingEvents() override { ++pendingEvents; }
    void ErrorBox(const std::string& message) override { errors.push_back(message); }
    void ShowBusyCursor() override
    {
        ++busyShown;
        ++busyDepth;
    }
    void RestoreCursor() override { --busyDepth; }

    std::vector<std::string> errors;
    int pendingEvents = 0;
    int busyShown = 0;
    int busyDepth = 0;

private:
    Platform* previous_ = nullptr;
};

// Sets the decimal character for the lifetime of the object.
class DecimalScope {
public:
    explicit DecimalScope(char c) : before_(DecimalChar()) { SetDecimalChar(c); }
    ~DecimalScope() { SetDecimalChar(before_); }
    DecimalScope(const DecimalScope&) = delete;
    DecimalScope& operator=(const DecimalScope&) = delete;

private:
    char before_;
};

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("ovalis-io-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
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

} // namespace ovalis::test
