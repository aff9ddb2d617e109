// The operator window as native Win32 controls, built from the form's layout
// table: a fixed top-level window with edits, push buttons, labels, a sunken
// frame and the received view at their places, in their tab order, with a
// peer for every field. The keyboard goes through the dialog manager, with
// Enter and Esc taken out: they start nothing. The table is drawn for 96
// pixels per inch; the window scales it by its monitor's density, and again
// when it moves to a monitor of another one.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/window_system.h"
#include "win32/owned_handles.h"

// The density the layout table is drawn for.
constexpr int kLayoutDpi = 96;
// A length of the table at `dpi` pixels per inch, rounded to the nearest
// pixel (halves away from zero).
int ScaledForDpi(int pixels, int dpi);
// A place of the table at `dpi`: its edges are scaled, so controls that
// touch or line up at 96 still do.
LayoutRect ScaledForDpi(const LayoutRect& place, int dpi);
// The program's icon (resource 1 of `module`) at `pixels` square, or nullptr
// when the module has none. The caller destroys it.
HICON LoadProgramIcon(HINSTANCE module, int pixels);

std::unique_ptr<FormWindow> BuildWin32FormWindow(const FormLayout& layout, FormEvents& events);

// The event loop hands every message it takes from the queue to this first.
// True: the message belonged to a form window's keyboard handling (Tab and
// Shift+Tab moved the focus, Enter or Esc was swallowed, or the dialog
// manager dispatched it itself); the loop must then neither translate nor
// dispatch it. False: translate and dispatch it as usual.
bool Win32FormWindowPreTranslate(MSG& message);

class Win32LineViewPeer;
class Win32ListPeer;

class Win32FormWindow : public FormWindow {
public:
    // Control identifiers start well above IDOK and IDCANCEL, which the
    // dialog manager sends for Enter and Esc.
    static constexpr int kFirstControlId = 100; // + tab position
    static constexpr int kFirstLabelId = 200;   // + row of the label table
    static constexpr int kFirstBevelId = 300;   // + row of the frame table

    Win32FormWindow(const FormLayout& layout, FormEvents& events);
    ~Win32FormWindow() override;
    Win32FormWindow(const Win32FormWindow&) = delete;
    Win32FormWindow& operator=(const Win32FormWindow&) = delete;

    // Shows the window and puts the focus on the first control of the tab order.
    void Show() override;
    EditPeer* Edit(const std::string& name) override;
    LineViewPeer* LineView(const std::string& name) override;
    ListPeer* List(const std::string& name) override;

    // The top-level window and the control, label or frame of that name (for
    // tests and pictures); nullptr when there is none.
    HWND Handle() const { return window_.Get(); }
    HWND Child(const std::string& name) const;
    // The tooltip window that shows the hints.
    HWND Hints() const { return hints_; }
    // The pixels per inch the window is laid out for.
    int Dpi() const { return dpi_; }

private:
    // A child and its place in the table; a label's width is its caption's.
    struct Placed {
        HWND handle;
        LayoutRect design;
        bool sizedToText;
        bool viewFont;
    };
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The control that takes the focus when the window becomes active.
    HWND FocusOnActivation() const;
    // The child's place at the window's density.
    LayoutRect PlaceAtDpi(const Placed& child, const std::wstring& caption) const;
    // The whole window around the table's client area at `dpi`.
    SIZE FrameAtDpi(int dpi) const;
    // Makes the fonts and icons for dpi_, hands them to the window and its
    // children, and deletes the ones they replace.
    void TakeFontsAndIcons();
    // Sizes the window round the client area at dpi_, at `topLeft` on the
    // screen, and puts every child at its place.
    void LayOut(POINT topLeft);

    // The members go in the reverse of this order, also when the constructor
    // stops part-way: the peers, then the window with its controls and hints
    // (its user data cleared first), then the fonts and icons it drew with.
    const FormLayout& layout_;
    int dpi_ = kLayoutDpi;
    int viewFontPixels_ = 0;
    std::vector<Placed> placed_;
    OwnedIcon smallIcon_;
    OwnedIcon bigIcon_;
    OwnedFont font_;
    OwnedFont viewFont_;

    FormEvents& events_;
    // Held from WM_NCCREATE on, given up at WM_NCDESTROY.
    OwnedObjectWindow window_;
    // A popup the window owns: Windows destroys it with the window.
    HWND hints_ = nullptr;
    HWND firstTabStop_ = nullptr;
    HWND lastFocus_ = nullptr;
    SIZE frameSize_{}; // the whole window around the fixed client area
    std::map<int, std::string> buttonOfId_;
    std::map<int, std::string> listOfId_;
    std::map<std::string, HWND> children_;
    // The peers point into the controls.
    std::map<std::string, std::unique_ptr<EditPeer>> edits_;
    std::map<std::string, std::unique_ptr<Win32LineViewPeer>> views_;
    std::map<std::string, std::unique_ptr<ListPeer>> lists_;
};
