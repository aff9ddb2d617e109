// Non-blocking TCP client component. Every outcome (connected, data, error)
// arrives as an event of the application's event loop, except the errors
// that are raised inside the call causing them: in Open an empty or
// malformed address and a port out of range (through OnError), and a socket
// that cannot be made or a connect the local stack refuses at once (as
// ESocketError); a failed send (in SendText) and a failed receive (in
// ReceiveText).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "components/components.h"
#include "system/event_loop.h"
#include "system/socket_calls.h"

enum class TErrorEvent { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };

// A socket error the component could not hand to an error handler, or an
// attempt that could not be started at all.
class ESocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kEmptyAddressError = 1110;

class TClientSocket;

// The connection object handed to the event handlers.
class TCustomWinSocket {
public:
    explicit TCustomWinSocket(TClientSocket& owner) : owner_(owner) {}
    // Hands the bytes (zeros included) to the system at once and returns how
    // many of them it took: all of them, or fewer when a send failed, when the
    // system would not take more now, or (0) without a connection. What it
    // would not take now is kept and sent in order as soon as it can; what a
    // failed send left is gone with the connection. Whether it took them all
    // is what the return value says, and nothing later changes that.
    int SendText(const std::string& bytes);
    // Why the last SendText took fewer bytes than it was given: the system's
    // error number (a failed send, WouldBlockError, NotConnectedError), or 0
    // when it took them all.
    int LastSendError() const;
    // All bytes that have arrived and wait now (bounded per call).
    std::string ReceiveText();

private:
    TClientSocket& owner_;
};

class TClientSocket : public TComponent {
public:
    using NotifyEvent = std::function<void(TObject* Sender, TCustomWinSocket* Socket)>;
    using ErrorEvent =
        std::function<void(TObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent, int& ErrorCode)>;

    explicit TClientSocket(std::string name);
    ~TClientSocket() override;

    // Numeric IPv4 in dotted form; no name lookup is ever made.
    std::string Address;
    int Port = 2050; // 1..65535; anything else fails the attempt with the system's "invalid argument"

    // Starts one attempt and returns at once. Throws ESocketError when the
    // attempt cannot be started at all (no socket, or refused by the local stack).
    void Open();
    // Ends an open connection; does nothing while an attempt is pending.
    void Close();
    // Ends an open connection or abandons a pending attempt, without any event.
    void Cancel();
    // Runs the read event now, inside this call, when bytes already wait on
    // the open connection: what has arrived is handled before what the caller
    // does next. Not from inside the read event.
    void DeliverWaitingData();
    bool Active() const { return state_ == State::Open; }

    TCustomWinSocket Socket{*this};

    NotifyEvent OnConnect;
    NotifyEvent OnRead;
    ErrorEvent OnError;

private:
    friend class TCustomWinSocket;
    enum class State { None, Pending, Open };
    // An end of the stream (orderly close or error) that a receive saw behind
    // data; reported once the read handler has returned.
    enum class End { None, Closed, Error };

    void RaiseError(TErrorEvent kind, int code);
    void OnWritable();
    void OnReadable();
    void AfterRead(std::uint64_t attempt);
    void EndAfterRead();
    void ConnectFinished(int error);
    // False when a send failed: the connection is gone and its error is in lastSendError_.
    bool FlushOutgoing();
    void FlushOrFail();
    void LastChanceSend();
    void Drop(); // closes the socket without any event
    int SendNow(const std::string& bytes);
    std::string ReceiveNow();
    // Runs a queued step of this attempt from the loop, unless the attempt is over.
    void Later(std::function<void()> step);

    State state_ = State::None;
    NativeSocket socket_ = kNoSocket;
    std::uint64_t attempt_ = 0;    // stale queued events of an abandoned attempt are ignored
    std::string outgoing_;         // bytes handed to SendText and not yet on the wire...
    std::size_t outgoingSent_ = 0; // ...from this offset on
    End endSeen_ = End::None;
    int endError_ = 0;
    int lastSendError_ = 0;
    bool inReadEvent_ = false;
    std::unique_ptr<SocketWatch> readWatch_;
    std::unique_ptr<SocketWatch> writeWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
