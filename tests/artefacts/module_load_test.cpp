// When the window module cannot be loaded, the program says so in one line
// that names every place it looked and why each failed: a copy of the built
// program in a scratch tree laid out as an installed one (bin/ and
// lib/ulkprog/), with no module, a file that is no module, or a module the
// loader refuses at each place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

enum class Module { None, NotAModule, Unresolved };

struct LoadCase {
    const char* name;
    Module beside;    // bin/libulkprog-qt.so
    Module installed; // lib/ulkprog/libulkprog-qt.so
    const char* besideReason;
    const char* installedReason;
};

const LoadCase kCases[] = {
    {"NoModuleAnywhere", Module::None, Module::None, "cannot open shared object file",
     "cannot open shared object file"},
    {"NotAModuleBeside", Module::NotAModule, Module::None, "invalid ELF header", "cannot open shared object file"},
    {"UnresolvedWhereInstalled", Module::None, Module::Unresolved, "cannot open shared object file",
     "undefined symbol: _Z20UlkNobodyDefinesThisv"},
};

void Place(Module module, const fs::path& path) {
    if (module == Module::None) return;
    fs::create_directories(path.parent_path());
    if (module == Module::Unresolved) {
        fs::copy_file(ULK_UNRESOLVED_MODULE, path);
        return;
    }
    std::string text;
    for (int i = 0; i < 20; ++i) text += "not a shared object\n";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    std::fputs(text.c_str(), out);
    std::fclose(out);
}

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class ModuleLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ModuleLoad, TheMessageNamesEachPlaceAndWhyItFailed) {
    const LoadCase& c = GetParam();
    ScratchDir scratch("module-load");
    const fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    fs::copy_file(fs::path(ULK_BINARY_DIR) / "app/ulkprog", bin / "ulkprog");
    const std::string beside = (bin / "libulkprog-qt.so").string();
    const std::string installed = bin.string() + "/../lib/ulkprog/libulkprog-qt.so";
    Place(c.beside, beside);
    Place(c.installed, scratch / "lib/ulkprog/libulkprog-qt.so");

    // offscreen: a desktop session, and no display to reach should a module load after all.
    ChildProcess program({(bin / "ulkprog").string()}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_EQ(program.WaitForExit(10s), 1) << program.Stderr();
    const std::string& message = program.Stderr();
    EXPECT_EQ(message.rfind("ulkprog: the operator window cannot be opened: ", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line:\n" << message;
    EXPECT_NE(message.find(beside + ": " + c.besideReason), std::string::npos) << message;
    EXPECT_NE(message.find(installed + ": " + c.installedReason), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Places, ModuleLoad, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
