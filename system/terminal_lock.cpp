/*
 * Names a terminal's lock file from its address and port, and takes that lock in the user's lock
 * folder.
 */
#include "system/terminal_lock.h"

#include <cstdint>

#include "system/socket_calls.h"

std::string TerminalLockName(const std::string& address, int port) {
    std::string host;
    std::uint32_t networkOrder = 0;
    if (ParseIPv4(address, networkOrder)) {
        const auto* b = reinterpret_cast<const unsigned char*>(&networkOrder);
        host =
            std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
    } else {
        // No path separator survives, so the name stays inside the folder; "a:b" and "a/b" both
        // become "a_b" and share a lock.
        for (const char c : address) {
            const bool plain =
                (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
            host += plain ? c : '_';
        }
    }
    return "ulkprog-terminal-" + host + "-" + std::to_string(port) + ".lock";
}

TerminalLock TakeTerminalLock(const std::string& name) {
    TerminalLock result;
    const std::string folder = TerminalLockFolder(result);
    // TerminalLockFolder has already put the reason in `result`.
    if (folder.empty()) return result;
    return TakeTerminalLockIn(folder, name);
}
