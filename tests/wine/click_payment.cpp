// Pays from a running operator window as its user does, from outside its
// process: waits for the top-level window "Socket application", says which
// program drew it and its client area, clicks its "Platba" button
// (BM_CLICK) and waits for the result field (the first read-only one-line
// edit, "Výsledek") to read "Transakce úspěšná". Then closes the window
// (WM_CLOSE) and waits for its process to end. Status 0 only when the
// window is that of PROGRAM (compared by its full path), the payment
// succeeded and the process ended; every step prints one line.
//
//   ulk_click_payment PROGRAM [SECONDS]
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Say(const std::wstring& text) {
    const std::wstring line = text + L"\n";
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), bytes, nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Asked through the message queue's text call, which crosses processes;
// "" when the window does not answer within two seconds.
std::wstring TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return L"";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             2000, &copied))
        return L"";
    text.resize(copied);
    return text;
}

// The long, full form of a path, for comparing two spellings of one file.
std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2] = {};
    if (GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr) == 0) return path;
    wchar_t longPath[MAX_PATH * 2] = {};
    if (GetLongPathNameW(full, longPath, MAX_PATH * 2) == 0) return full;
    return longPath;
}

struct Controls {
    HWND platba = nullptr;
    HWND result = nullptr;
};

BOOL CALLBACK FindControl(HWND child, LPARAM found) {
    auto& controls = *reinterpret_cast<Controls*>(found);
    const std::wstring kind = ClassOf(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (lstrcmpiW(kind.c_str(), L"Button") == 0 && TextOf(child) == L"Platba") controls.platba = child;
    // Created in tab order: the result comes before the error code's field.
    if (lstrcmpiW(kind.c_str(), L"Edit") == 0 && (style & ES_READONLY) != 0 && (style & ES_MULTILINE) == 0 &&
        controls.result == nullptr)
        controls.result = child;
    return TRUE;
}

// Checks whose window it is, clicks "Platba" and waits for the result.
bool Pay(HWND window, HANDLE process, const std::wstring& program, ULONGLONG deadline) {
    wchar_t image[MAX_PATH * 2] = {};
    DWORD imageChars = MAX_PATH * 2;
    if (!QueryFullProcessImageNameW(process, 0, image, &imageChars)) image[0] = L'\0';
    const std::wstring drawnBy = FullPath(image);
    Say(L"window \"Socket application\" of " + drawnBy);
    RECT client{};
    GetClientRect(window, &client);
    Say(L"client area " + std::to_wstring(client.right - client.left) + L"x" +
        std::to_wstring(client.bottom - client.top));
    if (lstrcmpiW(drawnBy.c_str(), program.c_str()) != 0) {
        Say(L"not the window of " + program);
        return false;
    }

    // The controls are made before the window is shown: wait until it is.
    while (!IsWindowVisible(window) && GetTickCount64() < deadline) Sleep(50);
    Controls controls;
    EnumChildWindows(window, FindControl, reinterpret_cast<LPARAM>(&controls));
    if (controls.platba == nullptr || controls.result == nullptr) {
        Say(L"the window has no button \"Platba\" or no result field");
        return false;
    }
    Say(L"result before the click: " + TextOf(controls.result));
    // Posted: the click's handler runs in the window's own thread, and this
    // side does not wait on it.
    PostMessageW(controls.platba, BM_CLICK, 0, 0);
    Say(L"clicked \"Platba\"");
    std::wstring result;
    while (GetTickCount64() < deadline) {
        result = TextOf(controls.result);
        if (result == L"Transakce úspěšná") break;
        Sleep(100);
    }
    Say(L"result: " + result);
    return result == L"Transakce úspěšná";
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2) {
        Say(L"usage: ulk_click_payment PROGRAM [SECONDS]");
        return 2;
    }
    const std::wstring program = FullPath(argv[1]);
    const int seconds = argc > 2 ? _wtoi(argv[2]) : 30;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;

    HWND window = nullptr;
    while (window == nullptr && GetTickCount64() < deadline) {
        window = FindWindowW(nullptr, L"Socket application");
        if (window == nullptr) Sleep(50);
    }
    if (window == nullptr) {
        Say(L"no window \"Socket application\" in " + std::to_wstring(seconds) + L" s");
        return 1;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) {
        Say(L"the window's process cannot be opened: error " + std::to_wstring(GetLastError()));
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 1;
    }
    const bool paid = Pay(window, process, program, deadline);

    // Closed whatever came of it, so no window is left behind in the prefix.
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 0;
    const bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    Say(ended ? L"the window's process ended with " + std::to_wstring(code)
              : std::wstring(L"the window's process did not end within 10 s of WM_CLOSE"));
    CloseHandle(process);
    return paid && ended ? 0 : 1;
}
