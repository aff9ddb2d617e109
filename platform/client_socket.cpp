#include "platform/client_socket.h"

#include "platform/application.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string SocketErrorText(int code, const char* api) {
    return std::string("Windows socket error: ") + std::strerror(code) + " (" + std::to_string(code) +
           "), on API '" + api + "'";
}

// A notifier may be the very sender whose signal is running: it is switched
// off now and deleted once the event loop is back.
void Retire(std::unique_ptr<QSocketNotifier>& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier->disconnect();
    notifier.release()->deleteLater();
}

// Socket events arrive from the event loop: an error escaping a handler ends
// that handler and reaches the operator, never the loop.
template <class F> void FromEventLoop(F&& handler) {
    if (TApplication* app = Application()) {
        app->Dispatch(handler);
        return;
    }
    try {
        handler();
    } catch (const std::exception&) {
    }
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

} // namespace

int TCustomWinSocket::SendText(const std::string& bytes) { return owner_.SendNow(bytes); }

std::string TCustomWinSocket::ReceiveText() { return owner_.ReceiveNow(); }

TClientSocket::TClientSocket(std::string name) : TComponent(std::move(name)), context_(std::make_unique<QObject>()) {}

TClientSocket::~TClientSocket() { Drop(); }

void TClientSocket::Drop() {
    Retire(readNotifier_);
    Retire(writeNotifier_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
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
    // A port nobody could have meant is refused, never cut to 16 bits into
    // one that somebody else listens on.
    if (Port < 1 || Port > 65535) {
        RaiseError(TErrorEvent::eeConnect, EINVAL);
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(Port));
    if (inet_pton(AF_INET, Address.c_str(), &addr.sin_addr) != 1) {
        RaiseError(TErrorEvent::eeLookup, EINVAL);
        return;
    }

    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        fd_ = -1;
        throw ESocketError("Can't create new socket");
    }
    state_ = State::Pending;
    const std::uint64_t attempt = attempt_;
    const int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int err = rc == 0 ? 0 : errno;
    if (rc == 0 || err == EINPROGRESS || err == ECONNREFUSED) {
        if (rc == 0 || err == ECONNREFUSED) {
            // Reported later, as an event, like every other outcome.
            QMetaObject::invokeMethod(context_.get(), [this, attempt, err] {
                if (attempt == attempt_ && state_ == State::Pending) FromEventLoop([&] { ConnectFinished(err); });
            }, Qt::QueuedConnection);
        } else {
            writeNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
            QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, context_.get(),
                             [this] { FromEventLoop([this] { OnWritable(); }); });
        }
        return;
    }
    // The local stack refused the request at once: nothing was started.
    Drop();
    throw ESocketError(SocketErrorText(err, "connect"));
}

void TClientSocket::Close() {
    if (state_ != State::Open) return;
    // Whatever is still queued gets one last chance to leave.
    if (outgoingSent_ < outgoing_.size())
        ::send(fd_, outgoing_.data() + outgoingSent_, outgoing_.size() - outgoingSent_, MSG_NOSIGNAL | MSG_DONTWAIT);
    Drop();
}

void TClientSocket::ConnectFinished(int error) {
    if (error != 0) {
        Drop();
        RaiseError(TErrorEvent::eeConnect, error);
        return;
    }
    state_ = State::Open;
    Socket.Frames.Clear();
    Retire(writeNotifier_);
    readNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, context_.get(), [this] { FromEventLoop([this] { OnReadable(); }); });
    if (OnConnect) OnConnect(this, &Socket);
}

void TClientSocket::OnWritable() {
    if (state_ == State::Pending) {
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        ConnectFinished(error);
        return;
    }
    if (state_ == State::Open) FlushOutgoing();
}

void TClientSocket::OnReadable() {
    if (state_ != State::Open) return;
    char probe;
    const ssize_t n = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) {
        // Orderly close by the peer: the connection simply ends.
        Drop();
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n < 0) {
        // A reset with no data before it is the error event alone, not a read.
        const int err = errno;
        Drop();
        RaiseError(TErrorEvent::eeReceive, err);
        return;
    }
    // Not re-entered while its own handler runs: the handler reads the data.
    readNotifier_->setEnabled(false);
    const std::uint64_t attempt = attempt_;
    try {
        if (OnRead)
            OnRead(this, &Socket);
        else
            ReceiveNow();
    } catch (...) {
        AfterRead(attempt);
        throw;
    }
    AfterRead(attempt);
}

void TClientSocket::AfterRead(std::uint64_t attempt) {
    if (attempt != attempt_ || state_ != State::Open) return;
    if (endSeen_ == End::None) {
        if (readNotifier_) readNotifier_->setEnabled(true);
        return;
    }
    // The end of the stream came with the data. The handler has judged the
    // data on this connection (and may have answered on it); the end is
    // reported now, as an event of its own.
    QMetaObject::invokeMethod(context_.get(), [this, attempt] {
        if (attempt == attempt_ && state_ == State::Open) FromEventLoop([this] { EndAfterRead(); });
    }, Qt::QueuedConnection);
}

void TClientSocket::EndAfterRead() {
    const End end = endSeen_;
    const int err = endError_;
    if (end == End::Closed) {
        // The peer only stopped sending; what we still owe it gets its chance.
        if (outgoingSent_ < outgoing_.size())
            ::send(fd_, outgoing_.data() + outgoingSent_, outgoing_.size() - outgoingSent_,
                   MSG_NOSIGNAL | MSG_DONTWAIT);
        Drop();
        return;
    }
    Drop();
    RaiseError(TErrorEvent::eeReceive, err);
}

int TClientSocket::SendNow(const std::string& bytes) {
    if (state_ != State::Open) return 0;
    // Bytes queue behind what is still waiting, so the order on the wire holds.
    outgoing_ += bytes;
    FlushOutgoing();
    return static_cast<int>(bytes.size());
}

void TClientSocket::FlushOutgoing() {
    while (outgoingSent_ < outgoing_.size()) {
        const ssize_t n = ::send(fd_, outgoing_.data() + outgoingSent_, outgoing_.size() - outgoingSent_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            outgoingSent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The rest leaves as soon as the connection can take it.
            if (!writeNotifier_) {
                writeNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
                QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, context_.get(),
                                 [this] { FromEventLoop([this] { OnWritable(); }); });
            }
            return;
        }
        const int err = n < 0 ? errno : EPIPE;
        Drop();
        RaiseError(TErrorEvent::eeSend, err);
        return;
    }
    outgoing_.clear();
    outgoingSent_ = 0;
    Retire(writeNotifier_);
}

std::string TClientSocket::ReceiveNow() {
    std::string data;
    if (state_ != State::Open || endSeen_ != End::None) return data;
    char buf[65536];
    // Bounded, so a peer that floods the connection cannot hold the loop;
    // the rest is reported by the next read event.
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            data.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        const int err = n == 0 ? 0 : errno;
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
    if (!data.empty()) Socket.Frames.Append(data);
    return data;
}
