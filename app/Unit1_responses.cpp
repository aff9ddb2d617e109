// Everything the terminal sends: shown, logged, and judged frame by frame.
#include "app/Unit1.h"

#include <vector>

#include "app/sound_calls.h"
#include "app/status_texts.h"
#include "protocol/notation.h"
#include "shared/frame_time.h"
#include "system/clock.h"

void TForm1::ClientSocket1Read(TObject*, TCustomWinSocket* Socket) {
    const std::string S = Socket->ReceiveText();
    // Nobody looks at the view of the unattended run, so it keeps none.
    if (!StartedWithArguments) Traffic.Received(S, LocalNow());
    // The log in its one-to-one notation (plain text that spells a token
    // never reads back as the token's byte), frames whole, noise bounded.
    for (const std::string& line : ReceivedLines.Lines(S)) ZapisDoLogu(line);

    // Only what answers the request that went out on this connection is
    // acted on, and of that only up to its first final answer.
    for (const FrameVerdict& verdict : Answers.Read(S)) HandleVerdict(verdict);
    TransactionAnswerRead();
}

void TForm1::HandleVerdict(const FrameVerdict& verdict) {
    switch (verdict.kind) {
    case FrameKind::Short:
    case FrameKind::Ignored:
    case FrameKind::Status: return; // no response code: the wait goes on
    case FrameKind::Acknowledgement: TermId = verdict.terminalId; return;
    case FrameKind::FinalAnswer: break;
    }
    if (verdict.repeated) {
        // The terminal did not see the confirmation and asks again: it gets
        // one more, and nothing else changes.
        const BuiltFrame confirmation = BuildFrame(TermId, "0000", "A5A5", "", ToFrameTime(LocalNow()));
        ShowBuiltFrame(confirmation);
        SendFrame({confirmation.bytes, builtFrameShown_});
        return;
    }

    const std::int32_t code = verdict.responseCode;
    bool approved = false;
    if (verdict.success) {
        // The confirmation goes out on this connection or not at all: it
        // never opens one of its own.
        const BuiltFrame confirmation = BuildFrame(TermId, "0000", "A5A5", "", ToFrameTime(LocalNow()));
        ShowBuiltFrame(confirmation);
        approved = SendFrame({confirmation.bytes, builtFrameShown_}).whole;
        Answers.ConfirmationHandedOver(approved);
    }
    if (approved) {
        EditVysl.SetText(texts::TransactionOk());
        if (!StartedWithArguments) MessageBeep(MB_OK);
        if (verdict.authorization) EditF.SetText(*verdict.authorization);
    } else {
        // A decline, or an approval whose confirmation did not reach the
        // system: the terminal will not count it.
        EditVysl.SetText(texts::TransactionFailed());
        if (!StartedWithArguments) Beep(kDeclineToneHz, kDeclineToneMs);
    }
    EditErr.SetText(std::to_string(code));
    RespCode = code;
    Finished = true;
}
