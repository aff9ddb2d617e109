// Starts two Windows programs alternately, the way the dispatcher would
// (CreateProcessW from a program with a window of its own), and writes what
// each run cost: its wall time from just before CreateProcessW to the moment
// the process is signalled, its peak working set, its exit code, and the
// payment-result message its run posted to our window.
//
//   ulk-bench-probe.exe OUT_FILE ROUNDS WANT PROGRAM_A [ARGS...] -- PROGRAM_B [ARGS...]
//   WANT: message (each run posts a payment result) | none
//
// Round -1 comes first and warms the caches; the caller drops it. Lines of
// OUT_FILE: "run ROUND A|B exit CODE wall_us N peak_kib K message W L", with
// "message none" when nothing came and "exit killed" for a run that outlived
// its limit; then "end".
#include <windows.h>

// These two need windows.h first.
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/dispatcher_message.h"

namespace {

constexpr DWORD kRunLimitMs = 20000;
// A posted message is queued before the poster ends; this only covers a
// run that ended without posting.
constexpr DWORD kMessageGraceMs = 1000;
// The working set is sampled this often while a run lasts: Wine forgets a
// process's counters once it has ended.
constexpr DWORD kSampleMs = 1;

struct Outcome {
    bool posted = false;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
Outcome g_outcome;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAYMENT_RESULT) {
        g_outcome = {true, wParam, lParam};
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// One argument as the C runtime's parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

std::wstring CommandLine(const std::vector<std::wstring>& argv) {
    std::wstring line;
    for (const auto& a : argv) line += (line.empty() ? L"" : L" ") + Quoted(a);
    return line;
}

struct Run {
    std::string exit = "killed";
    double wallUs = 0;
    SIZE_T peakBytes = 0;
    Outcome outcome;
};

SIZE_T PeakWorkingSet(HANDLE process, SIZE_T sofar) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process, &counters, sizeof counters) && counters.PeakWorkingSetSize > sofar)
        return counters.PeakWorkingSetSize;
    return sofar;
}

Run RunOnce(const std::vector<std::wstring>& argv, bool wantMessage, HANDLE nul) {
    Run run;
    std::wstring line = CommandLine(argv);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    g_outcome = {};
    Pump();

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        run.exit = "not-started";
        return run;
    }
    const ULONGLONG deadline = GetTickCount64() + kRunLimitMs;
    bool ended = false;
    while (!ended) {
        run.peakBytes = PeakWorkingSet(pi.hProcess, run.peakBytes);
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        const DWORD r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, kSampleMs, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            ended = true;
        } else {
            Pump();
        }
    }
    QueryPerformanceCounter(&end);
    run.peakBytes = PeakWorkingSet(pi.hProcess, run.peakBytes);
    if (!ended) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    } else {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        run.exit = std::to_string(code);
    }
    run.wallUs = static_cast<double>(end.QuadPart - start.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    Pump();
    const ULONGLONG graceEnd = GetTickCount64() + kMessageGraceMs;
    while (wantMessage && !g_outcome.posted && GetTickCount64() < graceEnd) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        Pump();
    }
    run.outcome = g_outcome;
    return run;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(wargv, wargv + argc);
    LocalFree(wargv);
    std::vector<std::wstring> a, b;
    if (args.size() >= 5) {
        auto split = args.begin() + 4;
        while (split != args.end() && *split != L"--") ++split;
        a.assign(args.begin() + 4, split);
        if (split != args.end()) b.assign(split + 1, args.end());
    }
    const int rounds = args.size() >= 5 ? _wtoi(args[2].c_str()) : 0;
    if (a.empty() || b.empty() || rounds <= 0 || rounds > 1000 || (args[3] != L"message" && args[3] != L"none")) {
        std::fprintf(
            stderr, "usage: ulk-bench-probe OUT_FILE ROUNDS message|none PROGRAM_A [ARGS...] -- PROGRAM_B [ARGS...]\n");
        return 2;
    }
    const bool wantMessage = args[3] == L"message";
    FILE* out = _wfopen(args[1].c_str(), L"wb");
    if (out == nullptr) return 1;

    // The dispatcher's window: hidden, top-level.
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"UlkBenchProbe";
    if (RegisterClassW(&wc) == 0) return 1;
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Dispe\u010Dersk\u00FD program", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                  100, nullptr, nullptr, wc.hInstance, nullptr);
    if (window == nullptr) return 1;

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    for (int round = -1; round < rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            const Run r = RunOnce(which == 0 ? a : b, wantMessage, nul);
            std::fprintf(out, "run %d %c exit %s wall_us %.0f peak_kib %llu message ", round, which == 0 ? 'A' : 'B',
                         r.exit.c_str(), r.wallUs, static_cast<unsigned long long>(r.peakBytes / 1024));
            if (r.outcome.posted)
                std::fprintf(out, "%llu %lld\n", static_cast<unsigned long long>(r.outcome.wParam),
                             static_cast<long long>(r.outcome.lParam));
            else
                std::fprintf(out, "none\n");
            std::fflush(out);
        }
    }
    // The last line: the caller knows the file is whole.
    std::fprintf(out, "end\n");
    std::fclose(out);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    DestroyWindow(window);
    return 0;
}
