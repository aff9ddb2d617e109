#include "platform/win32/win32_form_window.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/wide_text_win32.h"
#include "platform/cp1250.h"
#include "platform/win32/win32_form_peers.h"

namespace {

constexpr wchar_t kWindowClass[] = L"UlkOperatorForm";
constexpr DWORD kFrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFrameExStyle = 0;
// Edits take no length limit of their own: a hand-built frame in notation
// can be far longer than the control's default of 32767 characters and must
// reach the send command whole.
constexpr LPARAM kNoTextLimit = 0x7FFFFFFE;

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
LRESULT CALLBACK ViewProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(view, GWLP_USERDATA));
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
    windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass)) throw std::runtime_error("the window class cannot be registered");
}

} // namespace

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

Win32FormWindow::Win32FormWindow(const FormLayout& layout, FormEvents& events) : events_(events) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    InitCommonControlsOnce();
    RegisterWindowClass(instance, &Win32FormWindow::WindowProc);

    // The design gives the client area; the frame is added around it.
    RECT outer{0, 0, layout.clientWidth, layout.clientHeight};
    AdjustWindowRectEx(&outer, kFrameStyle, FALSE, kFrameExStyle);
    const std::wstring caption = Wide(layout.captionUtf8);
    frameSize_ = {outer.right - outer.left, outer.bottom - outer.top};
    window_ = CreateWindowExW(kFrameExStyle, kWindowClass, caption.c_str(), kFrameStyle, layout.left, layout.top,
                              frameSize_.cx, frameSize_.cy, nullptr, nullptr, instance, this);
    if (window_ == nullptr)
        throw std::runtime_error("the operator window cannot be created (error " + std::to_string(GetLastError()) +
                                 ")");

    font_ = FontOfPixels(layout.fontFamily, layout.fontPixels);
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    auto place = [&](const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle,
                     const LayoutRect& r, int id) {
        HWND child = CreateWindowExW(exStyle, windowClass, text.c_str(),
                                     WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, r.left, r.top, r.width, r.height,
                                     window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (child == nullptr) throw std::runtime_error("a control of the operator window cannot be created");
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return child;
    };

    // Created in tab order: the dialog manager walks the children in the
    // order they were created (their z-order, first on top).
    for (std::size_t i = 0; i < layout.controlCount; ++i) {
        const ControlRow& row = layout.controls[i];
        const int id = kFirstControlId + static_cast<int>(i);
        HWND child = nullptr;
        switch (row.kind) {
        case ControlKind::Edit: {
            // Read-only still takes the focus and lets the text be selected and copied.
            const DWORD readOnly = row.readOnly ? ES_READONLY : 0;
            child = place(L"EDIT", Wide(row.textUtf8), WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | readOnly,
                          WS_EX_CLIENTEDGE, row.place, id);
            SendMessageW(child, EM_SETLIMITTEXT, kNoTextLimit, 0);
            edits_[row.name] = std::make_unique<Win32EditPeer>(child);
            break;
        }
        case ControlKind::Button:
            // BS_PUSHBUTTON, never BS_DEFPUSHBUTTON: no button is the default one.
            child =
                place(L"BUTTON", WithoutAccessKey(Wide(row.textUtf8)), WS_TABSTOP | BS_PUSHBUTTON, 0, row.place, id);
            buttonOfId_[id] = row.name;
            break;
        case ControlKind::LineView: {
            // The layout's scroll bars: a horizontal one only. ES_AUTOVSCROLL
            // still brings the newest line into sight; the wheel and the keys
            // scroll up and down.
            child = place(L"EDIT", Wide(row.textUtf8),
                          WS_TABSTOP | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                              ES_NOHIDESEL,
                          WS_EX_CLIENTEDGE, row.place, id);
            SendMessageW(child, EM_SETLIMITTEXT, kNoTextLimit, 0);
            viewFont_ = FontOfPixels(layout.fontFamily, row.fontPixels);
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(viewFont_), FALSE);
            SubclassView(child);
            views_[row.name] = std::make_unique<Win32LineViewPeer>(child);
            break;
        }
        }
        children_[row.name] = child;
        if (firstTabStop_ == nullptr) firstTabStop_ = child;
    }

    for (std::size_t i = 0; i < layout.labelCount; ++i) {
        const LabelRow& row = layout.labels[i];
        const std::wstring text = Wide(row.captionUtf8);
        const LayoutRect r{row.left, row.top, TextWidth(window_, font_, text), row.height};
        // SS_NOPREFIX: a label has no access key; "&" is a literal.
        children_[row.name] = place(L"STATIC", text, SS_LEFT | SS_NOPREFIX, 0, r, kFirstLabelId + static_cast<int>(i));
    }

    // Last, so that they lie beneath every other control; a static control
    // lets clicks through to what lies beneath it.
    for (std::size_t i = 0; i < layout.bevelCount; ++i) {
        const BevelRow& row = layout.bevels[i];
        HWND bevel = place(L"STATIC", L"", SS_SUNKEN, 0, row.place, kFirstBevelId + static_cast<int>(i));
        SetWindowPos(bevel, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        children_[row.name] = bevel;
    }

    hints_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
    if (hints_ != nullptr) {
        SendMessageW(hints_, TTM_SETMAXTIPWIDTH, 0, 600);
        for (std::size_t i = 0; i < layout.controlCount; ++i) {
            const ControlRow& row = layout.controls[i];
            if (row.hintUtf8 == nullptr) continue;
            std::wstring hint = Wide(row.hintUtf8);
            // The size every version of the common controls accepts.
            TOOLINFOW tool{};
            tool.cbSize = TTTOOLINFOW_V2_SIZE;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = window_;
            tool.uId = reinterpret_cast<UINT_PTR>(children_[row.name]);
            tool.lpszText = hint.data();
            SendMessageW(hints_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }

    DialogWindows().push_back(window_);
}

Win32FormWindow::~Win32FormWindow() {
    // The peers point into the controls: they go first.
    edits_.clear();
    views_.clear();
    auto& windows = DialogWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), window_), windows.end());
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (font_ != nullptr) DeleteObject(font_);
    if (viewFont_ != nullptr) DeleteObject(viewFont_);
}

void Win32FormWindow::Show() {
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetForegroundWindow(window_);
    if (!IsChild(window_, GetFocus()))
        if (HWND focus = FocusOnActivation()) SetFocus(focus);
}

HWND Win32FormWindow::FocusOnActivation() const {
    if (lastFocus_ != nullptr && IsChild(window_, lastFocus_) && IsWindowEnabled(lastFocus_)) return lastFocus_;
    if (firstTabStop_ == nullptr || IsWindowEnabled(firstTabStop_)) return firstTabStop_;
    return GetNextDlgTabItem(window_, firstTabStop_, FALSE);
}

EditPeer* Win32FormWindow::Edit(const std::string& name) {
    const auto it = edits_.find(name);
    return it == edits_.end() ? nullptr : it->second.get();
}

LineViewPeer* Win32FormWindow::LineView(const std::string& name) {
    const auto it = views_.find(name);
    return it == views_.end() ? nullptr : it->second.get();
}

HWND Win32FormWindow::Child(const std::string& name) const {
    const auto it = children_.find(name);
    return it == children_.end() ? nullptr : it->second;
}

LRESULT CALLBACK Win32FormWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT Win32FormWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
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
            if (IsChild(window_, focus)) lastFocus_ = focus;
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
        if (!IsIconic(window_) && !(position->flags & SWP_NOSIZE)) {
            position->cx = frameSize_.cx;
            position->cy = frameSize_.cy;
        }
        break;
    }
    case WM_CLOSE:
        // The form closes its socket; the window goes out of sight and the
        // loop ends, as when the last window of a program closes. The window
        // itself lives as long as this object, which the form owns.
        events_.Closing();
        ShowWindow(window_, SW_HIDE);
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}
