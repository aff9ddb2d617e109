// Connecting, sending and the heartbeat.
#include "app/Unit1.h"

#include <chrono>

#include "app/event_wait.h"
#include "app/status_texts.h"
#include "protocol/notation.h"
#include "protocol/number_readers.h"

bool TForm1::Pripoj(const std::string& address, const std::string& port, double timeoutSeconds) {
    EditVysl.SetText(texts::StartingToConnect());
    const auto start = std::chrono::steady_clock::now();
    ConnState = kConnNone;
    const std::int32_t portNumber = ScanInt(port);
    ClientSocket1.Address = address;
    ClientSocket1.Port = portNumber;
    EditVysl.SetText("");
    // What is left of an earlier connection belongs to no frame of this one.
    Frames.Clear();
    ClientSocket1.Open();

    // A connection made in the very turn in which the time runs out counts as
    // made: the state then says what the socket is.
    const WaitEnd end = WaitInEventLoop(
        start, timeoutSeconds, [this] { return ConnState != kConnNone; },
        [this] { EditVysl.SetText(texts::Connecting()); });
    if (end != WaitEnd::Done) ConnState = kConnFailed;

    EditVysl.SetText(ConnState == kConnConnected ? texts::Connected() : texts::ConnectFailed());
    EditIP.SetEnabled(false);
    EditPort.SetEnabled(false);
    return ConnState == kConnConnected;
}

void TForm1::ButtonOpenClick(TObject*) {
    if (!ClientSocket1.Active()) Pripoj(EditIP.Text(), EditPort.Text(), ConnectTimeout);
}

void TForm1::ButtonCloseClick(TObject*) { ClientSocket1.Close(); }

void TForm1::FormClose(TObject*) { ClientSocket1.Close(); }

void TForm1::ButtonZasClick(TObject* Sender) { SendEditZas(Sender); }

bool TForm1::SendEditZas(TObject*) {
    if (!ClientSocket1.Active() && !Pripoj(EditIP.Text(), EditPort.Text(), ConnectTimeout)) return false;
    EditVysl.SetText(texts::Sending());
    const std::string text = EditZas.Text();
    // A frame this program built goes out as it was built; whatever else the
    // field holds is the operator's own text and goes through the notation.
    const bool built = builtFrame_ && text == builtFrameShown_;
    const int taken = ClientSocket1.Socket.SendText(built ? builtFrame_->bytes : Dekonvert(text));
    ZapisDoLogu("client> " + text);
    EditVysl.SetText(texts::SendDone());
    return taken > 0;
}

void TForm1::ShowBuiltFrame(const BuiltFrame& frame) {
    EditZas.SetText(frame.text);
    builtFrame_ = frame;
    // What the field gives back, so an edit by the operator is told apart.
    builtFrameShown_ = EditZas.Text();
}

void TForm1::ButtonHBClick(TObject*) {
    if (!ClientSocket1.Active() && !Pripoj(EditIP.Text(), EditPort.Text(), ConnectTimeout)) return;
    EditVysl.SetText(texts::SendingHeartbeat());
    ClientSocket1.Socket.SendText(std::string("\xFF\xFF", 2));
    EditVysl.SetText(texts::SendDone());
}

void TForm1::ClientSocket1Connect(TObject*, TCustomWinSocket*) { ConnState = kConnConnected; }

void TForm1::ClientSocket1Error(TObject*, TCustomWinSocket*, TErrorEvent, int& ErrorCode) {
    EditErr.SetText(std::to_string(ErrorCode));
    ErrorCode = 0;
    ConnState = kConnFailed;
    Finished = true;
}
