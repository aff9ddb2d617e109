// The floor of a whole unattended payment: the least a program must do for
// it, in plain C++ on raw sockets with no toolkit, no settings file and no
// log. It connects, keeps ulkprog's quiet time before writing (reading and
// dropping what comes in it), sends the same payment frame that
// `ulkprog 15 0123456789` sends, reads the acknowledgement and the final
// answer, confirms a successful answer and sends the outcome datagram to the
// dispatcher socket.
//
//   ulk-bench-floor PORT TIMEOUT_SECONDS
//
// Without an answer it waits up to TIMEOUT_SECONDS (sleeping in poll) and
// reports a failure, which makes it the floor of the waiting figure as well.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/quiet_after_connect.h"
#include "protocol/frame_layout.h"
#include "shared/dispatcher_message.h"
#include "system/dispatcher_socket.h"
#include "system/payment_result.h"

namespace {

constexpr char kSTX = '\x02', kETX = '\x03', kFS = '\x1C';

std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char out[40];
    std::snprintf(out, sizeof out, "%02d%02d%02d%02d%02d%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return out;
}

std::string Header(const std::string& id, const char* length, const char* crc) {
    return std::string(1, kSTX) + "B001" + id + Stamp() + "0000" + length + crc;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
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
bool QuietAfterConnect(int fd) {
    const auto end = std::chrono::steady_clock::now() + kQuietAfterConnect;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        if (recv(fd, buf, sizeof buf, 0) <= 0) return false;
    }
}

void PostOutcome(bool success) {
    const PaymentResultParams p = success ? kPaymentSucceeded : kPaymentFailed;
    DefaultPaymentResultSink().Post(p.wParam, p.lParam);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ulk-bench-floor PORT TIMEOUT_SECONDS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(std::atof(argv[2]) * 1000));

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool success = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && QuietAfterConnect(fd)) {
        // Amount 15 in hundredths, no cashback, variable symbol 0123456789:
        // 22 data bytes with the CRC 7673.
        const std::string data = std::string(1, kFS) + "B1500" + kFS + "T00" + kFS + "S0123456789";
        SendAll(fd, Header("        ", "0016", "7673") + data + kETX);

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
                if (success) SendAll(fd, Header(terminalId, "0000", "A5A5") + kETX);
                answered = true;
                break;
            }
            if (answered) break;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
        }
    }
    PostOutcome(success);
    close(fd);
    return 0;
}
