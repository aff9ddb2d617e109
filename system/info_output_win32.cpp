// ulkprog.exe is a GUI program: Windows gives it no console, and cmd does not
// wait for it. The answer goes, in this order,
// - to standard output when that is a file (`ulkprog --help > help.txt`):
//   UTF-8 after a byte-order mark, lines ended by CR LF, whatever the
//   console's code page. Notepad reads a file without the mark in the ANSI
//   code page, which is not the console's (1250 against 852 on a Czech
//   system), so only the mark makes the dispatcher's title copy exactly;
// - to standard output when that is a pipe (`ulkprog --help | more`, a
//   dispatcher reading it): as bytes in the code page of the console it was
//   started from (the OEM code page when there is none), for the console
//   program at the other end, when that code page spells every character;
//   otherwise UTF-8 after its mark (437 or 850 cannot spell the title);
// - to the console of the parent process (cmd, PowerShell) as UTF-16;
// - else into a message box, with the short text: the whole help would be
//   taller than the screen.
#include "system/info_output.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "system/wide_text.h"

namespace {

std::wstring WithCrLf(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 32);
    for (const wchar_t c : text) {
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

bool WriteConsoleText(HANDLE console, const std::wstring& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
        if (!WriteConsoleW(console, text.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

bool WriteBytes(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 65536));
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// The text in the code page, or none when a character has no form of its
// own there (no best fit, no default character).
std::optional<std::string> ExactlyInCodePage(const std::wstring& text, UINT codePage) {
    if (text.empty()) return std::string();
    if (codePage == CP_UTF8) return Utf8FromWide(text);
    const int size = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    const int n =
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), size, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// What a pipe gets: the code page's bytes, else UTF-8 with its mark.
std::string PipedBytes(const std::wstring& text, UINT codePage) {
    if (std::optional<std::string> bytes = ExactlyInCodePage(text, codePage)) return *std::move(bytes);
    return std::string(kUtf8Mark) + Utf8FromWide(text);
}

bool IsUsableHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

} // namespace

bool ShowInfoText(std::string_view utf8Text, std::string_view boxText) {
    const std::wstring text = WithCrLf(WideFromUtf8(utf8Text));
    // The console of cmd or PowerShell, when started from one.
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const DWORD outType = IsUsableHandle(out) ? GetFileType(out) : FILE_TYPE_UNKNOWN;
    if (outType != FILE_TYPE_UNKNOWN) {
        DWORD mode = 0;
        if (GetConsoleMode(out, &mode)) return WriteConsoleText(out, text);
        if (outType == FILE_TYPE_DISK) return WriteBytes(out, std::string(kUtf8Mark) + Utf8FromWide(text));
        // A pipe: the code page a console program would write in here.
        return WriteBytes(out, PipedBytes(text, attached ? GetConsoleOutputCP() : GetOEMCP()));
    }
    if (attached) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        if (IsUsableHandle(console)) {
            const bool written = WriteConsoleText(console, text);
            CloseHandle(console);
            return written;
        }
    }
    const std::wstring box = WithCrLf(WideFromUtf8(boxText));
    return MessageBoxW(nullptr, box.c_str(), L"ulkprog", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND) != 0;
}
