// The native window's keyboard and clicks: Tab and Shift+Tab walk the tab
// order through the dialog manager and skip disabled fields, Enter and Esc
// start nothing on any control, read-only fields refuse typing but can be
// selected, a click on each button reports that button, and closing the
// window reports the close and ends the loop.
#include "tests/win32/native_window_fixture.h"

namespace {

const std::vector<std::string> kTabOrder = {"EditIP",       "EditPort", "ButtonOpen", "ButtonZas", "ButtonHB",
                                            "ButtonClose",  "EditZas",  "EditVysl",   "EditErr",   "ButtonDel",
                                            "RichEdit2",    "Button1",  "EditCena",   "EditVS",    "EditBack",
                                            "ButtonRefund", "Button2",  "EditF",      "ListBox1"};

struct TabCase {
    const char* what;
    bool addressFieldsEnabled;
};

void PrintTo(const TabCase& c, std::ostream* os) { *os << c.what; }

class NativeTab : public NativeWindowTest, public ::testing::WithParamInterface<TabCase> {};

} // namespace

TEST_P(NativeTab, TabAndShiftTabFollowTheWindowOrderSkippingDisabledFields) {
    std::vector<std::string> expected = kTabOrder;
    if (!GetParam().addressFieldsEnabled) {
        // What a first connection attempt leaves behind.
        built->Edit("EditIP")->SetEnabled(false);
        built->Edit("EditPort")->SetEnabled(false);
        expected.erase(expected.begin(), expected.begin() + 2);
    }
    FocusOn(expected.front().c_str());

    std::vector<std::string> forward, wantForward(expected.begin() + 1, expected.end());
    wantForward.push_back(expected.front());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        PressKey(VK_TAB);
        forward.push_back(FocusedName());
    }
    EXPECT_EQ(forward, wantForward);

    std::vector<std::string> backward, wantBackward(expected.rbegin(), expected.rend());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        PressKey(VK_TAB, true);
        backward.push_back(FocusedName());
    }
    EXPECT_EQ(backward, wantBackward);
    EXPECT_TRUE(events.seen.empty());
}

INSTANTIATE_TEST_SUITE_P(Fields, NativeTab,
                         ::testing::Values(TabCase{"AllEnabled", true}, TabCase{"AddressDisabled", false}),
                         [](const auto& info) { return std::string(info.param.what); });

using NativeKeys = NativeWindowTest;

TEST_F(NativeKeys, EnterAndEscStartNothingOnAnyControl) {
    for (const std::string& name : kTabOrder) {
        SCOPED_TRACE(name);
        FocusOn(name.c_str());
        bool quit = false;
        PressKey(VK_RETURN, false, L'\r');
        PressKey(VK_ESCAPE, false, L'\x1b');
        PumpPending(&quit);
        EXPECT_TRUE(events.seen.empty()) << events.seen.front();
        EXPECT_FALSE(quit);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(FocusedName(), name);
        // No button has become the default one on its way.
        for (const char* button : {"ButtonOpen", "ButtonDel", "Button1"})
            EXPECT_EQ(GetWindowLongPtrW(Child(button), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << button;
    }
    EXPECT_EQ(TextOf(Child("EditZas")), WideOfUtf8(Form1Layout().controls[6].textUtf8));

    // The keys do reach the controls: Space on a focused button is a click.
    FocusOn("ButtonDel");
    PressKey(VK_SPACE, false, L' ');
    PumpPending();
    EXPECT_EQ(events.seen, std::vector<std::string>{"click ButtonDel"});
}

TEST_F(NativeKeys, ReadOnlyFieldsRefuseTypingButCanBeSelected) {
    built->Edit("EditErr")->SetText("10061");
    const std::string line = "<STX>B001TERM0001<ETX>";
    built->LineView("RichEdit2")->AppendLines(&line, 1);
    for (const char* name : {"EditVysl", "EditErr", "RichEdit2"}) {
        SCOPED_TRACE(name);
        HWND field = Child(name);
        const std::wstring before = TextOf(field);
        ASSERT_FALSE(before.empty());
        FocusOn(name);
        PressKey('A', false, L'a');
        PressKey(VK_BACK, false, L'\b');
        PressKey(VK_DELETE);
        SendMessageW(field, WM_PASTE, 0, 0);
        SendMessageW(field, WM_CUT, 0, 0);
        EXPECT_EQ(TextOf(field), before);

        SendMessageW(field, EM_SETSEL, 0, -1);
        DWORD start = 0, end = 0;
        SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, before.size());
    }
    EXPECT_EQ(built->Edit("EditVysl")->Text(), Utf8ToCp1250("Nepřipojeno"));
}

TEST_F(NativeKeys, ClickOnEachButtonReportsThatButton) {
    std::vector<std::string> expected;
    for (const std::string& name : kTabOrder) {
        HWND control = Child(name.c_str());
        if (ClassOf(control) != L"Button") continue;
        SendMessageW(control, BM_CLICK, 0, 0);
        PumpPending();
        expected.push_back("click " + name);
    }
    EXPECT_EQ(events.seen, expected);
}

TEST_F(NativeKeys, ClosingReportsTheCloseHidesTheWindowAndEndsTheLoop) {
    bool quit = false;
    PostMessageW(window, WM_CLOSE, 0, 0);
    PumpPending(&quit);
    EXPECT_EQ(events.seen, std::vector<std::string>{"closing"});
    EXPECT_TRUE(quit);
    EXPECT_FALSE(IsWindowVisible(window));
    // The fields still answer until the form lets the window go.
    EXPECT_EQ(built->Edit("EditCena")->Text(), "15");
}
