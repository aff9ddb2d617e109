#include "win32/event_loop.h"

#include "win32/form_window.h"

// Enough room for every socket the program ever watches at once.
#define FD_SETSIZE 256
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <utility>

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

// Winsock is needed for the readiness checks even before any socket exists.
void StartWinsockOnce() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

} // namespace

class Win32EventLoop::Handle : public SocketWatch {
public:
    Handle(Win32EventLoop& loop, std::uint64_t id) : loop_(loop), id_(id), alive_(loop.alive_) {}
    ~Handle() override {
        if (*alive_) loop_.Remove(id_);
    }
    void SetEnabled(bool enabled) override {
        if (!*alive_) return;
        const auto it = loop_.entries_.find(id_);
        if (it == loop_.entries_.end()) return;
        it->second.enabled = enabled;
        // Readiness that came while the watch was off is found by the next
        // pass; this makes sure a sleeping wait has a next pass.
        if (enabled && it->second.kind != Kind::Timer) loop_.Wake();
    }

private:
    Win32EventLoop& loop_;
    std::uint64_t id_;
    std::shared_ptr<bool> alive_;
};

// The window procedure runs from any message loop of this thread, a modal
// message box's included, so posted callbacks and socket events keep going
// there too.
static LRESULT CALLBACK LoopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

Win32EventLoop::Win32EventLoop() {
    StartWinsockOnce();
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
    *alive_ = false;
    HWND window = static_cast<HWND>(window_);
    if (window == nullptr) return;
    for (const auto& [id, e] : entries_)
        if (e.kind == Kind::Socket) WSAAsyncSelect(static_cast<SOCKET>(e.handle), window, 0, 0);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void Win32EventLoop::Run() {
    quit_ = false;
    while (!quit_) ProcessUntil(Clock::now() + std::chrono::hours(24));
}

void Win32EventLoop::Wake() {
    if (wakePosted_ || window_ == nullptr) return;
    wakePosted_ = PostMessageW(static_cast<HWND>(window_), kWakeMessage, 0, 0) != 0;
}

void Win32EventLoop::Post(Callback callback) {
    posted_.push_back(std::move(callback));
    Wake();
}

std::unique_ptr<SocketWatch> Win32EventLoop::CallAfter(int ms, Callback callback) {
    const std::uint64_t id = nextId_++;
    Entry e;
    e.kind = Kind::Timer;
    e.due = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    e.callback = std::make_shared<Callback>(std::move(callback));
    entries_.emplace(id, std::move(e));
    return std::make_unique<Handle>(*this, id);
}

std::unique_ptr<SocketWatch> Win32EventLoop::Watch(std::intptr_t handle, Readiness readiness, Callback callback) {
    const std::uint64_t id = nextId_++;
    Entry e;
    e.kind = IsSocket(handle) ? Kind::Socket : Kind::Object;
    e.handle = handle;
    e.readiness = readiness;
    e.callback = std::make_shared<Callback>(std::move(callback));
    entries_.emplace(id, std::move(e));
    if (entries_[id].kind == Kind::Socket) SelectSocketEvents(handle);
    Wake();
    return std::make_unique<Handle>(*this, id);
}

void Win32EventLoop::Remove(std::uint64_t id) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    const bool socket = it->second.kind == Kind::Socket;
    const std::intptr_t handle = it->second.handle;
    entries_.erase(it);
    if (socket) SelectSocketEvents(handle);
}

void Win32EventLoop::SelectSocketEvents(std::intptr_t socket) {
    if (window_ == nullptr) return;
    long events = 0;
    for (const auto& [id, e] : entries_) {
        if (e.kind != Kind::Socket || e.handle != socket) continue;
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
    std::vector<std::uint64_t> ids;
    for (const auto& [id, e] : entries_) {
        if (e.kind != Kind::Socket || !e.enabled || ids.size() >= FD_SETSIZE) continue;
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
    for (const std::uint64_t id : ids) {
        // A callback run earlier in this pass may have stopped or changed this watch.
        const auto it = entries_.find(id);
        if (it == entries_.end() || !it->second.enabled) continue;
        const SOCKET s = static_cast<SOCKET>(it->second.handle);
        const bool ready = it->second.readiness == Readiness::Read ? FD_ISSET(s, &readable) != 0
                                                                   : (FD_ISSET(s, &writable) || FD_ISSET(s, &failed));
        if (!ready) continue;
        const std::shared_ptr<Callback> callback = it->second.callback;
        ++callbacksRun_;
        (*callback)();
        ran = true;
    }
    return ran;
}

bool Win32EventLoop::RunSignalledObjects() {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, e] : entries_)
        if (e.kind == Kind::Object && e.enabled) ids.push_back(id);
    bool ran = false;
    for (const std::uint64_t id : ids) {
        const auto it = entries_.find(id);
        if (it == entries_.end() || !it->second.enabled) continue;
        // The sleep's wait may already have taken an auto-reset event's signal.
        const bool signalled = std::exchange(it->second.signalled, false) ||
                               WaitForSingleObject(reinterpret_cast<HANDLE>(it->second.handle), 0) == WAIT_OBJECT_0;
        if (!signalled) continue;
        const std::shared_ptr<Callback> callback = it->second.callback;
        ++callbacksRun_;
        (*callback)();
        ran = true;
    }
    return ran;
}

bool Win32EventLoop::RunDueTimers() {
    const Clock::time_point now = Clock::now();
    std::vector<std::uint64_t> due;
    for (const auto& [id, e] : entries_)
        if (e.kind == Kind::Timer && e.enabled && e.due <= now) due.push_back(id);
    bool ran = false;
    for (const std::uint64_t id : due) {
        const auto it = entries_.find(id);
        if (it == entries_.end() || !it->second.enabled) continue;
        it->second.enabled = false; // once
        const std::shared_ptr<Callback> callback = it->second.callback;
        ++callbacksRun_;
        (*callback)();
        ran = true;
    }
    return ran;
}

bool Win32EventLoop::RunPosted() {
    // Callbacks posted before this point; those they post wait for the next turn.
    std::vector<Callback> posted;
    posted.swap(posted_);
    for (auto& callback : posted) {
        ++callbacksRun_;
        callback();
    }
    return !posted.empty();
}

void Win32EventLoop::OnOwnMessage(bool wake) {
    if (wake) {
        wakePosted_ = false;
        RunPosted();
    } else {
        RunReadySockets();
    }
}

bool Win32EventLoop::RunReady() {
    // Callbacks also run from inside the messages' dispatch: they count by
    // how many ran, wherever that was.
    const std::uint64_t before = callbacksRun_;
    const bool messages = RunMessages();
    RunPosted();
    RunReadySockets();
    RunSignalledObjects();
    RunDueTimers();
    return messages || callbacksRun_ != before;
}

void Win32EventLoop::ProcessPending() {
    // Bounded, so a peer that keeps the socket readable cannot hold the caller.
    for (int pass = 0; pass < 64 && !quit_; ++pass)
        if (!RunReady() && posted_.empty()) return;
}

void Win32EventLoop::ProcessUntil(Clock::time_point deadline) {
    if (RunReady() || !posted_.empty()) {
        ProcessPending();
        return;
    }
    if (quit_ || Clock::now() >= deadline) return;
    Sleep(deadline);
    RunReady();
}

void Win32EventLoop::Sleep(Clock::time_point deadline) {
    Clock::time_point until = deadline;
    std::vector<HANDLE> objects;
    std::vector<std::uint64_t> objectIds;
    for (const auto& [id, e] : entries_) {
        if (!e.enabled) continue;
        if (e.kind == Kind::Timer) until = std::min(until, e.due);
        if (e.kind == Kind::Object && objects.size() < MAXIMUM_WAIT_OBJECTS - 1) {
            objects.push_back(reinterpret_cast<HANDLE>(e.handle));
            objectIds.push_back(id);
        }
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    const DWORD timeout = static_cast<DWORD>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000));
    if (timeout == 0) return;
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(static_cast<DWORD>(objects.size()), objects.empty() ? nullptr : objects.data(),
                                    timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke >= WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + objects.size()) {
        const auto it = entries_.find(objectIds[woke - WAIT_OBJECT_0]);
        if (it != entries_.end()) it->second.signalled = true;
    }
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
