// Text without a Windows-1250 form does not enter a field of the native
// window: such a typed character is dropped, and a paste or replacement that
// holds one leaves the field's text and selection as they were.
#include "tests/win32/native_window_fixture.h"

#include <cstring>
#include <utility>

namespace {

using NativeTexts = NativeWindowTest;

void Replace(HWND field, const wchar_t* text) {
    SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
}

bool PutOnClipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool put = false;
    if (memory != nullptr) {
        std::memcpy(GlobalLock(memory), text.c_str(), bytes);
        GlobalUnlock(memory);
        put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        if (!put) GlobalFree(memory);
    }
    CloseClipboard();
    return put;
}

void TypeCharacter(wchar_t character) { PressKey(0, false, character); }

std::pair<DWORD, DWORD> SelectionOf(HWND field) {
    DWORD start = 0, end = 0;
    SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

} // namespace

TEST_F(NativeTexts, TypedCharactersWithoutAWindows1250FormDoNotEnter) {
    for (const char* name : {"EditCena", "EditVS", "EditZas"}) {
        SCOPED_TRACE(name);
        HWND field = Child(name);
        built->Edit(name)->SetText("42");
        FocusOn(name);
        SendMessageW(field, EM_SETSEL, 2, 2);
        // The characters alone, as an input method delivers them: no key
        // whose own character the loop would add.
        TypeCharacter(L'\x010C'); // C with caron: has a form
        TypeCharacter(L'\x00F1'); // n with tilde: has none
        TypeCharacter(L'\x65E5'); // a CJK character
        TypeCharacter(L'\xD83D'); // a card emoji, as its two halves
        TypeCharacter(L'\xDCB3');
        TypeCharacter(L'\x20AC'); // the euro sign: has a form
        EXPECT_EQ(Narrow(TextOf(field)), "42\xC4\x8C\xE2\x82\xAC");
        EXPECT_EQ(built->Edit(name)->Text(), "42\xC8\x80");
        TypeCharacter(L'\b');
        EXPECT_EQ(built->Edit(name)->Text(), "42\xC8");
    }
}

TEST_F(NativeTexts, PasteOrReplacementHoldingOneLeavesTheFieldAsItWas) {
    HWND field = Child("EditVS");
    built->Edit("EditVS")->SetText("0123");
    FocusOn("EditVS");
    SendMessageW(field, EM_SETSEL, 1, 3);
    Replace(field, L"5\x65E5");
    EXPECT_EQ(TextOf(field), L"0123");
    EXPECT_EQ(SelectionOf(field), (std::pair<DWORD, DWORD>{1, 3}));
    Replace(field, L"\x010C\x011B");
    EXPECT_EQ(built->Edit("EditVS")->Text(), "0\xC8\xEC\x33");

    // Through the clipboard, as Ctrl+V and Shift+Insert paste.
    ASSERT_TRUE(PutOnClipboard(window, L"9\x00F1"));
    SendMessageW(field, EM_SETSEL, 0, 0);
    SendMessageW(field, WM_PASTE, 0, 0);
    TypeCharacter(L'\x16');    // Ctrl+V
    PressKey(VK_INSERT, true); // Shift+Insert
    EXPECT_EQ(built->Edit("EditVS")->Text(), "0\xC8\xEC\x33");
    ASSERT_TRUE(PutOnClipboard(window, L"9\x0161"));
    SendMessageW(field, WM_PASTE, 0, 0);
    EXPECT_EQ(built->Edit("EditVS")->Text(), "9\x9A"
                                             "0\xC8\xEC\x33");
}
