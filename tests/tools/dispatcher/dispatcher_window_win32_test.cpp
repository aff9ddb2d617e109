// ulkprog-dispatcher.exe as a Windows program sees it: a window found by its
// title with FindWindowW, the outcome posted to it with PostMessageW.
// (Whether the window is top-level rather than message-only is not checked
// here: Wine's FindWindowW finds message-only windows too.)
#include <windows.h>

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "shared/dispatcher_message.h"
#include "support/child_process.h"

namespace {

// Converts the shared UTF-8 title to UTF-16 for the wide window calls. The length of -1 makes the
// conversion run through the terminating null, so the buffer ends up terminated; title and null
// together must fit in 64 wide characters.
std::wstring Title() {
    wchar_t wide[64] = {};
    MultiByteToWideChar(CP_UTF8, 0, kDispatcherTitleUtf8, -1, wide, 64);
    return wide;
}

// Serves as the ready signal: tests wait for this line before they look for the window, and its
// absence tells a refused start from a listener that ran.
const std::string kListening = std::string("listening on window \"") + kDispatcherTitleUtf8 + "\"";

// Takes the options by value so that the tool's path can be put in front of them. The process runs
// beside the test, which can post to it meanwhile; RunTool instead hands back a finished run.
std::unique_ptr<ChildProcess> StartListener(std::vector<std::string> args) {
    args.insert(args.begin(), ToolPath("ulkprog-dispatcher"));
    return std::make_unique<ChildProcess>(args);
}

TEST(DispatcherWindow, PrintsEachMessagePostedToTheWindowOfItsTitle) {
    auto listener = StartListener({"--timeout", "20"});
    ASSERT_TRUE(listener->WaitForLine(kListening, 10000ms)) << listener->Stderr();
    const HWND window = FindWindowW(nullptr, Title().c_str());
    // Checked before any post, because PostMessageW with a null window posts to the calling thread
    // and can still report success.
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window)) << "the listener's window is never shown";

    // The message number alone does not make a payment result: the pair must be (1, 0) or (0, 1).
    // So 0x8198 with (1, 1) is expected as unknown, just like the next number, 0x8199, with the
    // otherwise valid pair (0, 1).
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* line;
    } cases[] = {
        {WM_PAYMENT_RESULT, 1, 0, "WM_PAYMENT_RESULT success (1, 0)"},
        {WM_PAYMENT_RESULT, 0, 1, "WM_PAYMENT_RESULT failure (0, 1)"},
        {WM_PAYMENT_RESULT, 1, 1, "unknown message 0x8198 (1, 1)"},
        {WM_PAYMENT_RESULT + 1, 0, 1, "unknown message 0x8199 (0, 1)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(PostMessageW(window, c.message, c.wParam, c.lParam));
        // PostMessageW returns once the message is queued, so waiting for the line here keeps each
        // message paired with its own output.
        const auto line = listener->WaitForLine("");
        ASSERT_TRUE(line) << c.line;
        EXPECT_EQ(*line, c.line);
    }
    // A system message is the window's own business, not a line.
    ASSERT_TRUE(PostMessageW(window, WM_NULL, 0, 0));
    // Posted messages are taken in order, so WM_NULL is dealt with before this one ends the
    // listener, and a line printed for it would show in the full comparison of the output below.
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0)); // how taskkill asks a program to end
    EXPECT_EQ(listener->WaitForExit(5000ms), 0);
    EXPECT_EQ(listener->Stdout(), kListening + "\nWM_PAYMENT_RESULT success (1, 0)\nWM_PAYMENT_RESULT failure (0, 1)\n"
                                               "unknown message 0x8198 (1, 1)\nunknown message 0x8199 (0, 1)\n");
    EXPECT_EQ(FindWindowW(nullptr, Title().c_str()), nullptr) << "the window goes with the listener";
}

TEST(DispatcherWindow, OnceExitsAfterTheFirstMessage) {
    auto listener = StartListener({"--once", "--timeout", "20"});
    ASSERT_TRUE(listener->WaitForLine(kListening, 10000ms)) << listener->Stderr();
    const HWND window = FindWindowW(nullptr, Title().c_str());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PostMessageW(window, WM_PAYMENT_RESULT, 0, 1));
    // The posted outcome is a failure, yet the status is 0: with --once it says that a message
    // arrived, not how the payment went.
    EXPECT_EQ(listener->WaitForExit(5000ms), 0);
    EXPECT_NE(listener->Stdout().find("WM_PAYMENT_RESULT failure (0, 1)\n"), std::string::npos);
}

TEST(DispatcherWindow, TimeoutWithoutMessageExitsOne) {
    const ToolRun run = RunTool({ToolPath("ulkprog-dispatcher"), "--timeout", "0.3"}, 10000ms);
    EXPECT_EQ(run.exitCode, 1);
    // A refused start also exits 1, so the listening line is needed to show that the listener
    // really waited.
    EXPECT_NE(run.out.find(kListening), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no message for 0.3 s"), std::string::npos) << run.err;
}

// A window of the dispatcher's title, as the integrator's own program has:
// named through the wide calls, or an 8-bit one whose Windows-1250 bytes the
// system reads in its ANSI code page (1252 in the tests' prefix, so only
// FindWindowA finds it).
class TitledWindow {
public:
    explicit TitledWindow(bool eightBit) {
        if (eightBit) {
            WNDCLASSEXA windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = DefWindowProcA;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.lpszClassName = "UlkTestEightBitDispatcher";
            // The class outlives the window. Registering the same name again in this process fails
            // but leaves the first registration usable, so what counts is the window handle, which
            // the test checks.
            RegisterClassExA(&windowClass);
            window_ = CreateWindowExA(0, windowClass.lpszClassName, kDispatcherTitleCp1250, WS_OVERLAPPED, 0, 0, 0, 0,
                                      nullptr, nullptr, windowClass.hInstance, nullptr);
            return;
        }
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"UlkTestDispatcher";
        RegisterClassExW(&windowClass);
        window_ = CreateWindowExW(0, L"UlkTestDispatcher", Title().c_str(), WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    }
    // Windows lets only the creating thread destroy a window, so the object must end on the thread
    // that built it.
    ~TitledWindow() { DestroyWindow(window_); }
    HWND Handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

// Beside a window that either of ulkprog's look-ups finds, the listener
// would not get the messages: it refuses to start.
TEST(DispatcherWindow, RefusesToStartBesideAWindowOfTheSameTitle) {
    for (const bool eightBit : {false, true}) {
        SCOPED_TRACE(eightBit ? "8-bit window" : "wide window");
        // Destroyed at the end of each pass, so the 8-bit pass does not meet the wide window, and
        // the listener started after the loop finds the title free.
        TitledWindow other(eightBit);
        ASSERT_NE(other.Handle(), nullptr);
        // Where the ANSI code page is 1250 the system decodes the title correctly and the wide
        // look-up finds it too, so this precondition holds only under other code pages.
        if (eightBit && GetACP() != 1250) {
            ASSERT_EQ(FindWindowW(nullptr, Title().c_str()), nullptr) << "only the ANSI look-up finds this one";
        }
        const ToolRun run = RunTool({ToolPath("ulkprog-dispatcher"), "--timeout", "3"}, 10000ms);
        EXPECT_EQ(run.exitCode, 1);
        // A time-out would exit 1 as well; empty output shows that the tool gave up before
        // listening.
        EXPECT_EQ(run.out, "") << "no listening line";
        EXPECT_NE(run.err.find(std::string("ulkprog-dispatcher: a window titled \"") + kDispatcherTitleUtf8 +
                               "\" already exists"),
                  std::string::npos)
            << run.err;
    }
    // And one listener beside another of its own.
    auto first = StartListener({"--once", "--timeout", "20"});
    // The first listener's window must exist before the second starts, or either of them could be
    // the one refused.
    ASSERT_TRUE(first->WaitForLine(kListening, 10000ms)) << first->Stderr();
    const ToolRun second = RunTool({ToolPath("ulkprog-dispatcher"), "--timeout", "3"}, 10000ms);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("already exists"), std::string::npos) << second.err;
    // The refused second run has ended, so the title leads to the first listener, which must still
    // take its message.
    ASSERT_TRUE(PostMessageW(FindWindowW(nullptr, Title().c_str()), WM_PAYMENT_RESULT, 1, 0));
    EXPECT_EQ(first->WaitForExit(5000ms), 0);
    EXPECT_NE(first->Stdout().find("WM_PAYMENT_RESULT success (1, 0)"), std::string::npos);
}

TEST(DispatcherWindow, HelpAndBadOptions) {
    const ToolRun help = RunTool({ToolPath("ulkprog-dispatcher"), "--help"}, 10000ms);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"--once", "--timeout", "0x8198", "FindWindowW", kDispatcherTitleUtf8})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    // Covers an unknown option, a value that is no number, a zero time-out, an option this tool
    // does not take and a stray argument.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"}, {"--timeout", "soon"}, {"--timeout", "0"}, {"--path", "x"}, {"x"},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv = {ToolPath("ulkprog-dispatcher")};
        argv.insert(argv.end(), args.begin(), args.end());
        const ToolRun run = RunTool(argv, 10000ms);
        // Usage errors have a status of their own, 2, apart from the 1 of a time-out or a refused
        // start.
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_NE(run.err.find("ulkprog-dispatcher: "), std::string::npos) << args[0];
    }
}

} // namespace
