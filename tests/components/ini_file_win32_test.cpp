// What Windows can put at the settings name that is no readable settings
// file: each gives the defaults at once, never a hang.
#include "components/ini_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <windows.h>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kSettings = "[Basic]\nTerminalIP=10.0.0.9\nTimeout=5\n";
const std::string kFound = "10.0.0.9|5.000000";
const std::string kDefaults = "dflt|20.000000";

// Both reads, or "hung" when they take longer than any file read should.
std::string ReadPromptly(const std::string& path) {
    auto reading = std::async(std::launch::async, [path] {
        const TIniFile ini(path);
        return ini.ReadString("Basic", "TerminalIP", "dflt") + "|" +
               std::to_string(ini.ReadFloat("Basic", "Timeout", 20));
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The reader cannot be stopped; leave now rather than wait on it.
        ADD_FAILURE() << "reading " << path << " hung";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return reading.get();
}

class HandleCloser {
public:
    explicit HandleCloser(HANDLE h) : h_(h) {}
    ~HandleCloser() {
        if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_);
    }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

class IniFileWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.Path();
        path_ = (dir_ / "Ulkprog.ini").string();
    }
    void WriteSettings(std::size_t size) {
        std::string content = kSettings;
        if (size > content.size()) content.resize(size, ';');
        std::ofstream(path_, std::ios::binary) << content;
    }
    ScratchDir scratch_{"ini"};
    fs::path dir_;
    std::string path_;
};

TEST_F(IniFileWindows, WhatIsNoSettingsFileGivesTheDefaults) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string expected;
    };
    const Case cases[] = {
        {"a directory", [&] { fs::create_directory(path_); }, kDefaults},
        {"a file one byte over the bound", [&] { WriteSettings(TIniFile::kMaxSettingsFileBytes + 1); }, kDefaults},
        // The readable ones show that the rows above fail for their own reason.
        {"a file at the bound", [&] { WriteSettings(TIniFile::kMaxSettingsFileBytes); }, kFound},
        {"a read-only file",
         [&] {
             WriteSettings(0);
             SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY);
         },
         kFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        c.make();
        EXPECT_EQ(ReadPromptly(path_), c.expected);
    }
    SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(IniFileWindows, AFileAnotherProgramHoldsExclusivelyGivesTheDefaults) {
    WriteSettings(0);
    const HandleCloser holder(CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(holder.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadPromptly(path_), kDefaults);
}

TEST_F(IniFileWindows, DevicesAndPipesAreNeverRead) {
    // A pipe whose server never writes: a reader that opened it would wait.
    const std::string pipeName = "\\\\.\\pipe\\ulk-ini-" + std::to_string(GetCurrentProcessId());
    const HandleCloser pipe(
        CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
    ASSERT_NE(pipe.get(), INVALID_HANDLE_VALUE);
    for (const std::string& name : {pipeName, std::string("\\\\.\\NUL"), std::string("NUL"), std::string("CONIN$")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadPromptly(name), kDefaults);
    }
}

} // namespace
