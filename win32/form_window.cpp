#include "win32/form_window.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/form_placement.h"
#include "shared/cp1250.h"
#include "system/wide_text.h"
#include "win32/form_peers.h"
#include "win32/view_menu.h"

namespace {

constexpr wchar_t kWindowClass[] = L"UlkOperatorForm";
constexpr DWORD kFrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFrameExStyle = 0;
// Edits take no length limit of their own: a hand-built frame in notation
// can be far longer than the control's default of 32767 characters and must
// reach the send command whole.
constexpr LPARAM kNoTextLimit = 0x7FFFFFFE;
// The hints' widest line at the table's density.
constexpr int kHintWidth = 600;
// The icon's id in every shipped program's resources (packaging/windows/version.rc.in).
constexpr int kProgramIconId = 1;

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

// The density calls came with later Windows versions than the program runs
// on: each is looked up in user32 and, where it is missing, done without.
template <typename Function> Function User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

// A density no monitor has counts as the table's own.
int UsableDpi(int dpi) { return dpi >= 48 && dpi <= 960 ? dpi : kLayoutDpi; }

// The monitor's density for a window of a per-monitor aware program, the
// system's on a Windows without GetDpiForWindow (before 10 1607), 96 for
// a program Windows scales itself.
int DpiOfWindow(HWND window) {
    using GetDpi = UINT(WINAPI*)(HWND);
    static const auto getDpi = User32Function<GetDpi>("GetDpiForWindow");
    int dpi = getDpi != nullptr ? static_cast<int>(getDpi(window)) : 0;
    if (dpi <= 0) {
        if (HDC dc = GetDC(window)) {
            dpi = GetDeviceCaps(dc, LOGPIXELSY);
            ReleaseDC(window, dc);
        }
    }
    return UsableDpi(dpi);
}

int SystemMetricAtDpi(int index, int dpi) {
    using ForDpi = int(WINAPI*)(int, UINT);
    static const auto forDpi = User32Function<ForDpi>("GetSystemMetricsForDpi");
    const int value = forDpi != nullptr ? forDpi(index, static_cast<UINT>(dpi)) : 0;
    return value > 0 ? value : GetSystemMetrics(index);
}

std::wstring Wide(const char* utf8) { return WideFromCp1250(Utf8ToCp1250(utf8 != nullptr ? utf8 : "")); }

// A push button reads "&" as the mark of an access key; the window has none,
// so a literal "&" must stay a literal.
std::wstring WithoutAccessKey(std::wstring caption) {
    for (std::size_t at = caption.find(L'&'); at != std::wstring::npos; at = caption.find(L'&', at + 2))
        caption.insert(at, 1, L'&');
    return caption;
}

HFONT FontOfPixels(const char* family, int pixels) {
    const std::wstring face = Wide(family);
    // A negative height asks for the character height, as the design gives it.
    return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, EASTEUROPE_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
}

int TextWidth(HWND window, HFONT font, const std::wstring& text) {
    HDC dc = GetDC(window);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return size.cx;
}

// The multi-line edit asks for every key, Tab included, which would keep
// the focus in the view for good: here it asks for none of the keys the
// dialog manager moves the focus with.
// The edit control's own procedure sits in the view's user data, so the
// subclassing needs nothing beyond user32.
// Its context menu is the window's own (win32/view_menu.h).
LRESULT CALLBACK ViewProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(view, GWLP_USERDATA));
    if (ViewMenuMessage(view, message, wParam, lParam)) return 0;
    const LRESULT result = CallWindowProcW(original, view, message, wParam, lParam);
    if (message == WM_GETDLGCODE) return result & ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    return result;
}

void SubclassView(HWND view) {
    const LONG_PTR original = GetWindowLongPtrW(view, GWLP_WNDPROC);
    SetWindowLongPtrW(view, GWLP_USERDATA, original);
    SetWindowLongPtrW(view, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ViewProc));
}

// The common controls (the hints' tooltip class) are loaded only when a
// window is built: the unattended run, which has none, never maps them.
void InitCommonControlsOnce() {
    static const bool done = [] {
        HMODULE module = LoadLibraryW(L"comctl32.dll");
        if (module == nullptr) return false;
        using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        const auto init =
            reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(module, "InitCommonControlsEx")));
        if (init == nullptr) return false;
        const INITCOMMONCONTROLSEX common{sizeof common, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        return init(&common) != FALSE;
    }();
    (void)done;
}

// The form windows whose keyboard goes through the dialog manager.
std::vector<HWND>& DialogWindows() {
    static std::vector<HWND> windows;
    return windows;
}

bool IsEnterOrEsc(const MSG& message) {
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return message.wParam == VK_RETURN || message.wParam == VK_ESCAPE;
    default: return false;
    }
}

void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, kWindowClass, &existing)) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The program's icon at the system's sizes, shared (never destroyed),
    // or the stock one for a program that carries none.
    const auto shared = [instance](int metric) {
        const int pixels = GetSystemMetrics(metric);
        return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, pixels, pixels,
                                             LR_DEFAULTCOLOR | LR_SHARED));
    };
    windowClass.hIcon = shared(SM_CXICON);
    if (windowClass.hIcon == nullptr)
        windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    windowClass.hIconSm = shared(SM_CXSMICON);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass)) throw std::runtime_error("the window class cannot be registered");
}

} // namespace

int ScaledForDpi(int pixels, int dpi) { return MulDiv(pixels, dpi, kLayoutDpi); }

LayoutRect ScaledForDpi(const LayoutRect& place, int dpi) {
    const int left = ScaledForDpi(place.left, dpi);
    const int top = ScaledForDpi(place.top, dpi);
    return {left, top, ScaledForDpi(place.left + place.width, dpi) - left,
            ScaledForDpi(place.top + place.height, dpi) - top};
}

HICON LoadProgramIcon(HINSTANCE module, int pixels) {
    return static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, pixels, pixels, LR_DEFAULTCOLOR));
}

bool Win32FormWindowPreTranslate(MSG& message) {
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST) return false;
    for (HWND form : DialogWindows()) {
        if (message.hwnd != form && !IsChild(form, message.hwnd)) continue;
        // No button is the default or the cancel button: the keys that would
        // click them reach nobody.
        if (IsEnterOrEsc(message)) return true;
        return IsDialogMessageW(form, &message) != FALSE;
    }
    return false;
}

std::unique_ptr<FormWindow> BuildWin32FormWindow(const FormLayout& layout, FormEvents& events) {
    return std::make_unique<Win32FormWindow>(layout, events);
}

Win32FormWindow::Win32FormWindow(const FormLayout& layout, FormEvents& events) : layout_(layout), events_(events) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    InitCommonControlsOnce();
    RegisterWindowClass(instance, &Win32FormWindow::WindowProc);
    viewFontPixels_ = layout.fontPixels;
    for (std::size_t i = 0; i < layout.controlCount; ++i)
        if (layout.controls[i].kind == ControlKind::LineView) viewFontPixels_ = layout.controls[i].fontPixels;

    // The design gives the client area; the frame is added around it. The
    // window is made at the table's size and laid out for its monitor's
    // density once it exists and has one.
    const std::wstring caption = Wide(layout.captionUtf8);
    frameSize_ = FrameAtDpi(kLayoutDpi);
    // WM_NCCREATE hands the window to window_: from then on, whatever throws
    // below, it is destroyed with this object's members.
    const HWND created = CreateWindowExW(kFrameExStyle, kWindowClass, caption.c_str(), kFrameStyle, layout.left,
                                         layout.top, frameSize_.cx, frameSize_.cy, nullptr, nullptr, instance, this);
    if (created == nullptr)
        throw std::runtime_error("the operator window cannot be created (error " + std::to_string(GetLastError()) +
                                 ")");
    dpi_ = DpiOfWindow(window_.Get());
    TakeFontsAndIcons();

    auto place = [&](const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle,
                     const Placed& design, int id) {
        const LayoutRect r = PlaceAtDpi(design, text);
        HWND child = CreateWindowExW(
            exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, r.left, r.top, r.width,
            r.height, window_.Get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (child == nullptr) throw std::runtime_error("a control of the operator window cannot be created");
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(design.viewFont ? viewFont_.Get() : font_.Get()),
                     FALSE);
        placed_.push_back(design);
        placed_.back().handle = child;
        return child;
    };

    // Created in tab order: the dialog manager walks the children in the
    // order they were created (their z-order, first on top).
    for (std::size_t i = 0; i < layout.controlCount; ++i) {
        const ControlRow& row = layout.controls[i];
        const int id = kFirstControlId + static_cast<int>(i);
        const Placed design{nullptr, row.place, false, row.kind == ControlKind::LineView};
        HWND child = nullptr;
        switch (row.kind) {
        case ControlKind::Edit: {
            // Read-only still takes the focus and lets the text be selected and copied.
            const DWORD readOnly = row.readOnly ? ES_READONLY : 0;
            child = place(L"EDIT", Wide(row.textUtf8), WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | readOnly,
                          WS_EX_CLIENTEDGE, design, id);
            SendMessageW(child, EM_SETLIMITTEXT, kNoTextLimit, 0);
            edits_[row.name] = std::make_unique<Win32EditPeer>(child);
            break;
        }
        case ControlKind::Button:
            // BS_PUSHBUTTON, never BS_DEFPUSHBUTTON: no button is the default one.
            child = place(L"BUTTON", WithoutAccessKey(Wide(row.textUtf8)), WS_TABSTOP | BS_PUSHBUTTON, 0, design, id);
            buttonOfId_[id] = row.name;
            break;
        case ControlKind::LineView: {
            // The layout's scroll bars: a horizontal one only. ES_AUTOVSCROLL
            // still brings the newest line into sight; the wheel and the keys
            // scroll up and down.
            child = place(L"EDIT", Wide(row.textUtf8),
                          WS_TABSTOP | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                              ES_NOHIDESEL,
                          WS_EX_CLIENTEDGE, design, id);
            SendMessageW(child, EM_SETLIMITTEXT, kNoTextLimit, 0);
            SubclassView(child);
            views_[row.name] = std::make_unique<Win32LineViewPeer>(child);
            break;
        }
        case ControlKind::List:
            // Of exactly the table's height, whole rows or not; no sorting:
            // the rows stay in the order given.
            child = place(L"LISTBOX", L"", WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                          WS_EX_CLIENTEDGE, design, id);
            listOfId_[id] = row.name;
            lists_[row.name] = std::make_unique<Win32ListPeer>(child);
            break;
        }
        children_[row.name] = child;
        if (firstTabStop_ == nullptr) firstTabStop_ = child;
    }

    for (std::size_t i = 0; i < layout.labelCount; ++i) {
        const LabelRow& row = layout.labels[i];
        const Placed design{nullptr, {row.left, row.top, 0, row.height}, true, false};
        // SS_NOPREFIX: a label has no access key; "&" is a literal.
        children_[row.name] = place(L"STATIC", Wide(row.captionUtf8), SS_LEFT | SS_NOPREFIX, 0, design,
                                    kFirstLabelId + static_cast<int>(i));
    }

    // Last, so that they lie beneath every other control; a static control
    // lets clicks through to what lies beneath it.
    for (std::size_t i = 0; i < layout.bevelCount; ++i) {
        const BevelRow& row = layout.bevels[i];
        const Placed design{nullptr, row.place, false, false};
        HWND bevel = place(L"STATIC", L"", SS_SUNKEN, 0, design, kFirstBevelId + static_cast<int>(i));
        SetWindowPos(bevel, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        children_[row.name] = bevel;
    }

    hints_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_.Get(), nullptr, instance, nullptr);
    if (hints_ != nullptr) {
        SendMessageW(hints_, TTM_SETMAXTIPWIDTH, 0, ScaledForDpi(kHintWidth, dpi_));
        for (std::size_t i = 0; i < layout.controlCount; ++i) {
            const ControlRow& row = layout.controls[i];
            if (row.hintUtf8 == nullptr) continue;
            std::wstring hint = Wide(row.hintUtf8);
            // The size every version of the common controls accepts.
            TOOLINFOW tool{};
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = window_.Get();
            tool.uId = reinterpret_cast<UINT_PTR>(children_[row.name]);
            tool.lpszText = hint.data();
            SendMessageW(hints_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }

    // Its place on the screen is the table's too, scaled as Windows places a
    // window it scales itself, where the window fits there. Where it would
    // reach past the edge of its monitor's work area (at 96 on a 1280-pixel
    // screen, at 150% on a 1920 x 1080 one), it is moved left and up as far
    // as it must to lie on the work area, never past the area's top-left
    // corner, so no button is off the screen.
    POINT topLeft{ScaledForDpi(layout.left, dpi_), ScaledForDpi(layout.top, dpi_)};
    {
        const SIZE frame = FrameAtDpi(dpi_);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromPoint(topLeft, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& work = monitor.rcWork;
            const ScreenPoint placed =
                PlacedOnArea({static_cast<int>(topLeft.x), static_cast<int>(topLeft.y)}, frame.cx, frame.cy,
                             {work.left, work.top, work.right - work.left, work.bottom - work.top});
            topLeft = {placed.x, placed.y};
        }
    }
    LayOut(topLeft);
    DialogWindows().push_back(window_.Get());
}

LayoutRect Win32FormWindow::PlaceAtDpi(const Placed& child, const std::wstring& caption) const {
    if (!child.sizedToText) return ScaledForDpi(child.design, dpi_);
    // Measured with the font of this density, not scaled from 96's.
    return {ScaledForDpi(child.design.left, dpi_), ScaledForDpi(child.design.top, dpi_),
            TextWidth(window_.Get(), font_.Get(), caption), ScaledForDpi(child.design.height, dpi_)};
}

SIZE Win32FormWindow::FrameAtDpi(int dpi) const {
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustForDpi>("AdjustWindowRectExForDpi");
    const RECT client{0, 0, ScaledForDpi(layout_.clientWidth, dpi), ScaledForDpi(layout_.clientHeight, dpi)};
    RECT outer = client;
    if (adjustForDpi == nullptr || !adjustForDpi(&outer, kFrameStyle, FALSE, kFrameExStyle, static_cast<UINT>(dpi))) {
        outer = client;
        AdjustWindowRectEx(&outer, kFrameStyle, FALSE, kFrameExStyle);
    }
    return {outer.right - outer.left, outer.bottom - outer.top};
}

void Win32FormWindow::TakeFontsAndIcons() {
    // The controls keep drawing with the old fonts until they have the new
    // ones: the old go only when the new take their place, at the end.
    OwnedFont font(FontOfPixels(layout_.fontFamily, ScaledForDpi(layout_.fontPixels, dpi_)));
    OwnedFont viewFont(FontOfPixels(layout_.fontFamily, ScaledForDpi(viewFontPixels_, dpi_)));
    SendMessageW(window_.Get(), WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
    for (const Placed& child : placed_)
        SendMessageW(child.handle, WM_SETFONT, reinterpret_cast<WPARAM>(child.viewFont ? viewFont.Get() : font.Get()),
                     FALSE);

    // The title bar's and the taskbar's icon drawn for this density; without
    // one of its own (nullptr) the window shows its class's.
    HINSTANCE instance = GetModuleHandleW(nullptr);
    OwnedIcon smallIcon(LoadProgramIcon(instance, SystemMetricAtDpi(SM_CXSMICON, dpi_)));
    OwnedIcon bigIcon(LoadProgramIcon(instance, SystemMetricAtDpi(SM_CXICON, dpi_)));
    SendMessageW(window_.Get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.Get()));
    SendMessageW(window_.Get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.Get()));

    font_ = std::move(font);
    viewFont_ = std::move(viewFont);
    smallIcon_ = std::move(smallIcon);
    bigIcon_ = std::move(bigIcon);
}

void Win32FormWindow::LayOut(POINT topLeft) {
    frameSize_ = FrameAtDpi(dpi_);
    // A minimized window takes its new size when it is restored: a restore
    // asks for a size, and WM_WINDOWPOSCHANGING gives it frameSize_.
    if (!IsIconic(window_.Get())) {
        SetWindowPos(window_.Get(), nullptr, topLeft.x, topLeft.y, frameSize_.cx, frameSize_.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // The client area is what must come out exact; the frame Windows
        // draws may differ from the one computed (a Windows that scales no
        // frames, a theme), and the difference goes to the frame.
        RECT client{};
        GetClientRect(window_.Get(), &client);
        const int wider = ScaledForDpi(layout_.clientWidth, dpi_) - client.right;
        const int taller = ScaledForDpi(layout_.clientHeight, dpi_) - client.bottom;
        if (wider != 0 || taller != 0) {
            frameSize_ = {frameSize_.cx + wider, frameSize_.cy + taller};
            SetWindowPos(window_.Get(), nullptr, 0, 0, frameSize_.cx, frameSize_.cy,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    for (const Placed& child : placed_) {
        const LayoutRect r = PlaceAtDpi(child, child.sizedToText ? WindowTextOf(child.handle) : std::wstring());
        SetWindowPos(child.handle, nullptr, r.left, r.top, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (hints_ != nullptr) SendMessageW(hints_, TTM_SETMAXTIPWIDTH, 0, ScaledForDpi(kHintWidth, dpi_));
}

Win32FormWindow::~Win32FormWindow() {
    // The members destroy the rest, in the order the class gives.
    auto& windows = DialogWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), window_.Get()), windows.end());
}

void Win32FormWindow::Show() {
    ShowWindow(window_.Get(), SW_SHOWNORMAL);
    UpdateWindow(window_.Get());
    SetForegroundWindow(window_.Get());
    if (!IsChild(window_.Get(), GetFocus()))
        if (HWND focus = FocusOnActivation()) SetFocus(focus);
}

HWND Win32FormWindow::FocusOnActivation() const {
    if (lastFocus_ != nullptr && IsChild(window_.Get(), lastFocus_) && IsWindowEnabled(lastFocus_)) return lastFocus_;
    if (firstTabStop_ == nullptr || IsWindowEnabled(firstTabStop_)) return firstTabStop_;
    return GetNextDlgTabItem(window_.Get(), firstTabStop_, FALSE);
}

EditPeer* Win32FormWindow::Edit(const std::string& name) {
    const auto it = edits_.find(name);
    return it == edits_.end() ? nullptr : it->second.get();
}

LineViewPeer* Win32FormWindow::LineView(const std::string& name) {
    const auto it = views_.find(name);
    return it == views_.end() ? nullptr : it->second.get();
}

ListPeer* Win32FormWindow::List(const std::string& name) {
    const auto it = lists_.find(name);
    return it == lists_.end() ? nullptr : it->second.get();
}

HWND Win32FormWindow::Child(const std::string& name) const {
    const auto it = children_.find(name);
    return it == children_.end() ? nullptr : it->second;
}

LRESULT CALLBACK Win32FormWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_.Reset(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT Win32FormWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        if (const auto list = listOfId_.find(LOWORD(wParam));
            list != listOfId_.end() && HIWORD(wParam) == LBN_SELCHANGE) {
            const int row = static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lParam), LB_GETCURSEL, 0, 0));
            const std::string name = list->second; // the handler may run a nested wait
            if (row >= 0) events_.RowSelected(name, row);
            return 0;
        }
        // Only the buttons' own identifiers: IDOK and IDCANCEL from the dialog
        // manager, or anything else, start nothing.
        if (HIWORD(wParam) != BN_CLICKED) break;
        const auto button = buttonOfId_.find(LOWORD(wParam));
        if (button == buttonOfId_.end()) return 0;
        const std::string name = button->second; // the handler may run a nested wait
        events_.ButtonClicked(name);
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        // Read-only edits keep the white of a field; labels and the frame take
        // the window's button face.
        const auto control = reinterpret_cast<HWND>(lParam);
        wchar_t kind[16] = {};
        GetClassNameW(control, kind, 16);
        if (lstrcmpiW(kind, L"Edit") != 0) break;
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_ACTIVATE:
        // A plain window does not keep its focused control over a switch to
        // another window as a dialog does: it is noted here and given back.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (IsChild(window_.Get(), focus)) lastFocus_ = focus;
            return 0;
        }
        if (HWND focus = FocusOnActivation()) SetFocus(focus);
        return 0;
    case WM_SYSCOMMAND:
        // The frame offers neither, but the commands can still be sent.
        if ((wParam & 0xFFF0) == SC_MAXIMIZE || (wParam & 0xFFF0) == SC_SIZE) return 0;
        break;
    case WM_WINDOWPOSCHANGING: {
        // Fixed size, whoever asks for another; a minimized window has its own.
        auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!IsIconic(window_.Get()) && !(position->flags & SWP_NOSIZE)) {
            position->cx = frameSize_.cx;
            position->cy = frameSize_.cy;
        }
        break;
    }
    case WM_GETDPISCALEDSIZE: {
        // The size on a monitor of another density is the table's there, not
        // the present one stretched: Windows then suggests that size below.
        *reinterpret_cast<SIZE*>(lParam) = FrameAtDpi(UsableDpi(static_cast<int>(LOWORD(wParam))));
        return TRUE;
    }
    case WM_DPICHANGED: {
        // Moved to a monitor of another density, or its density changed: the
        // window goes where Windows suggests, laid out and lettered anew.
        RECT place{};
        if (lParam != 0)
            place = *reinterpret_cast<const RECT*>(lParam);
        else
            GetWindowRect(window_.Get(), &place);
        dpi_ = UsableDpi(HIWORD(wParam));
        TakeFontsAndIcons();
        LayOut({place.left, place.top});
        RedrawWindow(window_.Get(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        return 0;
    }
    case WM_GETMINMAXINFO: {
        // The default processing of WM_WINDOWPOSCHANGING keeps a window
        // within these bounds, by default about the screen's size: the fixed
        // size must fit them even where a dense monitor's scaled window is
        // larger than the screen.
        auto* bounds = reinterpret_cast<MINMAXINFO*>(lParam);
        bounds->ptMaxTrackSize.x = std::max<LONG>(bounds->ptMaxTrackSize.x, frameSize_.cx);
        bounds->ptMaxTrackSize.y = std::max<LONG>(bounds->ptMaxTrackSize.y, frameSize_.cy);
        return 0;
    }
    case WM_NCDESTROY: {
        // Destroyed by Windows (a creation that failed after WM_NCCREATE, or
        // a DestroyWindow from elsewhere): the handle is no longer ours, and
        // the hints went with their owner.
        hints_ = nullptr;
        const HWND gone = window_.Release();
        return DefWindowProcW(gone, message, wParam, lParam);
    }
    case WM_CLOSE:
        // The form closes its socket; the window goes out of sight and the
        // loop ends, as when the last window of a program closes. The window
        // itself lives as long as this object, which the form owns.
        events_.Closing();
        ShowWindow(window_.Get(), SW_HIDE);
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcW(window_.Get(), message, wParam, lParam);
}
