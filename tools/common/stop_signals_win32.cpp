// The console's control handler runs on a thread of its own: it sends one
// datagram to a loopback socket that the loops wait on beside their other
// sockets, so a stop looks the same to them as on POSIX systems.
#include "tools/common/stop_signals.h"

#include <winsock2.h>
#include <windows.h>

namespace {

SOCKET g_stopSender = INVALID_SOCKET;

BOOL WINAPI OnConsoleControl(DWORD) {
    const char byte = 1;
    send(g_stopSender, &byte, 1, 0);
    // Handled: the loop ends the process on its own, after cleaning up. For a
    // closing console Windows still ends the process after a grace time.
    return TRUE;
}

SOCKET LoopbackDatagramSocket() {
    return WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

} // namespace

ToolSocket InstallStopSignals() {
    const SOCKET reader = LoopbackDatagramSocket();
    g_stopSender = LoopbackDatagramSocket();
    if (reader == INVALID_SOCKET || g_stopSender == INVALID_SOCKET) return kNoToolSocket;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (bind(reader, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(reader, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        connect(g_stopSender, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return kNoToolSocket;
    if (!SetConsoleCtrlHandler(OnConsoleControl, TRUE)) return kNoToolSocket;
    return static_cast<ToolSocket>(reader);
}
