// The socket calls' portable part: what a call's return and error number mean
// as an IoResult, the address parser's start, and the connects built on one
// system connect. The system calls themselves are the leaves'
// (system/internal/socket_system_calls.h).
#include "system/socket_calls.h"

#include <array>
#include <cstring>

#include "system/internal/socket_system_calls.h"

namespace {

IoResult ResultOf(const TransferCall& call) {
    IoResult r;
    if (call.count > 0) {
        r.status = IoStatus::Done;
        r.bytes = static_cast<std::size_t>(call.count);
    } else if (call.count == 0) {
        r.status = IoStatus::Closed;
    } else if (IsWouldBlock(call.error)) {
        r.status = IoStatus::WouldBlock;
    } else {
        r.status = IoStatus::Failed;
        r.error = call.error;
    }
    return r;
}

// 127.0.0.1 as it stands in memory in network byte order, on any host.
std::uint32_t LoopbackNetworkOrder() {
    constexpr std::array<unsigned char, 4> bytes{127, 0, 0, 1};
    std::uint32_t address = 0;
    std::memcpy(&address, bytes.data(), sizeof address);
    return address;
}

} // namespace

bool ParseIPv4(const std::string& text, std::uint32_t& addressNetworkOrder) {
    // Winsock's parser needs Winsock started even for pure parsing; elsewhere
    // starting is nothing.
    if (StartSockets() != 0) return false;
    std::uint32_t address = 0;
    if (SystemInetPton(text.c_str(), &address) != 1) return false;
    addressNetworkOrder = address;
    return true;
}

IoResult StartConnect(NativeSocket socket, std::uint32_t addressNetworkOrder, std::uint16_t port) {
    const int error = SystemConnect(socket, addressNetworkOrder, port);
    IoResult r;
    if (error == 0) {
        r.status = IoStatus::Done;
    } else if (IsConnectInProgress(error)) {
        r.status = IoStatus::WouldBlock;
    } else {
        r.status = IoStatus::Failed;
        r.error = error;
    }
    return r;
}

NativeSocket ConnectToLoopback(int port, int& error) {
    const NativeSocket socket = OpenBlockingStreamSocket(error);
    if (socket == kNoSocket) return kNoSocket;
    const int connectError = SystemConnect(socket, LoopbackNetworkOrder(), static_cast<std::uint16_t>(port));
    if (connectError != 0) {
        error = connectError;
        CloseSocket(socket);
        return kNoSocket;
    }
    return socket;
}

IoResult SendSome(NativeSocket socket, const char* data, std::size_t size) {
    IoResult r = ResultOf(SystemSend(socket, data, size));
    if (r.status == IoStatus::Closed) {
        r.status = IoStatus::Failed; // a send that moves nothing is no success
        r.error = BrokenPipeError();
    }
    return r;
}

IoResult ReceiveSome(NativeSocket socket, char* buffer, std::size_t size) {
    return ResultOf(SystemReceive(socket, buffer, size, false));
}

IoResult PeekOne(NativeSocket socket) {
    char probe;
    return ResultOf(SystemReceive(socket, &probe, 1, true));
}
