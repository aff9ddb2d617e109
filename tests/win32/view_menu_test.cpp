// The traffic view's own menu, opened as a right click opens it: Czech, its
// items chosen by their keys in the menu's own loop; it copies and selects,
// and its save asks where and writes the view as Windows-1250 with CR LF.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/scratch_dir.h"
#include "tests/win32/native_window_fixture.h"
#include "win32/form_peers.h"
#include "win32/view_menu.h"

namespace {

// The file dialog's file name fields (cmb13 and edt1 of <dlgs.h>): the
// explorer dialog has the one, the older one the other.
constexpr int kFileNameCombo = 0x047c;
constexpr int kFileNameEdit = 0x0480;

// What a timer does inside a modal loop (the menu's, the dialog's), found
// by the class of the window that loop runs; tries for a few seconds.
struct InModalLoop {
    const wchar_t* windowClass;
    std::function<void(HWND)> act;
    int triesLeft = 200;
    bool done = false;
};
InModalLoop* g_pending = nullptr;

void CALLBACK LookForModalWindow(HWND, UINT, UINT_PTR timer, DWORD) {
    InModalLoop& pending = *g_pending;
    HWND found = nullptr;
    for (HWND candidate = FindWindowExW(nullptr, nullptr, pending.windowClass, nullptr); candidate != nullptr;
         candidate = FindWindowExW(nullptr, candidate, pending.windowClass, nullptr))
        if (IsWindowVisible(candidate) && GetWindowThreadProcessId(candidate, nullptr) == GetCurrentThreadId())
            found = candidate;
    if (found == nullptr && --pending.triesLeft > 0) return;
    KillTimer(nullptr, timer);
    if (found == nullptr) return;
    pending.done = true;
    pending.act(found);
}

// Runs `open` (which enters the modal loop) with `pending` answered from inside it.
void Answering(InModalLoop& pending, const std::function<void()>& open) {
    g_pending = &pending;
    SetTimer(nullptr, 0, 10, &LookForModalWindow);
    open();
    PumpPending(); // the command the menu sent
    g_pending = nullptr;
}

struct MenuItem {
    std::wstring text;
    bool enabled;
};

std::vector<MenuItem> ItemsOf(HWND menuWindow) {
    std::vector<MenuItem> items;
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) continue;
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        items.push_back({text, !(state & (MF_GRAYED | MF_DISABLED))});
    }
    return items;
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"(the clipboard cannot be opened)";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

class NativeViewMenu : public NativeWindowTest {
protected:
    void SetUp() override {
        NativeWindowTest::SetUp();
        view = Child("RichEdit2");
        built->LineView("RichEdit2")->AppendLines(lines.data(), lines.size());
        PumpPending();
    }
    // Right-clicks the view and, in the menu's own loop, presses the item's key.
    std::vector<MenuItem> ChooseFromMenu(wchar_t key, InModalLoop* thenDialog = nullptr) {
        std::vector<MenuItem> items;
        InModalLoop menu{L"#32768", [&](HWND menuWindow) {
                             items = ItemsOf(menuWindow);
                             if (thenDialog != nullptr) {
                                 g_pending = thenDialog;
                                 SetTimer(nullptr, 0, 10, &LookForModalWindow);
                             }
                             PostMessageW(menuWindow, WM_CHAR, key, 0);
                         }};
        RECT place{};
        GetWindowRect(view, &place);
        Answering(menu, [&] {
            SendMessageW(view, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view),
                         MAKELPARAM(place.left + 20, place.top + 20));
        });
        EXPECT_TRUE(menu.done) << "no menu opened";
        return items;
    }

    const std::vector<std::string> lines = {Utf8ToCp1250("10:00:00.000 » <STX>první<ETX>"),
                                            Utf8ToCp1250("10:00:00.250 « žluťoučký kůň")};
    HWND view = nullptr;
};

TEST_F(NativeViewMenu, ItIsCzechAndSelectsAndCopiesWhatTheViewShows) {
    SendMessageW(view, EM_SETSEL, 0, 0);
    const std::vector<MenuItem> items = ChooseFromMenu(L'v');
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, WideOfUtf8("&Kopírovat\tCtrl+C"));
    EXPECT_FALSE(items[0].enabled) << "nothing was selected";
    EXPECT_EQ(items[1].text, WideOfUtf8("&Vybrat vše"));
    EXPECT_TRUE(items[1].enabled);
    EXPECT_EQ(items[2].text, WideOfUtf8("&Uložit do souboru…"));
    DWORD start = 0, end = 0;
    SendMessageW(view, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, static_cast<DWORD>(GetWindowTextLengthW(view))) << "everything is selected";

    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    const std::vector<MenuItem> again = ChooseFromMenu(L'k');
    ASSERT_EQ(again.size(), 3u);
    EXPECT_TRUE(again[0].enabled);
    EXPECT_EQ(ClipboardText(), TextOf(view));
    EXPECT_EQ(Narrow(ClipboardText()), "10:00:00.000 » <STX>první<ETX>\r\n10:00:00.250 « žluťoučký kůň");
}

TEST_F(NativeViewMenu, SaveAsksWhereAndWritesTheViewAsWindows1250) {
    ScratchDir dir("view-menu");
    const std::filesystem::path file = dir.Path() / "provoz.txt";
    // The dialog's file name field, answered as the operator would.
    InModalLoop dialog{L"#32770", [&](HWND found) {
                           SetDlgItemTextW(found, kFileNameCombo, file.wstring().c_str());
                           SetDlgItemTextW(found, kFileNameEdit, file.wstring().c_str());
                           PostMessageW(found, WM_COMMAND, IDOK, 0);
                       }};
    ChooseFromMenu(L'u', &dialog);
    EXPECT_TRUE(dialog.done) << "no save dialog opened";
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, lines[0] + "\r\n" + lines[1] + "\r\n");
}

TEST_F(NativeViewMenu, SavingWhereNoFileCanBeWrittenFails) {
    ScratchDir dir("view-menu");
    EXPECT_FALSE(SaveViewText(view, (dir.Path() / "no such folder" / "provoz.txt").wstring()));
    EXPECT_TRUE(SaveViewText(view, (dir.Path() / "provoz.txt").wstring()));
}

} // namespace
