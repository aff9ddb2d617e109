// Connecting, sending and the heartbeat.
#include "app/Unit1.h"

#include <algorithm>
#include <chrono>

#include "app/status_texts.h"
#include "protocol/notation.h"
#include "protocol/number_readers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time of a wait, at millisecond resolution, on a clock that midnight
// and clock changes do not move.
double SecondsSince(Clock::time_point start) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()) /
           1000.0;
}

// When a wait of `seconds` is over: just past the limit, as the test is "more than".
Clock::time_point WakeAfter(Clock::time_point start, double seconds) {
    const double capped = std::clamp(seconds, 0.0, 1.0e7);
    return start + std::chrono::milliseconds(static_cast<long long>(capped * 1000.0) + 1);
}

} // namespace

bool TForm1::Pripoj(const std::string& address, const std::string& port, double timeoutSeconds) {
    EditVysl.SetText(texts::StartingToConnect());
    const Clock::time_point start = Clock::now();
    ConnState = kConnNone;
    const std::int32_t portNumber = ScanInt(port);
    ClientSocket1.Address = address;
    ClientSocket1.Port = static_cast<std::uint16_t>(portNumber);
    EditVysl.SetText("");
    ClientSocket1.Open();

    // Each turn sleeps in the event loop until something happens or the time
    // is up; the first turn only takes what is pending (an error raised
    // inside Open is already there).
    for (bool first = true;; first = false) {
        if (first)
            Application()->ProcessMessages();
        else
            Application()->ProcessMessagesWaiting(WakeAfter(start, timeoutSeconds));
        EditVysl.SetText(texts::Connecting());
        if (SecondsSince(start) > timeoutSeconds) ConnState = kConnFailed;
        if (ConnState != kConnNone) break;
    }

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

void TForm1::ButtonZasClick(TObject*) {
    if (!ClientSocket1.Active() && !Pripoj(EditIP.Text(), EditPort.Text(), ConnectTimeout)) return;
    EditVysl.SetText(texts::Sending());
    const std::string text = EditZas.Text();
    ClientSocket1.Socket.SendText(Dekonvert(text));
    ZapisDoLogu("client> " + text);
    EditVysl.SetText(texts::SendDone());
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
