// Payment, refund and reversal requests.
#include "app/Unit1.h"

#include "app/status_texts.h"
#include "shared/frame_time.h"
#include "system/clock.h"

void TForm1::Button1Click(TObject* Sender) { SendPaymentOrRefund(Sender); }

bool TForm1::SendPaymentOrRefund(TObject* Sender) {
    const auto* button = dynamic_cast<const TButton*>(Sender);
    const bool refund = button != nullptr && button->Name == "ButtonRefund";
    RequestFields fields;
    fields.amount = EditCena.Text();
    fields.variableSymbol = EditVS.Text();
    fields.cashback = EditBack.Text();
    return SendRequest(Sender, refund ? RequestKind::Refund : RequestKind::Payment, fields);
}

void TForm1::Button2Click(TObject* Sender) { SendReversal(Sender); }

bool TForm1::SendReversal(TObject* Sender) {
    RequestFields fields;
    fields.authorization = EditF.Text();
    if (fields.authorization.empty()) return false;
    fields.amount = EditCena.Text();
    fields.cashback = EditBack.Text();
    return SendRequest(Sender, RequestKind::Reversal, fields);
}

bool TForm1::RequestFramed(const RequestData& request) {
    requestRefused_ = request.refusal != RequestRefusal::None;
    lastSocketError_ = 0;
    closedBeforeSending_ = false;
    // What cannot be framed is not sent; the send field and connection stay.
    switch (request.refusal) {
    case RequestRefusal::AmountOutOfRange: EditVysl.SetText(texts::AmountOutOfRange()); return false;
    case RequestRefusal::DataTooLong: EditVysl.SetText(texts::RequestTooLong()); return false;
    case RequestRefusal::ControlByte: EditVysl.SetText(texts::ControlByteInField()); return false;
    case RequestRefusal::AmountMalformed: EditVysl.SetText(texts::AmountMalformed()); return false;
    case RequestRefusal::TokenInField: EditVysl.SetText(texts::TokenInField()); return false;
    case RequestRefusal::None: break;
    }
    return true;
}

bool TForm1::SendRequest(TObject*, RequestKind kind, const RequestFields& fields) {
    if (!CommandMayStart()) return false; // the field and the connection stay as they are
    const RequestData request = BuildRequestData(kind, fields);
    if (!RequestFramed(request)) return false;
    // The window asks before it gives up a request still waiting for its answer.
    if (!StartedWithArguments && !MayStartWhileWaiting()) return false;
    ShowBuiltFrame(BuildFrame("", request.lengthField, request.crcField, request.data, ToFrameTime(LocalNow())));
    // The command keeps its frame: whatever the field shows while it waits
    // for its connection, this frame goes out, once.
    const OutgoingFrame frame{builtFrame_->bytes, builtFrameShown_};
    BeginTransaction(kind, fields);
    if (ClientSocket1.Active()) ClientSocket1.Close();
    const bool whole = SendCommand(frame, ConnectTimeout);
    TransactionRequestSent(whole);
    return whole;
}

bool TForm1::SendReversalOf(const TransactionReversal& reversal) {
    RequestFields fields;
    fields.authorization = reversal.authorization;
    fields.amount = reversal.amount;
    fields.cashback = reversal.cashback;
    const RequestData request = BuildRequestData(RequestKind::Reversal, fields);
    if (!RequestFramed(request)) return false;
    // On the reversal's connection the approval it undoes is no answer to it.
    Answers.Undoing(reversal.authorization);
    ShowBuiltFrame(BuildFrame("", request.lengthField, request.crcField, request.data, ToFrameTime(LocalNow())));
    const OutgoingFrame frame{builtFrame_->bytes, builtFrameShown_};
    if (ClientSocket1.Active()) ClientSocket1.Close();
    Finished = false;
    return SendCommand(frame, reversal.connectSeconds);
}
