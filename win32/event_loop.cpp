#include "win32/event_loop.h"

#include "win32/form_window.h"

// Enough room for every socket the program ever watches at once; Winsock
// before windows.h, which would otherwise bring in the older winsock.h.
#define FD_SETSIZE 256
#include <winsock2.h>

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "system/loop_clock.h"
#include "system/socket_calls.h"
#include "system/wide_text.h"

namespace {

// Private to the loop's own window class.
constexpr UINT kWakeMessage = WM_USER + 1;   // posted callbacks are waiting
constexpr UINT kSocketMessage = WM_USER + 2; // WSAAsyncSelect: a socket may be ready

// A pass takes at most this many window messages, so a flood of them
// cannot hold a caller that only wants what is pending.
constexpr int kMessagesPerPass = 256;

constexpr wchar_t kWindowClass[] = L"UlkEventLoopWindow";

Win32EventLoop* LoopOf(HWND window) {
    return reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool IsSocket(std::intptr_t handle) {
    int type = 0;
    int len = sizeof type;
    return getsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0;
}

} // namespace

// The window procedure runs from any message loop of this thread, a modal
// message box's included, so posted callbacks and socket events keep going
// there too.
static LRESULT CALLBACK LoopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

Win32EventLoop::Win32EventLoop() {
    // Winsock is needed for the readiness checks even before any socket exists.
    StartSockets();
    static const ATOM windowClass = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = LoopWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc);
    }();
    (void)windowClass;
    HWND window =
        CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
}

Win32EventLoop::~Win32EventLoop() {
    // No handle destroyed from here on reaches the loop being taken apart.
    registry_.Close();
    HWND window = static_cast<HWND>(window_);
    if (window == nullptr) return;
    for (const auto& [id, e] : registry_.Entries())
        if (!e.timer && e.kind == kSocketWatch) WSAAsyncSelect(static_cast<SOCKET>(e.handle), window, 0, 0);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void Win32EventLoop::Wake() {
    if (wakePosted_ || window_ == nullptr) return;
    wakePosted_ = PostMessageW(static_cast<HWND>(window_), kWakeMessage, 0, 0) != 0;
}

std::unique_ptr<SocketWatch> Win32EventLoop::Watch(std::intptr_t handle, Readiness readiness, Callback callback) {
    return registry_.AddWatch(handle, readiness, IsSocket(handle) ? kSocketWatch : kObjectWatch, std::move(callback));
}

void Win32EventLoop::WatchAdded(LoopRegistry::Id, const LoopRegistry::Entry& entry) {
    if (entry.kind == kSocketWatch) SelectSocketEvents(entry.handle);
    Wake();
}

// Readiness that came while the watch was off is found by the next pass;
// this makes sure a sleeping wait has a next pass.
void Win32EventLoop::WatchSwitchedOn(LoopRegistry::Id, const LoopRegistry::Entry&) { Wake(); }

void Win32EventLoop::WatchRemoved(LoopRegistry::Id id, const LoopRegistry::Entry& entry) {
    signalled_.erase(id);
    if (entry.kind == kSocketWatch) SelectSocketEvents(entry.handle);
}

void Win32EventLoop::SelectSocketEvents(std::intptr_t socket) {
    if (window_ == nullptr) return;
    long events = 0;
    for (const auto& [id, e] : registry_.Entries()) {
        if (e.timer || e.kind != kSocketWatch || e.handle != socket) continue;
        events |= e.readiness == Readiness::Read ? (FD_READ | FD_CLOSE) : (FD_WRITE | FD_CONNECT);
    }
    // The messages only wake the loop; whether the socket is ready is asked
    // anew in every pass, so nothing depends on which message came.
    WSAAsyncSelect(static_cast<SOCKET>(socket), static_cast<HWND>(window_), events == 0 ? 0 : kSocketMessage, events);
}

bool Win32EventLoop::RunMessages() {
    bool ran = false;
    MSG msg;
    for (int i = 0; i < kMessagesPerPass && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            quit_ = true;
            return true;
        }
        // The loop's own messages are counted by what they run, not by themselves.
        if (msg.hwnd != static_cast<HWND>(window_)) ran = true;
        // Keys for the operator window go through the dialog manager first
        // (Tab, Shift+Tab), without its Enter and Esc.
        if (Win32FormWindowPreTranslate(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return ran;
}

bool Win32EventLoop::RunReadySockets() {
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    std::vector<LoopRegistry::Id> ids;
    for (const auto& [id, e] : registry_.Entries()) {
        if (e.timer || e.kind != kSocketWatch || !e.enabled || ids.size() >= FD_SETSIZE) continue;
        const SOCKET s = static_cast<SOCKET>(e.handle);
        if (e.readiness == Readiness::Read) {
            FD_SET(s, &readable);
        } else {
            FD_SET(s, &writable);
            FD_SET(s, &failed); // a connect that failed is reported here, not as writable
        }
        ids.push_back(id);
    }
    if (ids.empty()) return false;
    timeval now{0, 0};
    if (select(0, &readable, &writable, &failed, &now) <= 0) return false;

    bool ran = false;
    for (const LoopRegistry::Id id : ids) {
        const bool run = registry_.RunWatch(id, [&](const LoopRegistry::Entry& e) {
            const SOCKET s = static_cast<SOCKET>(e.handle);
            return e.readiness == Readiness::Read ? FD_ISSET(s, &readable) != 0
                                                  : (FD_ISSET(s, &writable) || FD_ISSET(s, &failed));
        });
        if (run) ran = true;
    }
    return ran;
}

bool Win32EventLoop::RunSignalledObjects() {
    std::vector<LoopRegistry::Id> ids;
    for (const auto& [id, e] : registry_.Entries())
        if (!e.timer && e.kind == kObjectWatch && e.enabled) ids.push_back(id);
    bool ran = false;
    for (const LoopRegistry::Id id : ids) {
        const bool run = registry_.RunWatch(id, [&](const LoopRegistry::Entry& e) {
            // The sleep's wait may already have taken an auto-reset event's signal.
            return signalled_.erase(id) != 0 ||
                   WaitForSingleObject(reinterpret_cast<HANDLE>(e.handle), 0) == WAIT_OBJECT_0;
        });
        if (run) ran = true;
    }
    return ran;
}

void Win32EventLoop::OnOwnMessage(bool wake) {
    if (wake) {
        wakePosted_ = false;
        registry_.RunPosted();
    } else {
        RunReadySockets();
    }
}

bool Win32EventLoop::RunReady() {
    // Callbacks also run from inside the messages' dispatch: they count by
    // how many ran, wherever that was.
    const std::uint64_t before = registry_.CallbacksRun();
    const bool messages = RunMessages();
    registry_.RunPosted();
    RunReadySockets();
    RunSignalledObjects();
    registry_.RunDueTimers(LoopNow());
    return messages || registry_.CallbacksRun() != before;
}

void Win32EventLoop::SleepAndRun(Clock::time_point deadline) {
    if (quit_) return;
    Sleep(deadline);
    RunReady();
}

void Win32EventLoop::Sleep(Clock::time_point deadline) {
    const Clock::time_point until = registry_.NextDue(deadline);
    std::vector<HANDLE> objects;
    std::vector<LoopRegistry::Id> objectIds;
    for (const auto& [id, e] : registry_.Entries()) {
        if (e.timer || !e.enabled) continue;
        if (e.kind == kObjectWatch && objects.size() < MAXIMUM_WAIT_OBJECTS - 1) {
            objects.push_back(reinterpret_cast<HANDLE>(e.handle));
            objectIds.push_back(id);
        }
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - LoopNow()).count();
    const DWORD timeout = static_cast<DWORD>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000));
    if (timeout == 0) return;
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(static_cast<DWORD>(objects.size()), objects.empty() ? nullptr : objects.data(),
                                    timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke >= WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + objects.size())
        signalled_.insert(objectIds[woke - WAIT_OBJECT_0]);
}

void Win32EventLoop::ShowErrorBox(const std::string& titleCp1250, const std::string& textCp1250) {
    const std::wstring title = WideFromCp1250(titleCp1250);
    const std::wstring text = WideFromCp1250(textCp1250);
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// What the loop's own messages run when a message loop other than the
// loop's passes (a modal box, a window being moved) dispatches them.
static LRESULT CALLBACK LoopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWakeMessage || message == kSocketMessage) {
        if (Win32EventLoop* loop = LoopOf(window); loop != nullptr) loop->OnOwnMessage(message == kWakeMessage);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
