// The native window's look, read back from the real window handles: every
// control's kind, text, place, read-only state, font and tab position against
// the form's table, the labels and the frame, the hints, and the fixed frame.
#include <map>

#include "tests/win32/native_window_fixture.h"

// After <windows.h>, which the fixture brings.
#include <commctrl.h>

namespace {

ClientRect RectOf(const LayoutRect& r) { return {r.left, r.top, r.width, r.height}; }

LONG_PTR StyleOf(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

// A control that was not given a font answers WM_GETFONT with null. The check then fails without
// ending the test, and the zeroed LOGFONTW makes the caller's comparisons fail too, instead of
// reading a bad handle.
LOGFONTW FontOf(HWND window) {
    LOGFONTW font{};
    auto handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    EXPECT_NE(handle, nullptr);
    if (handle != nullptr) GetObjectW(handle, sizeof font, &font);
    return font;
}

// A DC from GetDC starts with the system font, so the control's own font has to be selected before
// measuring. The old font goes back before the release; the control's font is merely borrowed and
// must not be deleted here.
int TextWidthIn(HWND control, const std::wstring& text) {
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size.cx;
}

struct LabelCase {
    const char* label;
    const char* field;
    bool fieldToTheRight; // else below
};

// Holds one row for each label of the form's table. The label test compares the two counts, so a
// label added to the form needs a row here as well.
const LabelCase kLabelFields[] = {
    {"Label3", "EditIP", true},    {"Label5", "EditPort", true}, {"Label2", "EditZas", true},
    {"Label1", "EditVysl", false}, {"Label6", "EditErr", false}, {"Label4", "RichEdit2", false},
    {"Label7", "EditCena", true},  {"Label8", "EditVS", true},   {"Label9", "EditBack", true},
    {"Label10", "EditF", true},
};

} // namespace

using NativeLayout = NativeWindowTest;

// Walks the table and the dialog manager's tab order in step: a row's index in layout.controls is
// also its expected tab position, so reordering the rows changes what is asked of the window.
TEST_F(NativeLayout, EveryControlHasItsKindTextPlaceFontAndTabPosition) {
    const FormLayout& layout = Form1Layout();
    // A few rows written out once more, as a guard on the table itself.
    EXPECT_EQ(PlaceOf(Child("EditIP")), (ClientRect{93, 13, 108, 24}));
    EXPECT_EQ(PlaceOf(Child("RichEdit2")), (ClientRect{351, 100, 642, 418}));
    EXPECT_EQ(TextOf(Child("ButtonDel")), WideOfUtf8("Výmaz příjmu"));

    // With no starting control, GetNextDlgTabItem gives the window's first tab stop.
    HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
    HWND tabStop = first;
    for (std::size_t tab = 0; tab < layout.controlCount; ++tab) {
        const ControlRow& row = layout.controls[tab];
        SCOPED_TRACE(row.name);
        HWND control = Child(row.name);
        ASSERT_NE(control, nullptr);
        const LONG_PTR style = StyleOf(control);
        EXPECT_EQ(tabStop, control) << "tab position " << tab;
        // Steps on from the window's own current stop, not from the table's row, so after one
        // mismatch the later positions still show the real order.
        tabStop = GetNextDlgTabItem(window, tabStop, FALSE);
        EXPECT_TRUE(style & WS_TABSTOP);
        EXPECT_TRUE(IsWindowEnabled(control));
        EXPECT_EQ(PlaceOf(control), RectOf(row.place));
        EXPECT_EQ(TextOf(control), WideOfUtf8(row.textUtf8));
        // The dialog manager turns Enter and Esc into commands with the ids IDOK and IDCANCEL. A
        // control carrying either id would seem to be clicked by those keys.
        const int id = GetDlgCtrlID(control);
        EXPECT_NE(id, IDOK);
        EXPECT_NE(id, IDCANCEL);

        const LOGFONTW font = FontOf(control);
        // A negative lfHeight asks for a character height rather than a cell height, so a row of
        // 13 pixels must read back as -13.
        EXPECT_EQ(font.lfHeight, -row.fontPixels);
        EXPECT_EQ(std::wstring(font.lfFaceName), L"Arial");
        EXPECT_EQ(font.lfCharSet, EASTEUROPE_CHARSET);
        EXPECT_EQ(font.lfWeight, FW_NORMAL);
        EXPECT_FALSE(font.lfItalic);

        switch (row.kind) {
        case ControlKind::Edit:
            EXPECT_EQ(ClassOf(control), L"Edit");
            EXPECT_FALSE(style & ES_MULTILINE);
            EXPECT_TRUE(style & ES_AUTOHSCROLL);
            EXPECT_EQ((style & ES_READONLY) != 0, row.readOnly);
            // The control's default of 32767 characters would cut a long frame.
            EXPECT_GE(static_cast<std::size_t>(SendMessageW(control, EM_GETLIMITTEXT, 0, 0)), std::size_t{1} << 30);
            break;
        case ControlKind::Button:
            EXPECT_EQ(ClassOf(control), L"Button");
            // The button type is a number in the low bits, not a set of flags, and BS_PUSHBUTTON
            // is 0. It has to be masked out and compared, since testing it with & alone would give
            // 0 for any button.
            EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
            EXPECT_EQ(SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
            break;
        case ControlKind::LineView:
            EXPECT_EQ(ClassOf(control), L"Edit");
            EXPECT_TRUE(style & ES_MULTILINE);
            EXPECT_TRUE(style & ES_READONLY);
            // A horizontal scroll bar only, as the layout gives it.
            EXPECT_FALSE(style & WS_VSCROLL);
            EXPECT_TRUE(style & WS_HSCROLL);
            // Without ES_AUTOHSCROLL a multi-line edit wraps its lines.
            EXPECT_TRUE(style & ES_AUTOHSCROLL);
            break;
        case ControlKind::List:
            EXPECT_EQ(ClassOf(control), L"ListBox");
            // Reports the operator's selection; its height is the table's, not whole rows'.
            EXPECT_TRUE(style & LBS_NOTIFY);
            EXPECT_TRUE(style & LBS_NOINTEGRALHEIGHT);
            // A sorted list would order rows by their text and lose the order in which they were
            // inserted.
            EXPECT_FALSE(style & LBS_SORT);
            break;
        }
    }
    // After controlCount steps the walk must be back where it began. A tab stop that the table
    // does not list would leave it one short.
    EXPECT_EQ(tabStop, first) << "the tab order does not come round to EditIP";
}

TEST_F(NativeLayout, LabelsSitAtTheirPlacesSizedToCaptionsAndOutOfTheTabOrder) {
    const FormLayout& layout = Form1Layout();
    std::map<std::string, const LabelRow*> rows;
    for (std::size_t i = 0; i < layout.labelCount; ++i) rows[layout.labels[i].name] = &layout.labels[i];
    // Equal counts here, and each distinct name of kLabelFields found below, together prove that
    // both lists name the same labels.
    ASSERT_EQ(rows.size(), std::size(kLabelFields));
    for (const LabelCase& c : kLabelFields) {
        SCOPED_TRACE(c.label);
        // Has to end the test on a missing name: operator[] below would insert a null pointer,
        // which is then dereferenced.
        ASSERT_TRUE(rows.count(c.label));
        const LabelRow& row = *rows[c.label];
        HWND label = Child(c.label);
        HWND field = Child(c.field);
        ASSERT_TRUE(label != nullptr && field != nullptr);
        EXPECT_EQ(ClassOf(label), L"Static");
        EXPECT_EQ(TextOf(label), WideOfUtf8(row.captionUtf8));
        const ClientRect at = PlaceOf(label);
        EXPECT_EQ(at.left, row.left);
        EXPECT_EQ(at.top, row.top);
        EXPECT_EQ(at.height, 16);
        EXPECT_GE(at.width, TextWidthIn(label, TextOf(label)));
        EXPECT_EQ(FontOf(label).lfHeight, -13);
        const LONG_PTR style = StyleOf(label);
        EXPECT_FALSE(style & WS_TABSTOP);
        EXPECT_TRUE(style & SS_NOPREFIX) << "a label caption would read & as an access key";
        const ClientRect f = PlaceOf(field);
        // left + width - 1 is the label's last pixel column, so a label may touch its field but
        // not overlap it. For a field below, just the top edges are compared.
        if (c.fieldToTheRight)
            EXPECT_LT(at.left + at.width - 1, f.left);
        else
            EXPECT_LT(at.top, f.top);
    }
    // The transaction labels end just before their fields at 160.
    for (const char* name : {"Label7", "Label8", "Label9", "Label10"}) {
        const ClientRect at = PlaceOf(Child(name));
        // A field at 160 leaves 159 as the last free column. The lower bound of 140 catches a
        // label that is too narrow or sits too far left to read as belonging to its field.
        EXPECT_LE(at.left + at.width - 1, 159) << name;
        EXPECT_GE(at.left + at.width - 1, 140) << name;
    }
}

TEST_F(NativeLayout, FrameIsASunkenBoxBeneathTheTransactionControls) {
    HWND bevel = Child("Bevel1");
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(ClassOf(bevel), L"Static");
    EXPECT_EQ(PlaceOf(bevel), (ClientRect{13, 124, 324, 393}));
    EXPECT_TRUE(StyleOf(bevel) & SS_SUNKEN);
    EXPECT_FALSE(StyleOf(bevel) & WS_TABSTOP);
    // GW_HWNDNEXT gives the sibling next below in the z-order, so null means that nothing lies
    // under the frame.
    EXPECT_EQ(GetWindow(bevel, GW_HWNDNEXT), nullptr) << "the frame is not at the bottom of the z-order";
    for (const char* name :
         {"Button1", "ButtonRefund", "Button2", "EditCena", "EditVS", "EditBack", "EditF", "Label7", "Label10"}) {
        HWND inside = Child(name);
        const ClientRect r = PlaceOf(inside);
        EXPECT_GE(r.left, 13) << name;
        EXPECT_GE(r.top, 124) << name;
        // Right and bottom edges are exclusive, so a control may reach exactly 337 (13 + 324) and
        // 517 (124 + 393).
        EXPECT_LE(r.left + r.width, 13 + 324) << name;
        EXPECT_LE(r.top + r.height, 124 + 393) << name;
        const POINT centre{r.left + r.width / 2, r.top + r.height / 2};
        // The hit test returns the topmost visible child at a point in client coordinates. If the
        // frame or a neighbour lay over the control's centre, that window would come back instead.
        EXPECT_EQ(ChildWindowFromPointEx(window, centre, CWP_SKIPINVISIBLE), inside) << name << " is covered";
    }
}

TEST_F(NativeLayout, OnlyTheFourTopButtonsHaveHints) {
    // Keyed by handle, so the order in which the tools were added does not matter, and comparing
    // whole maps also catches a hint on any other control.
    const std::map<HWND, std::wstring> expected = {
        {Child("ButtonOpen"), WideOfUtf8("Otevření komunikačního kanálu")},
        {Child("ButtonZas"), WideOfUtf8("Přímé zaslání textu")},
        {Child("ButtonHB"), WideOfUtf8("Udržování spojení")},
        {Child("ButtonClose"), WideOfUtf8("Zavření komunikačního kanálu")},
    };
    HWND hints = form->Hints();
    ASSERT_NE(hints, nullptr);
    EXPECT_EQ(ClassOf(hints), TOOLTIPS_CLASSW);
    std::map<HWND, std::wstring> found;
    const auto tools = static_cast<UINT>(SendMessageW(hints, TTM_GETTOOLCOUNT, 0, 0));
    for (UINT i = 0; i < tools; ++i) {
        // TTM_ENUMTOOLSW copies the hint into this buffer without being told its length, so it
        // must have room for the longest hint.
        wchar_t text[256] = {};
        TOOLINFOW tool{};
        // The size without the structure's last, reserved member: common controls before version 6
        // refuse the full size.
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.lpszText = text;
        ASSERT_TRUE(SendMessageW(hints, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool)));
        // This flag says that uId holds a window handle; without it the cast below would make a
        // handle out of a plain number.
        EXPECT_TRUE(tool.uFlags & TTF_IDISHWND);
        found[reinterpret_cast<HWND>(tool.uId)] = text;
    }
    EXPECT_EQ(found, expected);
}

TEST_F(NativeLayout, WindowHasItsCaptionPlaceFixedFrameAndBackground) {
    EXPECT_EQ(TextOf(window), L"Socket application");
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 1005);
    EXPECT_EQ(client.bottom - client.top, 532);
    RECT outer{};
    GetWindowRect(window, &outer);
    // The place is computed, not written out, because it depends on the work area of the monitor
    // the test runs on.
    const POINT expected = ExpectedTopLeft(window, 96);
    EXPECT_EQ(outer.left, expected.x);
    EXPECT_EQ(outer.top, expected.y);
    // A class background given as a system colour is stored as its index plus one, so that index 0
    // differs from no brush.
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);

    const LONG_PTR style = StyleOf(window);
    // WS_CAPTION is made of two bits, WS_BORDER among them. Testing for non-zero would accept a
    // window with just a border.
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "a sizing border lets the operator resize";

    // The face that stands in for Arial must be a real one at that size.
    HDC dc = GetDC(window);
    // LOGFONTW holds what was asked for; the face and metrics of a DC tell what the font mapper
    // really chose. They must be read while the font is still selected.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Child("EditZas"), WM_GETFONT, 0, 0)));
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    // tmHeight is the cell, usually somewhat taller than the 13 pixels asked for, so a range is
    // accepted that leaves room for different substitute faces.
    EXPECT_GT(metrics.tmHeight, 10) << Narrow(face);
    EXPECT_LT(metrics.tmHeight, 20) << Narrow(face);
    EXPECT_EQ(metrics.tmCharSet, EASTEUROPE_CHARSET) << Narrow(face);
    RecordProperty("font_face", Narrow(face));
}

TEST_F(NativeLayout, WindowCanBeMinimizedButNeitherMaximizedNorResized) {
    RECT before{};
    GetWindowRect(window, &before);
    // Sent directly, the command does not depend on a maximize button in the title bar.
    SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpPending();
    EXPECT_FALSE(IsZoomed(window));
    // A fixed frame stops dragging by the mouse but not a size set from code, so the window itself
    // has to refuse this one. SWP_NOMOVE makes the 0, 0 position ignored.
    SetWindowPos(window, nullptr, 0, 0, 1200, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpPending();
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    // The refusal of other sizes must still let the window shrink to an icon and come back at its
    // full client size.
    ShowWindow(window, SW_MINIMIZE);
    PumpPending();
    EXPECT_TRUE(IsIconic(window));
    ShowWindow(window, SW_RESTORE);
    PumpPending();
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1005);
    EXPECT_EQ(client.bottom, 532);
}

// At 96 too the window keeps the table's place only where it fits: on a
// screen of 1280 pixels or less (Wine's is 1024 x 768) 330 + its width would
// put "Zavření" and "Výmaz příjmu" off it. It lies wholly on the work area.
TEST_F(NativeLayout, WindowTooWideForTheWorkAreaAtItsPlaceIsMovedOntoIt) {
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is filled in first.
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT& work = monitor.rcWork;
    RECT outer{};
    GetWindowRect(window, &outer);
    // For example, an outer width of 1011 ends at 1341: it fits a work area 1920 wide and skips,
    // while on one 1024 wide the window must start at 13.
    if (330 + (outer.right - outer.left) <= work.right) GTEST_SKIP() << "the window fits at its place here";
    EXPECT_EQ(outer.right, work.right) << "moved left just far enough";
    // Together with the right edge being flush, this needs a work area at least as wide as the
    // window.
    EXPECT_GE(outer.left, work.left);
    EXPECT_LE(outer.bottom, work.bottom);
    RECT close{};
    // GetWindowRect gives screen coordinates, as rcWork does, so the two compare directly;
    // PlaceOf's values would not.
    GetWindowRect(Child("ButtonClose"), &close);
    EXPECT_LE(close.right, work.right) << "Zavření is on the screen";
}
