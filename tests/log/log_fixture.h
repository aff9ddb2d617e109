// What the communication log tests share: a fresh working directory per
// test, pinned clocks, whole-file reads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "log/communication_log.h"
#include "support/scratch_dir.h"
#ifndef _WIN32
#include "support/scoped_lc_all.h"
#endif

namespace fs = std::filesystem;

inline LocalDateTime At(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return LocalDateTime{year, month, day, hour, minute, second, millisecond};
}

inline const LocalDateTime kNoon = At(2014, 5, 26, 12, 43, 28, 123);
inline const std::string kDaily = "Komunikace20140526.log";
inline const std::string kNoonFallback = "Komunikace20140526124328123.log";

inline std::function<LocalDateTime()> Fixed(LocalDateTime t) {
    return [t] { return t; };
}

// Hands out the readings in order and repeats the last one, so a test can tell
// which reading of the clock named what.
inline std::function<LocalDateTime()> Readings(std::vector<LocalDateTime> readings) {
    auto next = std::make_shared<std::size_t>(0);
    return [readings, next] {
        const LocalDateTime t = readings[std::min(*next, readings.size() - 1)];
        ++*next;
        return t;
    };
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The variable that names the per-user folder's base, set for one test.
#ifdef _WIN32
inline constexpr const char* kUserBaseVariable = "LOCALAPPDATA";
#else
inline constexpr const char* kUserBaseVariable = "XDG_STATE_HOME";
#endif

inline void SetVariable(const char* name, const std::string& value, bool unset = false) {
#ifdef _WIN32
    _putenv_s(name, unset ? "" : value.c_str());
#else
    if (unset)
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

class CommunicationLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.Path();
        // The per-user folder's base does not exist yet; a child running as
        // another user can make it, as the folder around it is open to all.
        userRoot_ = userScratch_.Path();
        fs::permissions(userRoot_, fs::perms::all);
        const char* old = std::getenv(kUserBaseVariable);
        hadUserBase_ = old != nullptr;
        if (old) oldUserBase_ = old;
        SetVariable(kUserBaseVariable, (userRoot_ / "state").string());
        previousCwd_ = fs::current_path();
        fs::current_path(dir_);
        SetCommunicationLogRun(""); // no run> line unless a test sets one
    }
    void TearDown() override {
        SetCommunicationLogRun("");
        fs::current_path(previousCwd_);
        SetVariable(kUserBaseVariable, oldUserBase_, !hadUserBase_);
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    fs::path UserFolder() const { return userRoot_ / "state" / "ulkprog"; }

    // The per-user folder's files with their contents; empty when it is missing.
    std::map<std::string, std::string> UserFiles() const {
        std::map<std::string, std::string> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(UserFolder(), error))
            files[entry.path().filename().string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "<not a file>";
        return files;
    }

    // Names of everything in the working directory, with their contents.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir_))
            files[entry.path().filename().string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "<not a file>";
        return files;
    }

    ScratchDir scratch_{"log"};
    ScratchDir userScratch_{"log-user"};
    fs::path dir_;
    fs::path userRoot_;
    fs::path previousCwd_;
    bool hadUserBase_ = false;
    std::string oldUserBase_;
#ifndef _WIN32
    // Hours, minutes and seconds of two digits each; under Wine the suite
    // runs with a locale of that long time format (tests/CMakeLists.txt).
    ScopedLcAll locale_{"C.UTF-8"};
#endif
};

using FileMap = std::map<std::string, std::string>;
