// What the kernel shows of a (stopped) child's TCP connection to a peer of
// the test on 127.0.0.1: for tests that hold the child with SIGSTOP and must
// know that what they sent has reached it before they let it go on.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"

// The child's TCP connection to 127.0.0.1:`port` as the kernel has it
// (/proc/net/tcp): its state and the bytes that wait in it unread. None when
// the child has no such connection (never made, or ended by a reset).
struct ChildsConnection {
    int state; // 1 established, 2 connect sent, 8 closed by the other side
    unsigned long unread;
};
inline constexpr int kEstablished = 1, kConnectSent = 2, kClosedByPeer = 8;

inline std::optional<ChildsConnection> ChildsConnectionTo(unsigned long pid, int port) {
    std::vector<std::string> inodes;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (target.rfind("socket:[", 0) == 0) inodes.push_back(target.substr(8, target.size() - 9));
    }
    char remote[16];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, rem, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> rem >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (rem != remote || std::find(inodes.begin(), inodes.end(), inode) == inodes.end()) continue;
        return ChildsConnection{std::stoi(state, nullptr, 16),
                                std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16)};
    }
    return std::nullopt;
}

// Waits until `holds` for the child's connection to the port: for what
// reaches a stopped child, which cannot say so itself. A guard of seconds
// against a hang only.
inline bool WaitForChildsConnection(const ChildProcess& child, int port,
                                    const std::function<bool(const std::optional<ChildsConnection>&)>& holds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds(ChildsConnectionTo(child.Id(), port))) {
        if (std::chrono::steady_clock::now() >= end) return false;
        usleep(2 * 1000);
    }
    return true;
}

// The child's connect has gone out (unanswered, to a terminal slow to accept).
inline bool ConnectSent(const ChildProcess& child, int port) {
    return WaitForChildsConnection(child, port, [](const auto& c) { return c && c->state == kConnectSent; });
}
// The reset has reached the child's socket, after all that came before it.
inline bool ResetArrived(const ChildProcess& child, int port) {
    return WaitForChildsConnection(child, port, [](const auto& c) { return !c.has_value(); });
}
