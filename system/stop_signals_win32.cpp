// Stop requests on Windows: the console's control handler runs on a thread
// of its own and sends one datagram to a loopback socket, which the waits
// watch beside their other sockets, so a stop looks the same to them as on
// POSIX systems. A program without a console gets no such requests; the
// program's unattended run adds its own hidden window for those
// (components/stop_request_win32.cpp), which raises the request here too.
#include "system/stop_signals.h"

// Winsock before windows.h, which would otherwise bring in the older winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <atomic>

namespace {

std::atomic<bool> g_stop{false};
SOCKET g_stopReader = INVALID_SOCKET;
SOCKET g_stopSender = INVALID_SOCKET;

BOOL WINAPI OnConsoleControl(DWORD type) {
    RaiseStopSignal();
    // For these the system ends the process as soon as the handler returns:
    // hold it a while, so the main thread can clean up, report and exit first.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) ::Sleep(4000);
    return TRUE;
}

SOCKET LoopbackDatagramSocket() {
    return WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

// The reader bound to a port of 127.0.0.1 and the sender connected to it;
// false when either cannot be had.
bool OpenStopSockets() {
    if (StartSockets() != 0) return false;
    g_stopReader = LoopbackDatagramSocket();
    g_stopSender = LoopbackDatagramSocket();
    if (g_stopReader == INVALID_SOCKET || g_stopSender == INVALID_SOCKET) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    // Non-blocking, so a drain never waits on an empty socket.
    u_long nonBlocking = 1;
    // The reader is connected back to the sender's address: any program on
    // the machine can send to a loopback port, and the reader takes only
    // the sender's datagrams.
    sockaddr_in senderAddr{};
    int senderLen = sizeof senderAddr;
    return bind(g_stopReader, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
           getsockname(g_stopReader, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
           connect(g_stopSender, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
           getsockname(g_stopSender, reinterpret_cast<sockaddr*>(&senderAddr), &senderLen) == 0 &&
           connect(g_stopReader, reinterpret_cast<sockaddr*>(&senderAddr), sizeof senderAddr) == 0 &&
           ioctlsocket(g_stopReader, FIONBIO, &nonBlocking) == 0;
}

} // namespace

NativeSocket InstallStopSignals(StopSignalChoice) {
    static bool installed = false;
    static bool opened = false;
    if (!installed) {
        installed = true;
        opened = OpenStopSockets();
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    }
    return opened ? static_cast<NativeSocket>(g_stopReader) : kNoSocket;
}

bool StopSignalled() { return g_stop; }

void RaiseStopSignal() {
    g_stop = true;
    const char byte = 1;
    if (g_stopSender != INVALID_SOCKET) send(g_stopSender, &byte, 1, 0);
}

void DrainStopHandle() {
    char drain[64];
    while (g_stopReader != INVALID_SOCKET && recv(g_stopReader, drain, sizeof drain, 0) > 0) {}
}
