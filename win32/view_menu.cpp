/*
 * Opens a popup menu over the view and carries out the command picked from it. ViewMenuMessage is
 * the entry: WM_CONTEXTMENU shows the menu, and the choice returns through the same function as
 * WM_COMMAND, leading to a copy, a full selection or a save. A save asks for a path, writes the
 * view's text there and, if that fails, shows the system's error code in a message box.
 */
#include "win32/view_menu.h"

#include <commdlg.h>

#include "shared/cp1250.h"
#include "system/wide_text.h"
#include "win32/form_peers.h"

namespace {

// Goes through Windows-1250, so a literal can hold only characters of that code page.
std::wstring Wide(const char* utf8) { return WideFromCp1250(Utf8ToCp1250(utf8)); }

// A caret with nothing selected gives equal ends, such as 5 and 5.
bool HasSelection(HWND view) {
    DWORD start = 0, end = 0;
    SendMessageW(view, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start != end;
}

void ShowMenu(HWND view, LPARAM at) {
    // Screen coordinates are signed: left of the primary monitor a low word of 0xFFF6 means x =
    // -10, which without the cast would read 65526.
    POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (at == static_cast<LPARAM>(-1)) {
        // From the keyboard (Shift+F10, the menu key): at the view's corner.
        point = {4, 4};
        ClientToScreen(view, &point);
    }
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    const UINT copyState = HasSelection(view) ? MF_ENABLED : MF_GRAYED;
    const UINT allState = GetWindowTextLengthW(view) > 0 ? MF_ENABLED : MF_GRAYED;
    AppendMenuW(menu, MF_STRING | copyState, kViewCopy, Wide("&Kopírovat\tCtrl+C").c_str());
    AppendMenuW(menu, MF_STRING | allState, kViewSelectAll, Wide("&Vybrat vše").c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kViewSave, Wide("&Uložit do souboru…").c_str());
    // The chosen command comes back to the view as WM_COMMAND.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, view, nullptr);
    // TrackPopupMenu returns once the menu has closed, and the command carries only its
    // identifier, so the menu is no longer needed.
    DestroyMenu(menu);
}

// The file dialog is loaded only when it is asked for: the unattended run,
// which has no window, never maps it.
bool AskWhereToSave(HWND view, std::wstring& path) {
    HMODULE module = LoadLibraryW(L"comdlg32.dll");
    if (module == nullptr) return false;
    using Ask = BOOL(WINAPI*)(OPENFILENAMEW*);
    const auto ask = reinterpret_cast<Ask>(reinterpret_cast<void*>(GetProcAddress(module, "GetSaveFileNameW")));
    if (ask == nullptr) return false;
    wchar_t file[MAX_PATH * 4] = L"komunikace.txt";
    const std::wstring title = Wide("Uložit komunikaci");
    // Pairs of name and pattern, each ended by a NUL, the list by another.
    std::wstring filter = Wide("Textové soubory (*.txt)");
    // Appended as a character: a NUL inside a literal would end the append there.
    filter += L'\0';
    filter += L"*.txt";
    filter += L'\0';
    filter += Wide("Všechny soubory (*.*)");
    filter += L'\0';
    filter += L"*.*";
    // Ends the last pattern; the terminator of c_str() is the one that ends the list.
    filter += L'\0';
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetAncestor(view, GA_ROOT);
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = static_cast<DWORD>(sizeof file / sizeof file[0]);
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = L"txt";
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    // Cancelling and a dialog that fails both end here, and Save then stops without a message.
    if (!ask(&dialog)) return false;
    path = file;
    return true;
}

void Save(HWND view) {
    std::wstring path;
    if (!AskWhereToSave(view, path)) return;
    if (SaveViewText(view, path)) return;
    // Read first, before another call can replace it.
    const DWORD error = GetLastError();
    HWND owner = GetAncestor(view, GA_ROOT);
    const std::wstring text = Wide("Soubor nelze uložit: ") + path + L" (" + std::to_wstring(error) + L")";
    MessageBoxW(owner, text.c_str(), WindowTextOf(owner).c_str(), MB_OK | MB_ICONWARNING);
}

} // namespace

bool SaveViewText(HWND view, const std::wstring& path) {
    // The control's lines end in CR LF already; the last one gets one too.
    std::string bytes = Cp1250FromWide(WindowTextOf(view));
    if (!bytes.empty()) bytes += "\r\n";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Taken before CloseHandle, which may set its own.
    const DWORD error = GetLastError();
    const bool whole = wrote && written == bytes.size();
    const bool closed = CloseHandle(file) != FALSE;
    // A short write reports success and leaves no error code, so one is supplied for Save to show.
    // When only the close failed, its code stands.
    if (!whole) SetLastError(wrote ? ERROR_WRITE_FAULT : error);
    return whole && closed;
}

bool ViewMenuMessage(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CONTEXTMENU) {
        ShowMenu(view, lParam);
        return true;
    }
    if (message != WM_COMMAND || HIWORD(wParam) != 0) return false;
    switch (LOWORD(wParam)) {
    case kViewCopy: SendMessageW(view, WM_COPY, 0, 0); return true;
    case kViewSelectAll: SendMessageW(view, EM_SETSEL, 0, -1); return true;
    case kViewSave: Save(view); return true;
    default: return false;
    }
}
