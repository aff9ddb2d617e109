/*
 * Builds a throwaway directory tree under /tmp and fills it with program copies. Create must come
 * first, since every other path is derived from the root it sets. Each copy goes into a
 * subdirectory named by the caller, where a settings file can sit beside the executable. Remove
 * deletes the whole tree, so copies must not be used after it.
 */
#include "bench/staging.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "shared/dispatcher_message.h"

const char* const kUlkprogPath = ULK_BENCH_ULKPROG;
const char* const kTermsimPath = ULK_BENCH_TERMSIM;
const char* const kFloorPath = ULK_BENCH_FLOOR;
const char* const kWindowBenchPath = ULK_BENCH_WINDOW;
const char* const kClickBenchPath = ULK_BENCH_CLICK;

namespace fs = std::filesystem;

std::string Staging::DispatcherPath() const { return runtimeDir + "/" + kDispatcherTitleUtf8; }

std::string Staging::UlkprogFor(int port, double timeoutSeconds, const std::string& name) const {
    return WithSettings(kUlkprogPath, "ulkprog", port, timeoutSeconds, name);
}

// A second call with the same name rewrites the same Ulkprog.ini, so programs needing different
// ports or time-outs need different names.
std::string Staging::WithSettings(const std::string& program, const std::string& fileName, int port,
                                  double timeoutSeconds, const std::string& name) const {
    const std::string copy = CopyProgram(program, fileName, name);
    std::ofstream ini(fs::path(copy).parent_path() / "Ulkprog.ini", std::ios::binary);
    ini << "[Basic]\r\nTerminalIP=127.0.0.1\r\nTerminalPort=" << port << "\r\nTimeout=" << timeoutSeconds << "\r\n";
    return copy;
}

std::string Staging::CopyProgram(const std::string& program, const std::string& fileName,
                                 const std::string& name) const {
    const fs::path bin = fs::path(root) / name;
    fs::create_directories(bin);
    // Without overwrite_existing, reusing a name would throw because the file is already there.
    fs::copy_file(program, bin / fileName, fs::copy_options::overwrite_existing);
    return (bin / fileName).string();
}

Staging Staging::Create() {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char templ[] = "/tmp/ulk-bench-XXXXXX";
    Staging s;
    s.root = mkdtemp(templ);
    s.workDir = s.root + "/work";
    s.runtimeDir = s.root + "/run";
    fs::create_directories(s.workDir);
    // Mode 0700 keeps the directory to its owner; create_directories would leave the permissions
    // to the umask.
    mkdir(s.runtimeDir.c_str(), 0700);
    return s;
}

void Staging::Remove() const {
    // With an error code passed, a failed removal does not throw.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
