// The tools with Czech letters in their paths, as a till's folders and
// profiles have them ("C:\Pokladna Žďár", "C:\Users\Účetní"): the report
// reads the folder on its command line and the per-user folder under
// LOCALAPPDATA, the simulator reads its --script.
// Run as CTest entries of their own, under code pages 1252 (which cannot
// spell "Ž", "ď" or "č") and 1250 (which cannot spell the "Ω" of the user's
// folder), alone, as Wine keeps the locale in the prefix for every process.
// An 8-bit path loses those letters; the wide one keeps them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

fs::path Utf8Path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A payment sent at `time` whose final answer never came: in doubt.
void WriteUnansweredPayment(const fs::path& file, const std::string& time) {
    std::FILE* out = _wfopen(file.c_str(), L"wb");
    ASSERT_NE(out, nullptr) << Utf8Of(file);
    const std::string text = time + " run> pid 4242 args 1: \"15\"\r\n" + time +
                             " client> <STX>B001        2612180905070000000B1234<FS>B1500<FS>T00<ETX>\r\n";
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

class LettersInPaths : public ::testing::Test {
protected:
    void SetUp() override {
        const char* expected = std::getenv("ULK_EXPECTED_ACP");
        if (expected == nullptr) GTEST_SKIP() << "runs as its own CTest entries, one per code page, alone";
        ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected))) << "the locale did not take effect";
        scratch_ = std::make_unique<ScratchDir>("report-letters");
        root_ = scratch_->Path();
    }
    std::unique_ptr<ScratchDir> scratch_;
    fs::path root_;
};

TEST_F(LettersInPaths, FolderAndPerUserFolderWithCzechLettersAreRead) {
    // "Pokladna Žďár" and "Účetní Ω".
    const fs::path till = root_ / Utf8Path("Pokladna \xC5\xBD\xC4\x8F\xC3\xA1r");
    // clang-format off
    const fs::path localAppData =
        root_ / Utf8Path("\xC3\x9A\xC4\x8D" "etn\xC3\xAD \xCE\xA9") / "AppData" / "Local";
    // clang-format on
    fs::create_directories(till);
    fs::create_directories(localAppData / "ulkprog");
    WriteUnansweredPayment(till / "Komunikace20261218.log", "9:05:07");
    WriteUnansweredPayment(localAppData / "ulkprog" / "Komunikace20261218.log", "9:10:07");

    ChildProcess report({ToolPath("ulkprog-report"), "--csv", Utf8Of(till)}, {{"LOCALAPPDATA", Utf8Of(localAppData)}});
    EXPECT_EQ(report.WaitForExit(20000ms), 1) << report.Stderr();
    const std::string& out = report.Stdout();
    // One row from each folder, each a payment in doubt.
    EXPECT_NE(out.find(",9:05:07,payment,15.00,"), std::string::npos) << out;
    EXPECT_NE(out.find(",9:10:07,payment,15.00,"), std::string::npos) << out;
    EXPECT_EQ(report.Stderr(), "");

    // Named on the command line alone, the folder is read too, and a file in
    // it named by its whole path.
    for (const fs::path& input : {till, till / "Komunikace20261218.log"}) {
        const ToolRun run = RunTool({ToolPath("ulkprog-report"), "--no-user-folder", Utf8Of(input)}, 20000ms);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.out.find("in doubt: 1 "), std::string::npos) << run.out;
    }
}

TEST_F(LettersInPaths, SimulatorReadsItsScriptFromSuchAFolder) {
    const fs::path till = root_ / Utf8Path("Pokladna \xC5\xBD\xC4\x8F\xC3\xA1r");
    fs::create_directories(till);
    const fs::path script = till / Utf8Path("zam\xC3\xADtnout.txt"); // "zamítnout"
    std::FILE* out = _wfopen(script.c_str(), L"wb");
    ASSERT_NE(out, nullptr);
    std::fputs("read-request\nno-such-step\n", out);
    std::fclose(out);
    // Read it is: the error is the script's second line, not the file.
    const ToolRun run = RunTool({ToolPath("ulkprog-termsim"), "--port", "0", "--script", Utf8Of(script)}, 20000ms);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(Utf8Of(script) + ":2: unknown step 'no-such-step'"), std::string::npos) << run.err;
}

} // namespace
