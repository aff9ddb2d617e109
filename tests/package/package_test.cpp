// The Debian package as a user gets it: its contents and control fields, and
// the programs it installs, unpacked into a temporary root and run from
// there: --version, and one unattended payment against the packaged
// simulator and dispatcher with the settings of ROOT/etc/ulkprog/Ulkprog.ini.
//
// scripts/test runs this after scripts/package, with ULK_PACKAGE_DEB set to
// the package's path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "ulk_version.h"

namespace {

namespace fs = std::filesystem;

// Each name serves three ways: as the file in usr/bin, as the stem of its manual page and as the
// first word expected from --version. A name added here is checked for all three.
const std::vector<std::string> kPrograms = {"ulkprog", "ulkprog-termsim", "ulkprog-dispatcher"};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the command with a limit of 20 seconds and returns its standard output. A nonzero exit is
// recorded as a non-fatal failure, so the caller carries on with whatever was printed.
std::string Output(const std::vector<std::string>& argv) {
    const ToolRun run = RunTool(argv, std::chrono::milliseconds(20000));
    EXPECT_EQ(run.exitCode, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << "\n" << run.err;
    return run.out;
}

// The package is unpacked once for the whole suite, so the state is static and the tests share one
// tree. UnattendedPaymentWithTheSettingsFromEtc rewrites the settings file inside it, so no other
// test may count on that file being as shipped.
class InstalledPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* deb = std::getenv("ULK_PACKAGE_DEB");
        // This has to stand before the assignment to deb_, as a path cannot be built from a null
        // pointer.
        ASSERT_NE(deb, nullptr) << "set ULK_PACKAGE_DEB to the package built by scripts/package";
        deb_ = deb;
        ASSERT_TRUE(fs::is_regular_file(deb_)) << deb_;
        scratch_ = std::make_unique<ScratchDir>("package");
        root_ = scratch_->Path();
        // With -x only the file tree is unpacked: no maintainer script runs and nothing is
        // installed on the machine. Control data is fetched separately, with -f in Field and with
        // -e for the conffiles.
        Output({"/usr/bin/dpkg-deb", "-x", deb_.string(), root_.string()});
        // "-rwxr-xr-x root/root 204640 2026-01-01 10:00 ./usr/bin/ulkprog": the path is the last word.
        std::istringstream listing(Output({"/usr/bin/dpkg-deb", "-c", deb_.string()}));
        for (std::string line; std::getline(listing, line);) {
            const std::size_t at = line.rfind(" ./");
            // Skipping two characters drops the space and the dot, so " ./usr/bin/ulkprog" is
            // stored as "/usr/bin/ulkprog". Directories keep their closing slash, which the manual
            // page check relies on.
            if (at != std::string::npos) contents_.insert(line.substr(at + 2));
        }
    }
    static void TearDownTestSuite() { scratch_.reset(); }

    // Only newlines at the end are cut. Those inside a value stay, and the check of the long
    // description counts them.
    static std::string Field(const char* name) {
        std::string value = Output({"/usr/bin/dpkg-deb", "-f", deb_.string(), name});
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    static fs::path Installed(const std::string& program) { return root_ / "usr/bin" / program; }

    static fs::path deb_;
    static std::unique_ptr<ScratchDir> scratch_;
    static fs::path root_;
    static std::set<std::string> contents_;
};

fs::path InstalledPackage::deb_;
std::unique_ptr<ScratchDir> InstalledPackage::scratch_;
fs::path InstalledPackage::root_;
std::set<std::string> InstalledPackage::contents_;

TEST_F(InstalledPackage, HoldsTheProgramsWithTheirPagesAndTheDesktopFiles) {
    const std::string arch = Output({"/usr/bin/dpkg", "--print-architecture"});
    // The architecture is printed with a newline, which substr cuts off: on amd64 the name has to
    // end in "_amd64.deb". The package must therefore be built for the architecture of the machine
    // that runs the test.
    EXPECT_EQ(deb_.filename().string(),
              "ulkprog_" + std::string(kUlkVersion) + "_" + arch.substr(0, arch.find('\n')) + ".deb");

    for (const char* path : {"/etc/ulkprog/Ulkprog.ini", "/usr/share/applications/ulkprog.desktop",
                             "/usr/share/icons/hicolor/scalable/apps/ulkprog.svg", "/usr/share/doc/ulkprog/copyright",
                             "/usr/share/doc/ulkprog/changelog.gz",
                             "/usr/share/doc/ulkprog/examples/termsim-scenarios/leftover-approval.txt",
                             "/usr/share/doc/ulkprog/examples/dispatcher/dispatcher_linux.c"})
        EXPECT_EQ(contents_.count(path), 1u) << path;
    for (const std::string& program : kPrograms) EXPECT_EQ(contents_.count("/usr/bin/" + program), 1u) << program;
    // Every program in /usr/bin, one added later included, has its manual page.
    int programs = 0;
    for (const std::string& path : contents_) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The entry for the directory itself ends in a slash and is passed over.
        if (path.rfind("/usr/bin/", 0) != 0 || path.back() == '/') continue;
        ++programs;
        // "/usr/bin/" is 9 characters long, so "/usr/bin/ulkprog" gives
        // "/usr/share/man/man1/ulkprog.1.gz".
        const std::string page = "/usr/share/man/man1/" + path.substr(9) + ".1.gz";
        EXPECT_EQ(contents_.count(page), 1u) << page;
    }
    // Without this, a listing in which no program was recognised would pass the loop above
    // unnoticed.
    EXPECT_GE(programs, 3);

    EXPECT_EQ(Field("Package"), "ulkprog");
    EXPECT_EQ(Field("Version"), kUlkVersion);
    // The names are sought as substrings because version limits may follow them. A longer package
    // name such as libqt6core6t64 satisfies the check as well.
    const std::string depends = Field("Depends");
    for (const char* library : {"libc6", "libqt6core6", "libqt6widgets6", "libstdc++6"})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    EXPECT_FALSE(Field("Maintainer").empty());
    EXPECT_FALSE(Field("Section").empty());
    const std::string description = Field("Description");
    // Field has removed the final newline, so more than 3 newlines means a summary followed by at
    // least four further lines.
    EXPECT_GT(std::count(description.begin(), description.end(), '\n'), 3) << "a long description follows the summary";

    // The example settings are a conffile: an edited copy survives upgrades.
    const fs::path control = root_.string() + "-control";
    Output({"/usr/bin/dpkg-deb", "-e", deb_.string(), control.string()});
    // The whole file is compared, so a second conffile in the package fails here too.
    EXPECT_EQ(ReadFile(control / "conffiles"), "/etc/ulkprog/Ulkprog.ini\n");
    fs::remove_all(control);

    const std::string desktop = ReadFile(root_ / "usr/share/applications/ulkprog.desktop");
    // The leading newline ties each entry to the start of a line, and a closing one to the whole
    // line. The two Czech entries have no closing newline, so their text is left open.
    for (const char* line :
         {"\nExec=ulkprog\n", "\nIcon=ulkprog\n", "\nCategories=Office;Finance;\n", "\nName[cs]=", "\nComment[cs]="})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
}

TEST_F(InstalledPackage, ProgramsAnswerTheirVersionAndManualPagesAreMadeFromThem) {
    for (const std::string& program : kPrograms) {
        EXPECT_EQ(Output({Installed(program).string(), "--version"}), program + " " + kUlkVersion + "\n");
        const std::string page =
            Output({"/bin/gzip", "-dc", (root_ / ("usr/share/man/man1/" + program + ".1.gz")).string()});
        std::string upper = program;
        // The page title carries the name in capitals, as in ULKPROG-TERMSIM. The cast to unsigned
        // char is needed because toupper is undefined for negative values other than EOF.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(page.find(".TH " + upper + " \"1\""), std::string::npos) << program;
        EXPECT_NE(page.find(program + " " + kUlkVersion), std::string::npos) << program;
        EXPECT_EQ(page.find("This run:"), std::string::npos) << "the build machine's paths stay out of the page";
    }
}

// The order of the steps matters. The simulator starts first, since its port is known only from
// its output; the port then goes into the settings before the payment reads them; and the
// dispatcher must be listening before the payment starts.
TEST_F(InstalledPackage, UnattendedPaymentWithTheSettingsFromEtc) {
    const fs::path work = root_ / "work", run = root_ / "run", config = root_ / "config";
    for (const fs::path& d : {work, run, config}) fs::create_directories(d);
    // The dispatcher and the payment get the same environment, with fresh empty directories in
    // place of the runtime and configuration folders of whoever runs the test.
    const ChildProcess::Env env = {
        {"XDG_RUNTIME_DIR", run.string()}, {"XDG_CONFIG_HOME", config.string()}, {"LC_ALL", "C.UTF-8"}};

    // Port 0 leaves the choice of a free port to the system, so the test does not depend on a
    // fixed one being unused.
    ChildProcess terminal({Installed("ulkprog-termsim").string(), "--port", "0", "--terminal-id", "TERM0001", "--once",
                           "--confirm-wait-ms", "1500"});
    const auto listening = terminal.WaitForLine("listening on");
    ASSERT_TRUE(listening.has_value()) << terminal.Stderr();
    const std::string port = listening->substr(listening->rfind(':') + 1);

    // The installed example, with two of its keys taken out of comment.
    const fs::path ini = root_ / "etc/ulkprog/Ulkprog.ini";
    std::string settings = ReadFile(ini);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"; TerminalPort=2050", "TerminalPort=" + port},
                                   {"; Timeout=20", "Timeout=5"}}) {
        // Only the first occurrence is replaced. With port 40123, "; TerminalPort=2050" becomes
        // "TerminalPort=40123", and losing the "; " is what brings the key into force. If the
        // shipped example changes its wording, the assertion below stops the test here.
        const std::size_t at = settings.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        settings.replace(at, from.size(), to);
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any program opens the file.
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << settings;

    const ToolRun help = RunTool({Installed("ulkprog").string(), "--help"}, std::chrono::milliseconds(5000));
    // Shows that the unpacked program picks the settings file under its own root, the one just
    // edited, and not one in the machine's /etc.
    EXPECT_NE(help.out.find("settings file: " + ini.string() + "\n"), std::string::npos) << help.out;

    ChildProcess dispatcher({Installed("ulkprog-dispatcher").string(), "--once", "--timeout", "20"}, env);
    ASSERT_TRUE(dispatcher.WaitForLine("listening on").has_value()) << dispatcher.Stderr();

    // The shell takes the working directory as $0 and the command as "$@", so no path needs
    // quoting. With exec the shell is replaced by ulkprog, and the exit code awaited below is the
    // program's own.
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", work.string(), Installed("ulkprog").string(), "15", "0123456789"};
    ChildProcess payment(argv, env);
    EXPECT_EQ(payment.WaitForExit(std::chrono::milliseconds(15000)), 0) << payment.Stderr();

    EXPECT_TRUE(dispatcher.WaitForLine("WM_PAYMENT_RESULT success (1, 0)", std::chrono::milliseconds(3000)))
        << dispatcher.Stdout();
    EXPECT_TRUE(terminal.WaitForLine("confirmation received, identifier 'TERM0001'", std::chrono::milliseconds(3000)))
        << terminal.Stdout();
    // The rest of the log's name depends on the date, so only its beginning is compared.
    bool logged = false;
    for (const auto& entry : fs::directory_iterator(work))
        logged |= entry.path().filename().string().rfind("Komunikace", 0) == 0;
    EXPECT_TRUE(logged) << "the communication log is in the working directory";
}

} // namespace
