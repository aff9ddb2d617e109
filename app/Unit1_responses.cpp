// Everything the terminal sends: shown, logged, and judged frame by frame.
#include "app/Unit1.h"

#include <vector>

#include "app/frame_time.h"
#include "app/status_texts.h"
#include "app/sound_calls.h"

void TForm1::ClientSocket1Read(TObject* Sender, TCustomWinSocket* Socket) {
    const std::string S = Socket->ReceiveText();
    const std::string N = Konvert(S);
    // Nobody looks at the view of the unattended run, so it keeps none.
    if (!StartedWithArguments) RichEdit2.Add(N);
    ZapisDoLogu("server> " + N);

    // Take every complete frame first: confirming one may open a new
    // connection, which starts a new buffer.
    Frames.Append(S);
    std::vector<std::string> frames;
    while (auto frame = Frames.NextFrame()) frames.push_back(std::move(*frame));
    for (const auto& frame : frames) HandleFrame(Sender, frame);
}

void TForm1::HandleFrame(TObject* Sender, const std::string& frame) {
    const std::optional<FrameVerdict> judged = Answers.Judge(frame);
    if (!judged) return; // after the answer that decided the run
    const FrameVerdict& verdict = *judged;
    switch (verdict.kind) {
    case FrameKind::Short:
    case FrameKind::Ignored: return;
    case FrameKind::Acknowledgement: TermId = verdict.terminalId; return;
    case FrameKind::FinalAnswer: break;
    }

    const std::int32_t code = verdict.responseCode;
    if (!verdict.success) {
        EditVysl.SetText(texts::TransactionFailed());
        if (!StartedWithArguments) Beep(300, 500);
    } else {
        ShowBuiltFrame(BuildFrame(TermId, "0000", "A5A5", "", FrameTimeNow()));
        ButtonZasClick(Sender);
        EditVysl.SetText(texts::TransactionOk());
        if (!StartedWithArguments) MessageBeep(MB_OK);
        if (verdict.authorization) EditF.SetText(*verdict.authorization);
    }
    EditErr.SetText(std::to_string(code));
    RespCode = code;
    Finished = true;
}
