#include "components/client_socket.h"

#include "components/application.h"

#include <algorithm>

namespace {

// One read event takes at most this many reads of this size (1 MiB).
constexpr std::size_t kReadChunkBytes = 65536;
constexpr int kReadsPerEvent = 16;

// The text of the error raised when an attempt cannot be started, or an
// error is left unhandled.
std::string SocketErrorText(int code, const char* api) {
    return std::string("Windows socket error: ") + SystemErrorText(code) + " (" + std::to_string(code) + "), on API '" +
           api + "'";
}

const char* ApiOf(TErrorEvent kind) {
    switch (kind) {
    case TErrorEvent::eeSend: return "send";
    case TErrorEvent::eeReceive: return "recv";
    case TErrorEvent::eeConnect: return "connect";
    case TErrorEvent::eeLookup: return "inet_addr";
    default: return "select";
    }
}

EventLoop& Loop() { return Application()->Loop(); }

// Socket events arrive from the event loop: an error escaping a handler ends
// that handler and reaches the operator, never the loop.
void FromEventLoop(const std::function<void()>& handler) { Application()->Dispatch(handler); }

} // namespace

int TCustomWinSocket::SendText(const std::string& bytes) { return owner_.SendNow(bytes); }

int TCustomWinSocket::LastSendError() const { return owner_.lastSendError_; }

std::string TCustomWinSocket::ReceiveText() { return owner_.ReceiveNow(); }

TClientSocket::TClientSocket(std::string name) : TComponent(std::move(name)) {}

TClientSocket::~TClientSocket() {
    *alive_ = false;
    Drop();
}

void TClientSocket::Later(std::function<void()> step) {
    const std::uint64_t attempt = attempt_;
    std::weak_ptr<bool> alive = alive_;
    Loop().Post([this, attempt, alive, step = std::move(step)] {
        if (alive.expired() || attempt != attempt_) return;
        FromEventLoop(step);
    });
}

void TClientSocket::Drop() {
    readWatch_.reset();
    writeWatch_.reset();
    CloseSocket(socket_);
    socket_ = kNoSocket;
    outgoing_.clear();
    outgoingSent_ = 0;
    endSeen_ = End::None;
    endError_ = 0;
    state_ = State::None;
    ++attempt_;
}

void TClientSocket::RaiseError(TErrorEvent kind, int code) {
    int errorCode = code;
    if (OnError) OnError(this, &Socket, kind, errorCode);
    // A code the handler did not clear becomes an error of the component.
    if (errorCode != 0) throw ESocketError(SocketErrorText(errorCode, ApiOf(kind)));
}

void TClientSocket::Open() {
    if (state_ == State::Open) return;
    // A new attempt while one is pending abandons the pending one.
    Drop();

    if (Address.empty()) {
        RaiseError(TErrorEvent::eeLookup, kEmptyAddressError);
        return;
    }
    std::uint32_t address = 0;
    if (!ParseIPv4(Address, address)) {
        RaiseError(TErrorEvent::eeLookup, InvalidArgumentError());
        return;
    }
    // A port nobody could have meant is refused, never cut to 16 bits into
    // one that somebody else listens on.
    if (Port < 1 || Port > 65535) {
        RaiseError(TErrorEvent::eeConnect, InvalidArgumentError());
        return;
    }

    int error = 0;
    socket_ = OpenStreamSocket(error);
    if (socket_ == kNoSocket) throw ESocketError("Can't create new socket");
    state_ = State::Pending;
    const IoResult started = StartConnect(socket_, address, static_cast<std::uint16_t>(Port));
    if (started.status == IoStatus::Done ||
        (started.status == IoStatus::Failed && started.error == ConnectionRefusedError())) {
        // Reported later, as an event, like every other outcome.
        const int outcome = started.status == IoStatus::Done ? 0 : started.error;
        Later([this, outcome] {
            if (state_ == State::Pending) ConnectFinished(outcome);
        });
        return;
    }
    if (started.status == IoStatus::WouldBlock) {
        writeWatch_ =
            Loop().Watch(socket_, EventLoop::Readiness::Write, [this] { FromEventLoop([this] { OnWritable(); }); });
        return;
    }
    // The local stack refused the request at once: nothing was started.
    const int refused = started.error;
    Drop();
    throw ESocketError(SocketErrorText(refused, "connect"));
}

void TClientSocket::LastChanceSend() {
    if (outgoingSent_ < outgoing_.size())
        SendSome(socket_, outgoing_.data() + outgoingSent_, outgoing_.size() - outgoingSent_);
}

void TClientSocket::Close() {
    if (state_ != State::Open) return;
    // Whatever is still queued gets one last chance to leave.
    LastChanceSend();
    Drop();
}

void TClientSocket::Cancel() {
    if (state_ == State::Open) LastChanceSend();
    if (state_ != State::None) Drop();
}

void TClientSocket::ConnectFinished(int error) {
    if (error != 0) {
        Drop();
        RaiseError(TErrorEvent::eeConnect, error);
        return;
    }
    state_ = State::Open;
    writeWatch_.reset();
    readWatch_ = Loop().Watch(socket_, EventLoop::Readiness::Read, [this] { FromEventLoop([this] { OnReadable(); }); });
    if (OnConnect) OnConnect(this, &Socket);
}

void TClientSocket::OnWritable() {
    if (state_ == State::Pending) {
        ConnectFinished(ConnectOutcome(socket_));
        return;
    }
    if (state_ == State::Open) FlushOrFail();
}

void TClientSocket::OnReadable() {
    if (state_ != State::Open) return;
    const IoResult peek = PeekOne(socket_);
    if (peek.status == IoStatus::Closed) {
        // Orderly close by the peer: the connection simply ends.
        Drop();
        return;
    }
    if (peek.status == IoStatus::WouldBlock) return;
    if (peek.status == IoStatus::Failed) {
        // A reset with no data before it is the error event alone, not a read.
        Drop();
        RaiseError(TErrorEvent::eeReceive, peek.error);
        return;
    }
    // Not re-entered while its own handler runs: the handler reads the data.
    readWatch_->SetEnabled(false);
    const std::uint64_t attempt = attempt_;
    inReadEvent_ = true;
    try {
        if (OnRead)
            OnRead(this, &Socket);
        else
            ReceiveNow();
    } catch (...) {
        inReadEvent_ = false;
        AfterRead(attempt);
        throw;
    }
    inReadEvent_ = false;
    AfterRead(attempt);
}

void TClientSocket::DeliverWaitingData() {
    if (state_ != State::Open || inReadEvent_ || endSeen_ != End::None || !readWatch_) return;
    // Only data: an end of the stream is left for the caller's own call to meet.
    if (PeekOne(socket_).status != IoStatus::Done) return;
    OnReadable();
}

void TClientSocket::AfterRead(std::uint64_t attempt) {
    if (attempt != attempt_ || state_ != State::Open) return;
    if (endSeen_ == End::None) {
        if (readWatch_) readWatch_->SetEnabled(true);
        return;
    }
    // The end of the stream came with the data. The handler has judged the
    // data on this connection (and may have answered on it); the end is
    // reported now, as an event of its own.
    Later([this] {
        if (state_ == State::Open) EndAfterRead();
    });
}

void TClientSocket::EndAfterRead() {
    const End end = endSeen_;
    const int err = endError_;
    // An orderly close only means the peer stopped sending: what we still owe
    // it gets its chance.
    if (end == End::Closed) LastChanceSend();
    Drop();
    if (end == End::Error) RaiseError(TErrorEvent::eeReceive, err);
}

int TClientSocket::SendNow(const std::string& bytes) {
    if (state_ != State::Open) {
        lastSendError_ = bytes.empty() ? 0 : NotConnectedError();
        return 0;
    }
    // Bytes queue behind what is still waiting, so the order on the wire holds.
    outgoing_ += bytes;
    const bool ok = FlushOutgoing();
    const std::size_t waiting = outgoing_.size() - outgoingSent_;
    const std::size_t taken = bytes.size() - std::min(bytes.size(), waiting);
    if (!ok) {
        const int err = lastSendError_;
        Drop();
        lastSendError_ = err;
        RaiseError(TErrorEvent::eeSend, err);
    } else {
        lastSendError_ = taken == bytes.size() ? 0 : WouldBlockError();
    }
    return static_cast<int>(taken);
}

void TClientSocket::FlushOrFail() {
    if (FlushOutgoing()) return;
    const int err = lastSendError_;
    Drop();
    RaiseError(TErrorEvent::eeSend, err);
}

bool TClientSocket::FlushOutgoing() {
    while (outgoingSent_ < outgoing_.size()) {
        const IoResult r = SendSome(socket_, outgoing_.data() + outgoingSent_, outgoing_.size() - outgoingSent_);
        if (r.status == IoStatus::Done) {
            outgoingSent_ += r.bytes;
            continue;
        }
        if (r.status == IoStatus::WouldBlock) {
            // The rest leaves as soon as the connection can take it.
            if (!writeWatch_)
                writeWatch_ = Loop().Watch(socket_, EventLoop::Readiness::Write,
                                           [this] { FromEventLoop([this] { OnWritable(); }); });
            return true;
        }
        lastSendError_ = r.error != 0 ? r.error : BrokenPipeError();
        return false;
    }
    outgoing_.clear();
    outgoingSent_ = 0;
    writeWatch_.reset();
    return true;
}

std::string TClientSocket::ReceiveNow() {
    std::string data;
    if (state_ != State::Open || endSeen_ != End::None) return data;
    char buf[kReadChunkBytes];
    // Bounded, so a peer that floods the connection cannot hold the loop;
    // the rest is reported by the next read event.
    for (int reads = 0; reads < kReadsPerEvent; ++reads) {
        const IoResult r = ReceiveSome(socket_, buf, sizeof buf);
        if (r.status == IoStatus::Done) {
            data.append(buf, r.bytes);
            continue;
        }
        if (r.status == IoStatus::WouldBlock) break;
        const int err = r.status == IoStatus::Closed ? 0 : r.error;
        if (data.empty()) {
            // Nothing came before the end: it is this call's own outcome.
            Drop();
            if (err != 0) RaiseError(TErrorEvent::eeReceive, err);
            return data;
        }
        // What came before the end is handled first; the end follows later.
        endSeen_ = err == 0 ? End::Closed : End::Error;
        endError_ = err;
        break;
    }
    return data;
}
