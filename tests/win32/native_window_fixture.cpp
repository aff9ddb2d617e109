/*
 * Drives a real form window from the test's own thread and reads its state back through Win32
 * calls. SetUp builds and shows the window, and the handles taken from it serve the tests until
 * TearDown resets built. Key presses go to whatever control holds the focus, so FocusOn comes
 * before PressKey. Both pump the queue before they return, so a check made afterwards sees the
 * messages handled.
 */
#include "tests/win32/native_window_fixture.h"

#include <ostream>

#include "shared/cp1250.h"
#include "system/wide_text.h"
#include "win32/form_peers.h"

void PumpPending(bool* quitSeen) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // WM_QUIT does not stop the draining. The flag is set here but not cleared, so the
            // caller starts it at false.
            if (quitSeen != nullptr) *quitSeen = true;
            continue;
        }
        if (Win32FormWindowPreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void PumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        PumpPending();
        // Sleeps until a message arrives or 5 ms pass, so the end time is tested again even when
        // the queue stays quiet.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void PressKey(WORD virtualKey, bool shift, wchar_t character) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    HWND target = GetFocus();
    const UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    // Bits 30 and 31 mark a key that was down and is now released: scan code 0x0F gives 0x000F0001
    // down and 0xC00F0001 up.
    const LPARAM up = down | (LPARAM{1} << 30) | (LPARAM{1} << 31);
    PostMessageW(target, WM_KEYDOWN, virtualKey, down);
    if (character != 0) PostMessageW(target, WM_CHAR, character, down);
    PostMessageW(target, WM_KEYUP, virtualKey, up);
    // The messages must be handled before Shift is cleared below, since handlers see the key state
    // of that moment.
    PumpPending();
    keys[VK_SHIFT] = keys[VK_LSHIFT] = 0;
    SetKeyboardState(keys);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) { return WindowTextOf(window); }

ClientRect PlaceOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void PrintTo(const ClientRect& r, std::ostream* os) {
    *os << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

std::string Narrow(const std::wstring& text) { return Cp1250ToUtf8(Cp1250FromWide(text)); }

std::wstring WideOfUtf8(const char* utf8) { return WideFromCp1250(Utf8ToCp1250(utf8)); }

void NativeWindowTest::SetUp() {
    built = BuildWin32FormWindow(Form1Layout(), events);
    form = dynamic_cast<Win32FormWindow*>(built.get());
    ASSERT_NE(form, nullptr);
    window = form->Handle();
    ASSERT_TRUE(IsWindow(window));
    built->Show();
    PumpPending();
}

void NativeWindowTest::TearDown() {
    built.reset();
    PumpPending();
}

HWND NativeWindowTest::Child(const char* name) const {
    HWND child = form->Child(name);
    // EXPECT, not ASSERT, because a method that returns a value cannot use ASSERT; a missing
    // control is reported and the caller still gets null.
    EXPECT_NE(child, nullptr) << name;
    return child;
}

std::string NativeWindowTest::FocusedName() const {
    HWND focus = GetFocus();
    const FormLayout& layout = Form1Layout();
    for (std::size_t i = 0; i < layout.controlCount; ++i)
        if (form->Child(layout.controls[i].name) == focus) return layout.controls[i].name;
    return focus == window ? "(the window)" : "(none)";
}

void NativeWindowTest::FocusOn(const char* name) {
    SetFocus(Child(name));
    PumpPending();
    EXPECT_EQ(FocusedName(), name) << name << " did not take the focus";
}

POINT ExpectedTopLeft(HWND window, int dpi) {
    const FormLayout& layout = Form1Layout();
    RECT outer{};
    GetWindowRect(window, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const long width = outer.right - outer.left, height = outer.bottom - outer.top;
    POINT at{ScaledForDpi(layout.left, dpi), ScaledForDpi(layout.top, dpi)};
    // With a work area from 0 to 1920, a window 800 wide placed at 1300 would end at 2100, so it
    // moves to 1120. One wider than the area starts at its left edge.
    if (at.x + width > work.right) at.x = std::max(work.left, work.right - width);
    if (at.y + height > work.bottom) at.y = std::max(work.top, work.bottom - height);
    return at;
}
