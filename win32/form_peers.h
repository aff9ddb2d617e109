// The peers of the native window's fields: an edit control behind an
// EditPeer, the received view (a multi-line read-only edit control) behind a
// LineViewPeer. Texts are Windows-1250 on the program's side and UTF-16 in
// the controls; they are converted here and nowhere else.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "components/window_system.h"

// The whole text of a window or control, in UTF-16.
std::wstring WindowTextOf(HWND window);

// The edit keeps out what has no Windows-1250 form: such a typed or pasted
// character does not enter, and the field keeps its text.
class Win32EditPeer : public EditPeer {
public:
    explicit Win32EditPeer(HWND edit);
    std::string Text() const override;
    void SetText(const std::string& cp1250) override;
    void SetEnabled(bool enabled) override;

private:
    HWND edit_;
};

// A list box (LBS_NOTIFY): rows set and a row selected from here send no
// LBN_SELCHANGE, so only the operator's selection reaches the form.
class Win32ListPeer : public ListPeer {
public:
    explicit Win32ListPeer(HWND list) : list_(list) {}
    void SetRows(const std::vector<std::string>& cp1250Rows) override;
    void Select(int row) override;

private:
    HWND list_;
};

// Lines are appended in batches at the end. The view holds at most the
// maximum number of lines and kMaxChars characters; when a batch would pass
// either bound, the oldest lines go in one chunk of a tenth of the bound, so
// that the costly removal at the top of the control happens rarely.
class Win32LineViewPeer : public LineViewPeer {
public:
    static constexpr std::size_t kMaxChars = std::size_t{4} << 20;

    explicit Win32LineViewPeer(HWND view) : view_(view) {}
    void AppendLines(const std::string* lines, std::size_t count) override;
    void Clear() override;
    void SetMaximumLines(std::size_t lines) override;

    std::size_t LineCount() const { return lines_; }

private:
    // Removes the oldest `count` lines (all of them when count >= lines_).
    void DropOldest(std::size_t count);

    HWND view_;
    std::size_t lines_ = 0;
    std::size_t maxLines_ = 10000;
};
