// A directory of the test's own under the system's temporary folder. It is
// made in one step that fails when the name is taken (mkdtemp on POSIX,
// CreateDirectoryW on Windows), so no two tests, in one process or in
// parallel ones, are ever handed the same; it goes, with everything in it,
// when the object does. Every test that writes files writes them here.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

class ScratchDir {
public:
    // The name starts "ulk-<purpose>-"; a random part follows. Throws
    // std::runtime_error when no directory can be made, which fails the test.
    explicit ScratchDir(const std::string& purpose = "test");
    ~ScratchDir(); // removes the directory and everything in it
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // A file of this directory with the given text, written as bytes;
    // throws when it cannot be written.
    std::filesystem::path Write(const std::filesystem::path& name, const std::string& text) const;

    // A new, empty file open for reading and writing in binary mode, in
    // place of std::tmpfile(), whose streams the Windows C runtime makes in
    // the drive's root under names that parallel processes share. The caller
    // closes it before the directory goes; throws when it cannot be made.
    std::FILE* NewStream();

private:
    static std::FILE* OpenNew(const std::filesystem::path& path); // each system's
    std::filesystem::path path_;
    unsigned streams_ = 0;
};
