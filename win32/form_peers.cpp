#include "win32/form_peers.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "system/wide_text.h"

std::wstring WindowTextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

namespace {

bool HasWindows1250Form(std::wstring_view text) { return Cp1250FromWideExact(text).has_value(); }

// Runs a message that may put text into the edit, and undoes what it did
// when the text it leaves has no Windows-1250 form: the text and the
// selection go back to what they were.
LRESULT KeepingWindows1250(WNDPROC original, HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::wstring before = WindowTextOf(edit);
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const LRESULT result = CallWindowProcW(original, edit, message, wParam, lParam);
    const std::wstring after = WindowTextOf(edit);
    if (after != before && !HasWindows1250Form(after)) {
        SetWindowTextW(edit, before.c_str());
        SendMessageW(edit, EM_SETSEL, start, static_cast<LPARAM>(end));
    }
    return result;
}

// A field holds only text with a Windows-1250 form, the program's own text
// type: a typed or pasted character that has none does not enter, and the
// field keeps the text it had. Nothing is turned into "?" behind the
// operator's back. The edit control's own procedure sits in its user data.
LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_USERDATA));
    switch (message) {
    case WM_CHAR:
        // A character enters as itself or not at all (each half of a
        // surrogate pair on its own has no form either); control characters
        // such as Ctrl+V and Ctrl+Z change the text in other ways.
        if (wParam >= 0x20) {
            const wchar_t ch = static_cast<wchar_t>(wParam);
            if (!HasWindows1250Form(std::wstring_view(&ch, 1))) return 0;
            break;
        }
        return KeepingWindows1250(original, edit, message, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam != VK_INSERT) break; // Shift+Insert pastes
        return KeepingWindows1250(original, edit, message, wParam, lParam);
    case WM_PASTE:
    case WM_UNDO:
    case EM_UNDO:
    case EM_REPLACESEL:
    case WM_IME_CHAR:
    case WM_IME_COMPOSITION: return KeepingWindows1250(original, edit, message, wParam, lParam);
    default: break;
    }
    return CallWindowProcW(original, edit, message, wParam, lParam);
}

} // namespace

Win32EditPeer::Win32EditPeer(HWND edit) : edit_(edit) {
    const LONG_PTR original = GetWindowLongPtrW(edit, GWLP_WNDPROC);
    SetWindowLongPtrW(edit, GWLP_USERDATA, original);
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc));
}

std::string Win32EditPeer::Text() const { return Cp1250FromWide(WindowTextOf(edit_)); }

void Win32EditPeer::SetText(const std::string& cp1250) {
    const std::wstring shown = WideFromCp1250(cp1250);
    // Rewriting the same text would repaint on every turn of a wait.
    if (WindowTextOf(edit_) != shown) SetWindowTextW(edit_, shown.c_str());
}

void Win32EditPeer::SetEnabled(bool enabled) { EnableWindow(edit_, enabled ? TRUE : FALSE); }

namespace {

// One line of the view: a byte that would end the line (or the string
// handed to the control) shows as a space, so one line stays one line.
std::wstring ViewLine(const std::string& cp1250) {
    std::wstring line = WideFromCp1250(cp1250);
    for (wchar_t& ch : line)
        if (ch == L'\0' || ch == L'\r' || ch == L'\n') ch = L' ';
    return line;
}

std::size_t ViewLength(HWND view) { return static_cast<std::size_t>(std::max(GetWindowTextLengthW(view), 0)); }

// A visible multi-line edit repaints its lines and scroll bars inside every
// change (about 15 ms each under Wine, whatever the size of the change); out
// of sight it only changes its text. So the view leaves sight for a change,
// as WM_SETREDRAW does for a plain window, and is repainted once afterwards.
class OutOfSight {
public:
    explicit OutOfSight(HWND view) : view_(view), style_(GetWindowLongPtrW(view, GWL_STYLE)) {
        if (style_ & WS_VISIBLE) SetWindowLongPtrW(view_, GWL_STYLE, style_ & ~static_cast<LONG_PTR>(WS_VISIBLE));
    }
    ~OutOfSight() {
        if (!(style_ & WS_VISIBLE)) return;
        SetWindowLongPtrW(view_, GWL_STYLE, style_);
        RedrawWindow(view_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    }
    OutOfSight(const OutOfSight&) = delete;
    OutOfSight& operator=(const OutOfSight&) = delete;

private:
    HWND view_;
    LONG_PTR style_;
};

} // namespace

void Win32LineViewPeer::AppendLines(const std::string* lines, std::size_t count) {
    if (count == 0 || maxLines_ == 0) return;
    // Of a batch longer than the view holds, only its newest lines can stay.
    std::size_t first = count > maxLines_ ? count - maxLines_ : 0;
    std::vector<std::wstring> batch;
    batch.reserve(count - first);
    std::size_t batchChars = 0;
    for (std::size_t i = first; i < count; ++i) {
        batch.push_back(ViewLine(lines[i]));
        batchChars += batch.back().size() + 2;
    }
    std::size_t skip = 0;
    while (batchChars > kMaxChars && skip + 1 < batch.size()) batchChars -= batch[skip++].size() + 2;
    if (batchChars > kMaxChars) {
        // One line longer than the whole view: its start is what stays.
        batch.back().resize(kMaxChars - 2);
        batchChars = kMaxChars;
    }
    const std::size_t adding = batch.size() - skip;

    {
        OutOfSight hidden(view_);
        const std::size_t chunkLines = std::max<std::size_t>(maxLines_ / 10, 1);
        std::size_t drop = 0;
        if (lines_ + adding > maxLines_) {
            // Down to a chunk below the bound, keeping at least the whole batch.
            const std::size_t after = std::max(maxLines_ - std::min(chunkLines, maxLines_), adding);
            drop = lines_ + adding - after;
        }
        const std::size_t have = ViewLength(view_);
        if (have + batchChars > kMaxChars) {
            // Enough whole lines from the top to leave a tenth of the bound free after this batch.
            const std::size_t free = kMaxChars - kMaxChars / 10;
            const std::size_t cut = batchChars >= free ? have : have + batchChars - free;
            const auto lineOfCut =
                static_cast<std::size_t>(SendMessageW(view_, EM_LINEFROMCHAR, std::min(cut, have), 0));
            drop = std::max(drop, lineOfCut + 1);
        }
        if (drop > 0) DropOldest(drop);

        std::wstring text;
        text.reserve(batchChars);
        for (std::size_t i = skip; i < batch.size(); ++i) {
            if (lines_ > 0 || i > skip) text += L"\r\n";
            text += batch[i];
        }
        const auto end = static_cast<WPARAM>(ViewLength(view_));
        SendMessageW(view_, EM_SETSEL, end, static_cast<LPARAM>(end));
        SendMessageW(view_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
        lines_ += adding;

        // The newest line in sight, from its start rather than its end.
        const LRESULT lastLine = SendMessageW(view_, EM_LINEINDEX, static_cast<WPARAM>(lines_ - 1), 0);
        SendMessageW(view_, EM_SETSEL, static_cast<WPARAM>(lastLine), lastLine);
    }
    // In sight again: only then does the control scroll.
    SendMessageW(view_, EM_SCROLLCARET, 0, 0);
}

void Win32LineViewPeer::DropOldest(std::size_t count) {
    if (count >= lines_) {
        SetWindowTextW(view_, L"");
        lines_ = 0;
        return;
    }
    const LRESULT start = SendMessageW(view_, EM_LINEINDEX, static_cast<WPARAM>(count), 0);
    SendMessageW(view_, EM_SETSEL, 0, start);
    SendMessageW(view_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    lines_ -= count;
}

void Win32LineViewPeer::Clear() {
    OutOfSight hidden(view_);
    SetWindowTextW(view_, L"");
    lines_ = 0;
}

void Win32LineViewPeer::SetMaximumLines(std::size_t lines) {
    maxLines_ = lines;
    if (lines_ <= maxLines_) return;
    OutOfSight hidden(view_);
    DropOldest(lines_ - maxLines_);
}

void Win32ListPeer::SetRows(const std::vector<std::string>& cp1250Rows) {
    // Drawn once when all are in, not once a row.
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    for (const std::string& row : cp1250Rows) {
        const std::wstring text = WideFromCp1250(row);
        SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
}

void Win32ListPeer::Select(int row) { SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(row), 0); }
