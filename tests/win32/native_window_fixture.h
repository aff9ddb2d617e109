// What the native window tests share: the window built from the form's
// table with a recorder in place of the form, a message pump that runs the
// keyboard through the dialog manager as the program's loop does, and small
// helpers that read the real window handles back.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Unit1_layout.h"
#include "shared/cp1250.h"
#include "win32/form_window.h"

// What the window reported, in order: "click NAME" and "closing".
class EventRecorder : public FormEvents {
public:
    void ButtonClicked(const std::string& name) override { seen.push_back("click " + name); }
    void Closing() override { seen.push_back("closing"); }
    std::vector<std::string> seen;
};

// Handles every queued message as the program's loop does; notes a WM_QUIT
// instead of ending anything.
void PumpPending(bool* quitSeen = nullptr);
// Pumps for a while, so timers and posted work get their turn.
void PumpFor(std::chrono::milliseconds time);

// A key press on the focused control, as the keyboard delivers it: key down,
// its character where it has one, key up; with Shift held when asked.
void PressKey(WORD virtualKey, bool shift = false, wchar_t character = 0);

std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);
// Left, top, width, height in the client area of the control's parent.
struct ClientRect {
    int left, top, width, height;
    bool operator==(const ClientRect&) const = default;
};
ClientRect PlaceOf(HWND control);
void PrintTo(const ClientRect& r, std::ostream* os);
// Where the window belongs: the table's place scaled to the density, moved
// left and up only as far as its monitor's work area asks, never past the
// area's top-left corner.
POINT ExpectedTopLeft(HWND window, int dpi);
// UTF-8 for the messages of failed checks.
std::string Narrow(const std::wstring& text);
std::wstring WideOfUtf8(const char* utf8);

class NativeWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The named control, label or frame; fails the test when there is none.
    HWND Child(const char* name) const;
    // The name of the control that has the focus, or "(none)".
    std::string FocusedName() const;
    void FocusOn(const char* name);

    EventRecorder events;
    std::unique_ptr<FormWindow> built;
    Win32FormWindow* form = nullptr;
    HWND window = nullptr;
};
