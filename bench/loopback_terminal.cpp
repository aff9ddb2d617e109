/*
 * Plays the terminal's side of a payment on a loopback socket and records how each exchange went.
 * The constructor binds, listens and starts one thread. Serve accepts connections in turn and
 * ServeConnection runs the exchange: request, optional flood, acknowledgement, approval,
 * confirmation. Results cross to the caller's thread through a queue guarded by the mutex, and
 * Take hands them out oldest first. Destruction wakes the thread through a pipe and joins it
 * before closing the descriptors it polls.
 */
#include "bench/loopback_terminal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "connection/receive_buffer.h"
#include "protocol/frame.h"
#include "shared/frame_time.h"
#include "system/clock.h"

namespace {

constexpr int kReadLimitMs = 3000;
// A flood is written in writes this large, and given up when it takes longer.
constexpr std::size_t kFloodWrite = 256 * 1024;
constexpr auto kFloodLimit = std::chrono::seconds(60);
// After a flood the client may still be working through what it read.
constexpr int kConfirmAfterFloodMs = 30000;

// An acknowledgement has no data and "A5A5" in place of the CRC.
std::string FrameBytes(const std::string& data) {
    const std::string crcField = data.empty() ? "A5A5" : HexField(Crc16(data));
    const std::string header =
        Telo("TERM0001", HexField(static_cast<std::uint32_t>(data.size())), crcField, ToFrameTime(LocalNow()));
    // Telo writes STX as the token "<STX>".
    std::string frame = header;
    frame.replace(0, 5, 1, kSTX);
    return frame + data + kETX;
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

// The next complete frame from the connection, or none on end, error or time-out.
std::optional<std::string> ReadFrame(int fd, ReceiveBuffer& buffer, int limitMs = kReadLimitMs) {
    // Bytes beyond the returned frame stay in the caller's buffer, so one connection must keep the
    // same buffer across calls. The limit restarts with each poll, so it bounds a silence and not
    // the whole frame.
    for (;;) {
        if (auto frame = buffer.NextFrame()) return frame;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, limitMs) <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return std::nullopt;
        buffer.Append(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
}

// Writes `bytes` of 0xFF; false when the client stops taking them within the limit.
bool Flood(int fd, std::size_t bytes) {
    const std::string block(kFloodWrite, '\xFF');
    const auto deadline = std::chrono::steady_clock::now() + kFloodLimit;
    while (bytes > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLOUT, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        // Non-blocking because a blocking send of a large block could wait on a client that
        // stopped reading and overrun the deadline. EAGAIN goes back to the poll, which is bounded
        // by the time left. The last write is shortened: 300000 bytes are offered as 262144 and
        // then, if all were taken, 37856.
        const ssize_t n = send(fd, block.data(), std::min(bytes, block.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

bool IsAcknowledgement(const std::string& frame) {
    // A frame of exactly the overhead size carries no data.
    return frame.size() == FrameLayout::kOverhead && FrameView(frame).CrcField() == "A5A5";
}

} // namespace

LoopbackTerminal::LoopbackTerminal(std::size_t floodBytes) : floodBytes_(floodBytes) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The address leaves the port at 0, so the kernel picks one at bind and getsockname reads it
    // back. On failure port_ stays 0, which callers test before using the terminal.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return;
    }
    port_ = ntohs(addr.sin_port);
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { Serve(); });
}

LoopbackTerminal::~LoopbackTerminal() {
    if (thread_.joinable()) {
        const char stop = 1;
        (void)!write(stopPipe_[1], &stop, 1);
        // A connection being served is finished first, so this can wait as long as that exchange's
        // own limits allow.
        thread_.join();
    }
    for (int fd : {listener_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) close(fd);
}

std::optional<ServedPayment> LoopbackTerminal::Take(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    if (!cv_.wait_for(lock, limit, [this] { return !served_.empty(); })) return std::nullopt;
    ServedPayment p = served_.front();
    served_.pop_front();
    return p;
}

void LoopbackTerminal::Serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        // Checked before accept, so a stop wins over a connection that is already waiting.
        if (fds[1].revents != 0) return;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ServeConnection(fd);
        close(fd);
    }
}

void LoopbackTerminal::ServeConnection(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ReceiveBuffer buffer;
    const auto request = ReadFrame(fd, buffer);
    // Without a T field in its first frame the connection is dropped and nothing is queued, so a
    // Take waiting for it times out.
    if (!request || request->find(std::string{kFS, 'T'}) == std::string::npos) return;

    ServedPayment served;
    served.flooded = floodBytes_ == 0 || Flood(fd, floodBytes_);
    // An abandoned flood is still queued, with flooded false, so the caller can tell it from a
    // payment that never arrived.
    if (!served.flooded) {
        std::lock_guard lock(m_);
        served_.push_back(served);
        cv_.notify_one();
        return;
    }
    // Built before the clock is read, so the figure starts at the write itself.
    const std::string ack = FrameBytes("");
    const std::string answer = FrameBytes(std::string{kFS} + "R000" + kFS + "F123456");
    if (!SendAll(fd, ack)) return;
    clock_gettime(CLOCK_REALTIME, &served.answerWritten);
    if (!SendAll(fd, answer)) return;
    const int confirmLimitMs = floodBytes_ > 0 ? kConfirmAfterFloodMs : kReadLimitMs;
    // Frames other than an acknowledgement are skipped. A time-out or a closed connection ends the
    // loop with confirmed still false, and the payment is queued all the same.
    while (const auto frame = ReadFrame(fd, buffer, confirmLimitMs)) {
        if (IsAcknowledgement(*frame)) {
            served.confirmed = true;
            break;
        }
    }
    {
        std::lock_guard lock(m_);
        served_.push_back(served);
    }
    cv_.notify_one();
}
