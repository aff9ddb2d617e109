// The floor of a whole unattended payment on Windows: the least a program
// must do for it, in plain C++ on Winsock with no window system, no settings
// file and no log. It connects, keeps ulkprog's quiet time before writing
// (reading and dropping what comes in it), sends the same payment frame that
// `ulkprog 15 0123456789` sends, reads the acknowledgement and the final
// answer, confirms a successful answer and posts the outcome to the
// dispatcher's window (none found: nothing is posted).
//
//   ulk-bench-floor-win.exe PORT TIMEOUT_SECONDS
//
// Without an answer it waits up to TIMEOUT_SECONDS (sleeping in select) and
// reports a failure.
// Winsock before windows.h, which would otherwise bring in the older winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/quiet_after_connect.h"
#include "protocol/frame_layout.h"
#include "shared/dispatcher_message.h"

namespace {

constexpr char kSTX = '\x02', kETX = '\x03', kFS = '\x1C';

std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    char out[40];
    std::snprintf(out, sizeof out, "%02d%02d%02d%02d%02d%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return out;
}

std::string Header(const std::string& id, const char* length, const char* crc) {
    return std::string(1, kSTX) + "B001" + id + Stamp() + "0000" + length + crc;
}

bool SendAll(SOCKET s, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int n = send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t HexLength(const std::string& s, std::size_t at) {
    std::size_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const char c = s[at + k];
        v = v * 16 + static_cast<std::size_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
}

// ulkprog's quiet time after connecting: what the terminal writes on
// accept is read and dropped. False when the connection ended in it.
bool QuietAfterConnect(SOCKET s) {
    const auto end = std::chrono::steady_clock::now() + kQuietAfterConnect;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval wait{static_cast<long>(left.count() / 1000), static_cast<long>(left.count() % 1000) * 1000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        char buf[4096];
        if (recv(s, buf, sizeof buf, 0) <= 0) return false;
    }
}

void PostOutcome(bool success) {
    const PaymentResultParams p = success ? kPaymentSucceeded : kPaymentFailed;
    HWND window = FindWindowW(nullptr, L"Dispe\u010Dersk\u00FD program");
    if (window != nullptr) PostMessageW(window, WM_PAYMENT_RESULT, p.wParam, p.lParam);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ulk-bench-floor-win PORT TIMEOUT_SECONDS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(std::atof(argv[2]) * 1000));

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool success = false;
    if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        QuietAfterConnect(s)) {
        // Amount 15 in hundredths, no cashback, variable symbol 0123456789:
        // 22 data bytes with the CRC 7673.
        const std::string data = std::string(1, kFS) + "B1500" + kFS + "T00" + kFS + "S0123456789";
        SendAll(s, Header("        ", "0016", "7673") + data + kETX);

        std::string in, terminalId(8, ' ');
        bool answered = false;
        while (!answered) {
            // Take every complete frame the bytes hold.
            std::size_t stx;
            while ((stx = in.find(kSTX)) != std::string::npos && in.size() - stx >= FrameLayout::kOverhead) {
                const std::size_t total = FrameLayout::kOverhead + HexLength(in, stx + FrameLayout::kLengthFieldOffset);
                if (in.size() - stx < total) break;
                const std::string frame = in.substr(stx, total);
                in.erase(0, stx + total);
                if (frame.compare(total - 5, 4, "A5A5") == 0) {
                    terminalId = frame.substr(FrameLayout::kTerminalIdOffset, FrameLayout::kTerminalIdBytes);
                    continue;
                }
                const std::size_t r = frame.find(std::string{kFS, 'R'});
                success = r != std::string::npos && std::atoi(frame.substr(r + 2, 3).c_str()) < 50;
                if (success) SendAll(s, Header(terminalId, "0000", "A5A5") + kETX);
                answered = true;
                break;
            }
            if (answered) break;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            timeval wait{static_cast<long>(left.count() / 1000), static_cast<long>(left.count() % 1000) * 1000};
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
            char buf[4096];
            const int n = recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
        }
    }
    PostOutcome(success);
    if (s != INVALID_SOCKET) closesocket(s);
    WSACleanup();
    return 0;
}
