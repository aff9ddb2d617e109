// On Windows the contract holds for the message loop, which carries the
// operator window and the unattended run alike.
#include <windows.h>

#include "event_loops/loop_contract.h"
#include "win32/event_loop.h"

std::unique_ptr<TApplication> MakeApplication(const std::string&) {
    return std::make_unique<TApplication>(std::make_unique<Win32EventLoop>());
}

// clock() counts wall time on Windows: the process's own times instead.
double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

WakeSource::WakeSource() : ready_(reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, FALSE, FALSE, nullptr))) {}

WakeSource::~WakeSource() { CloseHandle(reinterpret_cast<HANDLE>(ready_)); }

std::intptr_t WakeSource::Handle() const { return ready_; }

void WakeSource::Fire() { SetEvent(reinterpret_cast<HANDLE>(ready_)); }

void WakeSource::Drain() {} // the loop's check takes the event's signal

// Winsock's own numbers, as the dispatcher's operators know them.
const SystemsOwnErrors kSystemsOwnErrors{10061, 10022};

INSTANTIATE_TEST_SUITE_P(Loops, PlatformContract, ::testing::Values("win32"),
                         [](const auto& info) { return std::string(info.param); });
