#include "artefacts/operator_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/Unit1_layout.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Hang guards only: each step ends on what it waits for, long before these.
constexpr auto kToolLimit = 20s;
constexpr auto kWindowLimit = 60s; // the sanitizer tree's program starts slowly
constexpr auto kPaymentLimit = 30s;

constexpr char kXdotool[] = "/usr/bin/xdotool";
constexpr char kXclip[] = "/usr/bin/xclip";

struct Finished {
    std::optional<int> exitCode;
    std::string out;
    std::string err;
};

// An X client of the test's display, run to its end.
Finished OnDisplay(const std::string& display, const std::vector<std::string>& argv,
                   std::chrono::milliseconds limit = kToolLimit) {
    ChildProcess child(argv, {{"DISPLAY", display}});
    Finished run;
    run.exitCode = child.WaitForExit(limit);
    run.out = child.Stdout();
    run.err = child.Stderr();
    return run;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The middle of the named control, in the window's coordinates.
std::vector<std::string> MiddleOf(const char* controlName) {
    const FormLayout& layout = Form1Layout();
    for (std::size_t i = 0; i < layout.controlCount; ++i) {
        const ControlRow& row = layout.controls[i];
        if (std::strcmp(row.name, controlName) != 0) continue;
        return {std::to_string(row.place.left + row.place.width / 2),
                std::to_string(row.place.top + row.place.height / 2)};
    }
    ADD_FAILURE() << "no control " << controlName << " in the layout";
    return {"0", "0"};
}

class Window {
public:
    Window(std::string display, std::string id) : display_(std::move(display)), id_(std::move(id)) {}

    // A left click in the middle of the control, then the keys given
    // (xdotool's words: "key", "ctrl+a", "type", "25", ...).
    void ClickThenKeys(const char* controlName, const std::vector<std::string>& keys) const {
        std::vector<std::string> argv = {kXdotool, "mousemove", "--window", id_};
        for (const std::string& coordinate : MiddleOf(controlName)) argv.push_back(coordinate);
        argv.insert(argv.end(), {"click", "1"});
        argv.insert(argv.end(), keys.begin(), keys.end());
        const Finished run = OnDisplay(display_, argv);
        EXPECT_EQ(run.exitCode, 0) << controlName << ": " << run.err;
    }

    // The field's whole text as the operator copies it: clicked, all
    // selected, Ctrl+C, and the clipboard read. Empty while the window has
    // not yet answered the copy.
    std::string CopiedText(const char* controlName) const {
        ClickThenKeys(controlName, {"key", "ctrl+a", "ctrl+c"});
        const Finished run = OnDisplay(display_, {kXclip, "-o", "-selection", "clipboard"});
        return run.exitCode == 0 ? run.out : std::string();
    }

    // Copies the field until it shows text; the last copy when the limit passes first.
    std::string WaitForText(const char* controlName, const std::string& text, std::chrono::seconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string shown = CopiedText(controlName);
        while (shown != text && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            shown = CopiedText(controlName);
        }
        return shown;
    }

private:
    std::string display_;
    std::string id_;
};

} // namespace

void PayThroughTheWindow(const ProgramStart& start, const std::string& amount) {
    for (const char* tool : {"/usr/bin/Xvfb", kXdotool, kXclip})
        ASSERT_TRUE(fs::exists(tool)) << tool << " is missing: scripts/install-deps installs it";
    ScratchDir scratch("window");
    const fs::path work = scratch / "work", config = scratch / "config", run = scratch / "run";
    for (const fs::path& dir : {work, config / "ulkprog", run}) fs::create_directories(dir);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);

    // The server picks a free display and prints its number.
    ChildProcess server({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    const auto number = server.WaitForLine("", kToolLimit);
    ASSERT_TRUE(number.has_value()) << "Xvfb did not start: " << server.Stderr();
    const std::string display = ":" + *number;
    // The display answers a client before the program is started on it: a
    // server that printed its number and then went away fails here, with
    // its own words, rather than as a window that never showed.
    const Finished screen = OnDisplay(display, {kXdotool, "getdisplaygeometry"});
    ASSERT_EQ(screen.exitCode, 0) << "display " << display << " does not answer: " << screen.err
                                  << "\nXvfb: " << server.Stderr();

    ChildProcess terminal({start.terminalSimulator.string(), "--port", "0"});
    const auto listening = terminal.WaitForLine("listening on", kToolLimit);
    ASSERT_TRUE(listening.has_value()) << terminal.Stderr();
    const std::string port = listening->substr(listening->rfind(':') + 1);
    scratch.Write("config/ulkprog/Ulkprog.ini", "[Basic]\r\nTerminalIP=127.0.0.1\r\nTerminalPort=" + port + "\r\n");

    const char* path = std::getenv("PATH");
    std::string searchPath = path != nullptr ? path : "/usr/bin:/bin";
    if (!start.pathFirst.empty()) searchPath = start.pathFirst.string() + ":" + searchPath;
    // exec: the shell becomes the program, as a desktop's launcher starts it.
    ChildProcess program({"/bin/sh", "-c", "cd \"$0\" && exec " + start.commandLine, work.string()},
                         {{"DISPLAY", display},
                          {"QT_QPA_PLATFORM", "xcb"},
                          {"XDG_CONFIG_HOME", config.string()},
                          {"XDG_RUNTIME_DIR", run.string()},
                          {"PATH", searchPath}});

    // Looked for until it shows, or the program ends without it.
    Finished found;
    const auto deadline = std::chrono::steady_clock::now() + kWindowLimit;
    for (;;) {
        found = OnDisplay(display, {kXdotool, "search", "--onlyvisible", "--name", "^Socket application$"});
        if (found.exitCode == 0) break;
        ASSERT_FALSE(program.WaitForExit(0ms).has_value())
            << "the program ended without a window \"Socket application\":\n"
            << program.Stderr();
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no window \"Socket application\"\n"
                                                              << program.Stderr() << "\nXvfb: " << server.Stderr();
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(found.out.find('\n'), found.out.size() - 1) << "one window of that title, not:\n" << found.out;
    const std::string id = FirstLine(found.out);

    const Finished geometry = OnDisplay(display, {kXdotool, "getwindowgeometry", "--shell", id});
    EXPECT_NE(geometry.out.find("\nWIDTH=1005\nHEIGHT=532\n"), std::string::npos) << geometry.out;
    const Finished owner = OnDisplay(display, {kXdotool, "getwindowpid", id});
    ASSERT_EQ(owner.exitCode, 0) << owner.err;
    std::error_code error;
    EXPECT_EQ(fs::read_symlink("/proc/" + FirstLine(owner.out) + "/exe", error),
              fs::weakly_canonical(start.expectedProgram))
        << error.message();

    const Window window(display, id);
    EXPECT_EQ(window.WaitForText("EditVysl", "Nepřipojeno", kPaymentLimit), "Nepřipojeno");
    window.ClickThenKeys("EditCena", {"key", "ctrl+a", "type", amount});
    window.ClickThenKeys("Button1", {});

    // The request the terminal got carries the amount typed, in hundredths.
    const auto request = terminal.WaitForLine(" recv ", kPaymentLimit);
    ASSERT_TRUE(request.has_value()) << "no request reached the terminal\n" << terminal.Stdout();
    EXPECT_NE(request->find("<FS>B" + amount + "00<FS>"), std::string::npos) << *request;
    ASSERT_TRUE(terminal.WaitForLine("confirmation received", kPaymentLimit).has_value()) << terminal.Stdout();
    EXPECT_EQ(window.WaitForText("EditVysl", "Transakce úspěšná", kPaymentLimit), "Transakce úspěšná");

    EXPECT_FALSE(program.WaitForExit(0ms).has_value()) << "the program ended by itself:\n" << program.Stderr();
}

std::string DesktopEntryExec(const fs::path& desktopFile) {
    std::ifstream in(desktopFile);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Exec=", 0) != 0) continue;
        std::istringstream words(line.substr(5));
        std::string command;
        for (std::string word; words >> word;)
            if (word.front() != '%') command += (command.empty() ? "" : " ") + word;
        return command;
    }
    ADD_FAILURE() << "no Exec line in " << desktopFile;
    return std::string();
}
