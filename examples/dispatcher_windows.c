/*
 * A dispatcher on Windows: starts one unattended payment and says how it ended.
 *
 *   dispatcher-example.exe ULKPROG.EXE AMOUNT [VS [CASHBACK]]
 *
 * ULKPROG.EXE is the path of ulkprog.exe. Prints one line and exits with the
 * same verdict as its status:
 *   approved                                   0
 *   declined                                   1
 *   unknown — run the report (ulkprog-report)  2
 *
 * The steps, in the order a till program takes them:
 *   1. create the window titled "Dispečerský program" (before starting
 *      ulkprog.exe: it looks the window up by its title when it is done);
 *   2. start ulkprog.exe with the amount, without a console window;
 *   3. wait for message 0x8198 (WM_APP + 0x198), at most 40 s (its connect
 *      time-out) + Timeout (from Ulkprog.ini) + a margin;
 *   4. read ulkprog.exe's exit code, waiting at most Timeout + 6 s (the
 *      reversal of an approval it could not confirm) + a margin;
 *   5. decide: the message first, the exit code second.
 *
 * Plain C and Win32; copy it and change what you need. A real till has its
 * own window and message loop already: it needs only steps 2 to 5, with the
 * message handled in its window procedure.
 */
#define UNICODE
#define _UNICODE
#include <windows.h>

/* shellapi.h needs windows.h first. */
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#define WM_PAYMENT_RESULT (WM_APP + 0x198) /* 0x8198 */

/* ulkprog.exe waits up to 40 s to connect, then up to Timeout for the answer. */
#define CONNECT_WAIT_MS 40000
#define DEFAULT_TIMEOUT_S 20.0
#define MARGIN_MS 10000
/* After a failure message, ulkprog.exe may still reverse an approval it could
 * not confirm: up to 5 s to connect, a quarter second's quiet, then up to
 * Timeout for the answer. Then it exits. */
#define REVERSAL_CONNECT_MS 6000

enum verdict { APPROVED = 0, DECLINED = 1, UNKNOWN = 2 };

static BOOL g_got = FALSE;
static WPARAM g_wparam = 0;
static LPARAM g_lparam = 0;

static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAYMENT_RESULT) {
        g_got = TRUE;
        g_wparam = wparam;
        g_lparam = lparam;
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

static void pump_messages(void) {
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

/* Timeout from [Basic] of the Ulkprog.ini beside ulkprog.exe, which is where
 * ulkprog.exe reads it (20 s when there is none). */
static double timeout_from_settings(const wchar_t* program) {
    wchar_t path[MAX_PATH + 32], *name = NULL;
    if (GetFullPathNameW(program, MAX_PATH, path, &name) == 0 || name == NULL) return DEFAULT_TIMEOUT_S;
    wcscpy(name, L"Ulkprog.ini");
    wchar_t text[64];
    GetPrivateProfileStringW(L"Basic", L"Timeout", L"", text, 64, path);
    for (wchar_t* c = text; *c; ++c)
        if (*c == L',') *c = L'.'; /* "1,5" as the Czech regional settings write it */
    wchar_t* end = NULL;
    const double value = wcstod(text, &end);
    return end != text && value >= 0 ? value : DEFAULT_TIMEOUT_S;
}

/* Appends one argument quoted so that the C runtime's splitter (which
 * ulkprog.exe uses) gives it back unchanged: backslashes are doubled before a
 * quote and at the end. */
static void append_quoted(wchar_t* line, size_t size, const wchar_t* arg) {
    size_t n = wcslen(line);
    if (n > 0 && n + 1 < size) line[n++] = L' ';
    if (n + 1 < size) line[n++] = L'"';
    for (const wchar_t* p = arg;; ++p) {
        size_t backslashes = 0;
        while (*p == L'\\') {
            ++p;
            ++backslashes;
        }
        const size_t copies = (*p == L'"' || *p == L'\0') ? backslashes * 2 : backslashes;
        for (size_t k = 0; k < copies && n + 1 < size; ++k) line[n++] = L'\\';
        if (*p == L'\0') break;
        if (*p == L'"' && n + 1 < size) line[n++] = L'\\';
        if (n + 1 < size) line[n++] = *p;
    }
    if (n + 1 < size) line[n++] = L'"';
    line[n] = L'\0';
}

int main(void) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == NULL || argc < 3) {
        fprintf(stderr, "usage: dispatcher-example ULKPROG.EXE AMOUNT [VS [CASHBACK]]\n");
        return UNKNOWN;
    }
    const wchar_t* program = argv[1];
    const DWORD timeout_ms = (DWORD)(timeout_from_settings(program) * 1000.0);
    const DWORD wait_ms = CONNECT_WAIT_MS + timeout_ms + MARGIN_MS;
    const DWORD exit_wait_ms = timeout_ms + REVERSAL_CONNECT_MS + MARGIN_MS;

    /* 1. The window: top-level (Windows' look-up by title does not see
     *    message-only windows), never shown. */
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = L"DispatcherExample";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Dispe\u010Dersk\u00FD program", WS_OVERLAPPEDWINDOW, 0, 0, 0,
                                  0, NULL, NULL, wc.hInstance, NULL);
    if (window == NULL) {
        fprintf(stderr, "cannot create the window (error %lu)\n", GetLastError());
        return UNKNOWN;
    }

    /* 2. "ulkprog.exe" AMOUNT [VS [CASHBACK]], each argument quoted. */
    static wchar_t command[4096];
    command[0] = L'\0';
    for (int i = 1; i < argc && i <= 4; ++i) append_quoted(command, sizeof command / sizeof command[0], argv[i]);
    STARTUPINFOW si = {0};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(program, command, NULL, NULL, FALSE, CREATE_NO_WINDOW, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "cannot start ulkprog.exe (error %lu)\n", GetLastError());
        return UNKNOWN; /* nothing started, nothing paid */
    }
    CloseHandle(pi.hThread);

    /* 3. The message, or ulkprog.exe's end, or the time-out. The message is
     *    posted before ulkprog.exe ends, so it is in our queue by then. */
    const ULONGLONG deadline = GetTickCount64() + wait_ms;
    BOOL exited = FALSE;
    while (!g_got && !exited) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        const DWORD r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, (DWORD)(deadline - now), QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) exited = TRUE;
        pump_messages();
    }

    /* 4. The exit code: 0 success, 1 a known failure, 2 outcome unknown.
     *    After the message it may still be reversing an approval. */
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, g_got ? exit_wait_ms : 0) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    DestroyWindow(window);

    /* 5. The message decides success; only the exit code says whether a
     *    failure is a known one. No message, or exit code 2: the terminal may
     *    have approved all the same, so the till must not take the payment as
     *    failed: run ulkprog-report on the day's Komunikace*.log first. */
    enum verdict verdict = UNKNOWN;
    if (g_got && g_wparam == 1 && g_lparam == 0)
        verdict = APPROVED;
    else if (g_got && g_wparam == 0 && g_lparam == 1 && code == 1)
        verdict = DECLINED;

    SetConsoleOutputCP(CP_UTF8);
    if (verdict == APPROVED)
        puts("approved");
    else if (verdict == DECLINED)
        puts("declined");
    else
        puts("unknown \xE2\x80\x94 run the report (ulkprog-report)");
    LocalFree(argv);
    return verdict;
}
