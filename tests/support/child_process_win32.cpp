// The child process on Windows: CreateProcessW with its standard output and
// error on pipes, read under the deadline by peeking, so a hung tool fails
// the test instead of hanging it.
#include "support/child_process.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <thread>

#include "system/wide_text.h"

namespace {

HANDLE Process(pid_t pid) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(pid)); }

// One argument as CommandLineToArgvW and the C runtime take it apart again.
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Our environment with the given entries set on top, as CreateProcessW takes it.
std::wstring EnvironmentBlock(const ChildProcess::Env& env) {
    std::map<std::wstring, std::wstring> vars; // Windows' names are case-blind; the tests use upper case
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) {
            const std::wstring entry = p;
            const std::size_t eq = entry.find(L'=', 1);
            if (eq != std::wstring::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : env) vars[WideFromUtf8(name)] = WideFromUtf8(value);
    std::wstring out;
    for (const auto& [name, value] : vars) out += name + L"=" + value + L'\0';
    return out + L'\0';
}

// A pipe whose read end stays here and whose write end the child inherits.
bool MakePipe(HANDLE& read, HANDLE& write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inherit, 0)) return false;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Env& env) {
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!MakePipe(outRead, outWrite)) return;
    if (!MakePipe(errRead, errWrite)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return;
    }
    std::wstring commandLine;
    for (const std::string& a : argv) commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(WideFromUtf8(a));
    std::wstring environment = EnvironmentBlock(env);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION info{};
    const std::wstring program = WideFromUtf8(argv.at(0));
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, environment.data(), nullptr, &startup,
                       &info)) {
        CloseHandle(info.hThread);
        pid_ = static_cast<pid_t>(reinterpret_cast<std::intptr_t>(info.hProcess));
    } else {
        // Said where every test shows it: the tool's standard error.
        const DWORD error = GetLastError();
        err_ = "the test could not start " + argv.at(0) + ": CreateProcessW error " + std::to_string(error) + "\n";
    }
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    outFd_ = _open_osfhandle(reinterpret_cast<std::intptr_t>(outRead), _O_RDONLY | _O_BINARY);
    errFd_ = _open_osfhandle(reinterpret_cast<std::intptr_t>(errRead), _O_RDONLY | _O_BINARY);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        if (!status_) {
            TerminateProcess(Process(pid_), 1);
            WaitForSingleObject(Process(pid_), 5000);
        }
        CloseHandle(Process(pid_));
    }
    if (outFd_ >= 0) _close(outFd_);
    if (errFd_ >= 0) _close(errFd_);
}

bool ChildProcess::Pump(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        bool open = false, got = false;
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? outFd_ : errFd_;
            std::string& text = i == 0 ? out_ : err_;
            if (fd < 0) continue;
            DWORD available = 0;
            if (!PeekNamedPipe(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), nullptr, 0, nullptr, &available,
                               nullptr)) {
                _close(fd); // broken: the child and everything it started have closed it
                fd = -1;
                continue;
            }
            open = true;
            if (available == 0) continue;
            char buffer[4096];
            const int n = _read(fd, buffer, std::min<DWORD>(available, sizeof buffer));
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
                got = true;
            }
        }
        if (!open) return false;
        if (got || std::chrono::steady_clock::now() >= deadline) return true;
        std::this_thread::sleep_for(5ms);
    }
}

std::optional<std::string> ChildProcess::WaitForLine(std::string_view needle, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::size_t end;
        while ((end = out_.find('\n', consumed_)) != std::string::npos) {
            std::string line = out_.substr(consumed_, end - consumed_);
            consumed_ = end + 1;
            if (line.find(needle) != std::string::npos) return line;
        }
        if (std::chrono::steady_clock::now() >= deadline || !Pump(deadline)) return std::nullopt;
    }
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_ && pid_ > 0) {
        if (WaitForSingleObject(Process(pid_), 0) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(Process(pid_), &code);
            status_ = static_cast<int>(code);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        Pump(std::min(deadline, std::chrono::steady_clock::now() + 20ms));
    }
    // Whatever the child printed before it ended is still in the pipes.
    while (Pump(std::chrono::steady_clock::now() + 100ms) && std::chrono::steady_clock::now() < deadline) {}
    return status_;
}

// Every stop signal is Ctrl+Break to the child's own process group (it needs
// a console shared with the child; Wine without one delivers nothing).
unsigned long ChildProcess::Id() const { return static_cast<unsigned long>(GetProcessId(Process(pid_))); }

void ChildProcess::Signal(int) {
    if (pid_ > 0 && !status_) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, GetProcessId(Process(pid_)));
}

ToolRun RunTool(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    ChildProcess child(argv);
    ToolRun run;
    run.exitCode = child.WaitForExit(limit);
    run.out = child.Stdout();
    run.err = child.Stderr();
    return run;
}

// Found beside the test program (<build>/tests), so the path is a Windows
// one whether the build tree was made on Windows or cross-built.
std::string ToolPath(const char* name) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self, length);
    dir = dir.substr(0, dir.find_last_of(L"\\/"));
    dir = dir.substr(0, dir.find_last_of(L"\\/"));
    return Utf8FromWide(dir) + "\\tools\\" + name + ".exe";
}
