// The operator window opens and pays from each Linux artefact, started as
// its user starts it: the build tree's program, a `cmake --install` prefix
// and the Debian package's files at their installed places, both of these
// through their desktop entry's Exec line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "artefacts/operator_window.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The desktop entry of an installed tree under prefix, started with
// prefix/bin first on PATH: it must be that tree's program that opens.
ProgramStart ThroughTheDesktopEntry(const fs::path& prefix) {
    return {DesktopEntryExec(prefix / "share/applications/ulkprog.desktop"), prefix / "bin", prefix / "bin/ulkprog",
            prefix / "bin/ulkprog-termsim"};
}

TEST(OperatorWindow, TheBuiltProgramOpensItsWindowAndPays) {
    const fs::path program = fs::path(ULK_BINARY_DIR) / "app/ulkprog";
    PayThroughTheWindow({"'" + program.string() + "'", {}, program, ToolPath("ulkprog-termsim")}, "25");
}

TEST(OperatorWindow, AnInstallPrefixOpensFromItsDesktopEntryAndPays) {
    ScratchDir scratch("install");
    const fs::path prefix = scratch / "prefix";
    const ToolRun install = RunTool({ULK_CMAKE_COMMAND, "--install", ULK_BINARY_DIR, "--prefix", prefix.string()}, 60s);
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    PayThroughTheWindow(ThroughTheDesktopEntry(prefix), "37");
}

// Run by scripts/test-linux after scripts/package, with ULK_PACKAGE_DEB
// naming the package; CTest leaves it out.
TEST(PackagedWindow, TheUnpackedPackageOpensFromItsDesktopEntryAndPays) {
    const char* deb = std::getenv("ULK_PACKAGE_DEB");
    ASSERT_NE(deb, nullptr) << "set ULK_PACKAGE_DEB to the package built by scripts/package";
    ScratchDir scratch("package-window");
    const ToolRun unpack = RunTool({"/usr/bin/dpkg-deb", "-x", deb, scratch.Path().string()}, 60s);
    ASSERT_EQ(unpack.exitCode, 0) << unpack.err;
    PayThroughTheWindow(ThroughTheDesktopEntry(scratch / "usr"), "48");
}

} // namespace
