// Runs a program from a console of its own in a given output code page, its
// standard output redirected to a file, as `chcp 852` and then
// `ulkprog.exe --help > help.txt` in cmd do. Exits with the program's status
// (125 when the console or the program cannot be had).
//
//   ulk_in_console CODEPAGE OUTPUT_FILE PROGRAM [ARG...]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring Wide(const char* text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 125;
    // Started by Wine from a shell without a terminal, a console program has
    // only a stand-in that takes no code page: a console of its own instead.
    FreeConsole();
    if (!AllocConsole()) {
        std::fprintf(stderr, "in_console: no console: error %lu\n", GetLastError());
        return 125;
    }
    const UINT codePage = static_cast<UINT>(std::atoi(argv[1]));
    if (!SetConsoleOutputCP(codePage) || GetConsoleOutputCP() != codePage) {
        std::fprintf(stderr, "in_console: code page %u not taken: error %lu\n", codePage, GetLastError());
        return 125;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = CreateFileW(Wide(argv[2]).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 125;
    std::wstring commandLine;
    for (int i = 3; i < argc; ++i) commandLine += (i > 3 ? L" \"" : L"\"") + Wide(argv[i]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "in_console: cannot start the program: error %lu\n", GetLastError());
        return 125;
    }
    CloseHandle(out);
    WaitForSingleObject(process.hProcess, 30000);
    DWORD status = 125;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
