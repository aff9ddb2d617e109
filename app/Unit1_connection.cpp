// Connecting, sending and the heartbeat.
#include "app/Unit1.h"

#include <chrono>

#include "app/event_wait.h"
#include "app/log_lines.h"
#include "app/quiet_after_connect.h"
#include "app/status_texts.h"
#include "log/communication_log.h"
#include "protocol/notation.h"
#include "protocol/number_readers.h"
#include "system/clock.h"
#include "system/loop_clock.h"
#include "system/socket_calls.h"

bool TForm1::Pripoj(const std::string& address, const std::string& port, double timeoutSeconds) {
    EditVysl.SetText(texts::StartingToConnect());
    const auto start = LoopNow();
    ConnState = kConnNone;
    const std::int32_t portNumber = ScanInt(port);
    ClientSocket1.Address = address;
    ClientSocket1.Port = portNumber;
    // The log's lines about the terminal name the one they went to.
    SetCommunicationLogTerminal(TerminalTag(address, portNumber));
    EditVysl.SetText("");
    // What is left of an earlier connection belongs to no frame of this one,
    // and nothing on this one answers a request before one has gone out.
    Answers.ConnectionOpening();
    LastTransaction.ConnectionOpening();
    Traffic.ConnectionOpening();
    ClientSocket1.Open();

    // A connection made in the very turn in which the time runs out counts as
    // made: the state then says what the socket is. Closing the window ends
    // the wait too.
    const WaitEnd end = WaitInEventLoop(
        start, timeoutSeconds, [this] { return ConnState != kConnNone || closing_; },
        [this] { EditVysl.SetText(refusedWhileWaiting_ ? texts::WaitingForConnection() : texts::Connecting()); });
    if (end != WaitEnd::Done || closing_) ConnState = kConnFailed;

    EditVysl.SetText(ConnState == kConnConnected ? texts::Connected() : texts::ConnectFailed());
    EditIP.SetEnabled(false);
    EditPort.SetEnabled(false);
    return ConnState == kConnConnected;
}

void TForm1::ButtonOpenClick(TObject*) {
    if (!ClientSocket1.Active()) Pripoj(EditIP.Text(), EditPort.Text(), ConnectTimeout);
}

void TForm1::ButtonCloseClick(TObject*) { ClientSocket1.Close(); }

void TForm1::FormClose(TObject*) {
    closing_ = true;
    for (const std::string& line : ReceivedLines.Flush()) ZapisDoLogu(line);
    // A command waiting for its connection gives it up: nothing is sent
    // once the window is gone.
    if (connectWaiting_)
        ClientSocket1.Cancel();
    else
        ClientSocket1.Close();
}

void TForm1::ButtonZasClick(TObject*) {
    // The frame is the field's text at the click, whatever the field shows
    // while the command waits for its connection.
    SendCommand(FrameOfEditZas(), ConnectTimeout);
}

TForm1::OutgoingFrame TForm1::FrameOfEditZas() {
    const std::string text = EditZas.Text();
    // A frame this program built goes out as it was built; whatever else the
    // field holds is the operator's own text and goes through the notation.
    const bool built = builtFrame_ && text == builtFrameShown_;
    return {built ? builtFrame_->bytes : Dekonvert(text), text};
}

bool TForm1::CommandMayStart() {
    if (closing_) return false;
    if (!connectWaiting_) return true;
    refusedWhileWaiting_ = true;
    EditVysl.SetText(texts::WaitingForConnection());
    return false;
}

bool TForm1::ConnectForCommand(bool quietFirst, double connectSeconds) {
    // Held while the waits run events, so a command clicked meanwhile sends nothing.
    struct Waiting {
        bool& flag;
        bool& note;
        Waiting(bool& f, bool& n) : flag(f), note(n) { flag = true; }
        ~Waiting() { flag = note = false; }
    } waiting(connectWaiting_, refusedWhileWaiting_);
    if (!Pripoj(EditIP.Text(), EditPort.Text(), connectSeconds) || closing_) return false;
    return !quietFirst || QuietAfterConnect();
}

bool TForm1::QuietAfterConnect() {
    // Whatever the terminal writes as it accepts arrives now, before the
    // request, and so is shown and logged but never judged.
    const double seconds = std::chrono::duration<double>(kQuietAfterConnect).count();
    if (seconds <= 0) return true;
    const WaitEnd end = WaitInEventLoop(
        LoopNow(), seconds, [this] { return closing_ || ConnState != kConnConnected || !ClientSocket1.Active(); });
    if (end == WaitEnd::TimedOut) return true;
    // Ended, failed, stopped or the window closing: nothing is sent, as
    // when the connection had not come up.
    if (!closing_) closedBeforeSending_ = true;
    ConnState = kConnFailed;
    EditVysl.SetText(texts::ConnectFailed());
    return false;
}

bool TForm1::SendCommand(const OutgoingFrame& frame, double connectSeconds) {
    lastSendTookAny_ = false;
    if (!CommandMayStart()) return false;
    if (!ClientSocket1.Active() && !ConnectForCommand(true, connectSeconds)) return false;
    EditVysl.SetText(texts::Sending());
    // What the terminal wrote before this request goes out is handled first,
    // and so can never count as its answer.
    ClientSocket1.DeliverWaitingData();
    const SendOutcome sent = SendFrame(frame);
    lastSendTookAny_ = sent.any;
    // Only now do answers on this connection belong to this request (an
    // empty send text is no request).
    if (sent.whole && !frame.bytes.empty()) {
        Answers.RequestHandedOver();
        ReceivedLines.NewRequest();
    }
    EditVysl.SetText(texts::SendDone());
    return sent.whole;
}

TForm1::SendOutcome TForm1::SendFrame(const OutgoingFrame& frame) {
    const int taken = ClientSocket1.Socket.SendText(frame.bytes);
    SendOutcome outcome;
    outcome.whole = taken >= 0 && static_cast<std::size_t>(taken) == frame.bytes.size();
    outcome.any = taken > 0;
    if (!StartedWithArguments) Traffic.Sent(frame.bytes, outcome.whole, LocalNow());
    // The log's line reads back as the bytes that went out, whatever the
    // field shows.
    if (outcome.whole) {
        ZapisDoLogu("client> " + SentText(frame.text, frame.bytes));
    } else {
        const int code = ClientSocket1.Socket.LastSendError();
        if (code != 0) lastSocketError_ = code;
        ZapisDoLogu(UnsentLine(code, SystemErrorText(code), SentText(frame.text, frame.bytes)));
    }
    return outcome;
}

void TForm1::ShowBuiltFrame(const BuiltFrame& frame) {
    EditZas.SetText(frame.text);
    builtFrame_ = frame;
    // What the field gives back, so an edit by the operator is told apart.
    builtFrameShown_ = EditZas.Text();
}

void TForm1::ButtonHBClick(TObject*) {
    if (!CommandMayStart()) return;
    // The heartbeat makes nothing on the connection count as an answer, so
    // it needs no quiet time before it.
    if (!ClientSocket1.Active() && !ConnectForCommand(false, ConnectTimeout)) return;
    EditVysl.SetText(texts::SendingHeartbeat());
    const std::string heartbeat("\xFF\xFF", 2);
    const int taken = ClientSocket1.Socket.SendText(heartbeat);
    Traffic.Sent(heartbeat, taken == static_cast<int>(heartbeat.size()), LocalNow());
    EditVysl.SetText(texts::SendDone());
}

void TForm1::ClientSocket1Connect(TObject*, TCustomWinSocket*) { ConnState = kConnConnected; }

void TForm1::ClientSocket1Error(TObject*, TCustomWinSocket*, TErrorEvent, int& ErrorCode) {
    EditErr.SetText(std::to_string(ErrorCode));
    if (ErrorCode != 0) lastSocketError_ = ErrorCode;
    ErrorCode = 0;
    ConnState = kConnFailed;
    Finished = true;
}
