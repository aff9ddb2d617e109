// A TCP peer on 127.0.0.1 for tests. With a script, it accepts connections
// on its own thread and plays each one the script of writes, pauses and
// reads. Without one, the test thread takes a connection itself (Accept) and
// talks over it in lock-step with the client.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_sockets.h"

class LoopbackPeer {
public:
    // One connection's handling, on the peer's thread; `peer` gives access to
    // the helpers below. Returning closes the connection.
    using Script = std::function<void(LoopbackPeer& peer, int fd)>;

    explicit LoopbackPeer(Script script = {}, int backlog = 8) : script_(std::move(script)) {
        listener_ = test_sockets::OpenTcp();
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, backlog);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        if (script_) thread_ = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (accepted_ >= 0) test_sockets::Close(accepted_);
        test_sockets::Close(listener_);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Listening() const { return port_ != 0; }
    int Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }

    // Everything received on all connections so far.
    std::string Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    std::size_t ReceivedSize() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.size();
    }
    int Connections() const { return connections_; }

    // Reads until `count` bytes have come in total on this connection, the
    // peer closed, or the time is up. Returns what this call read.
    std::string ReadAtLeast(int fd, std::size_t count, int timeoutMs = 3000) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count && !stop_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            if (test_sockets::PollReadable(fd, static_cast<int>(std::min<long long>(left, 50))) <= 0) continue;
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
            Record(std::string(buf, static_cast<std::size_t>(n)));
        }
        return got;
    }

    // Reads until a whole frame (up to ETX) has arrived, or time is up.
    std::string ReadFrame(int fd, int timeoutMs = 3000) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.find('\x03') == std::string::npos && std::chrono::steady_clock::now() < end && !stop_) {
            got += ReadAtLeast(fd, 1, 50);
        }
        return got;
    }

    static void Write(int fd, const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, test_sockets::kNoSignal);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // Waits (on the test's thread) until at least `count` bytes came in.
    bool WaitReceived(std::size_t count, int timeoutMs = 3000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= count; });
    }

    int ListenerFd() const { return listener_; }

    // Without a script: takes the next waiting connection (closing the one before).
    bool Accept(int timeoutMs = 2000) {
        if (test_sockets::PollReadable(listener_, timeoutMs) <= 0) return false;
        if (accepted_ >= 0) test_sockets::Close(accepted_);
        accepted_ = test_sockets::AcceptOne(listener_);
        pendingFrame_.clear();
        if (accepted_ >= 0) ++connections_;
        return accepted_ >= 0;
    }
    // One frame (up to its ETX) from the accepted connection; empty when none came in time.
    std::string ReadAcceptedFrame(int timeoutMs = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (accepted_ >= 0) {
            const auto etx = pendingFrame_.find('\x03');
            if (etx != std::string::npos) {
                std::string frame = pendingFrame_.substr(0, etx + 1);
                pendingFrame_.erase(0, etx + 1);
                return frame;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            const std::string got = ReadAtLeast(accepted_, 1, static_cast<int>(left));
            if (got.empty()) break;
            pendingFrame_ += got;
        }
        return {};
    }
    int AcceptedFd() const { return accepted_; }
    void CloseAccepted() {
        if (accepted_ >= 0) test_sockets::Close(accepted_);
        accepted_ = -1;
    }
    bool Send(const std::string& bytes) {
        if (accepted_ < 0) return false;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(accepted_, bytes.data() + done, bytes.size() - done, test_sockets::kNoSignal);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    void Record(const std::string& bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_ += bytes;
        cv_.notify_all();
    }

    void AcceptLoop() {
        while (!stop_) {
            if (test_sockets::PollReadable(listener_, 50) <= 0) continue;
            const int fd = test_sockets::AcceptOne(listener_);
            if (fd < 0) continue;
            ++connections_;
            script_(*this, fd);
            test_sockets::Close(fd);
        }
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string received_;
    int accepted_ = -1;        // the connection the test thread took
    std::string pendingFrame_; // read from it beyond the last frame handed out
};
