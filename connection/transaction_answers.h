// The answers to one request, on the connection it went out on: which of the
// received frames are acted on, and the decision they lead to.
//
// - Bytes that arrive before the request has been wholly handed to the
//   system on its connection are no answer to it: they are shown and logged
//   by the caller, and never judged.
// - A request's first final answer decides; frames after it are not judged.
// - An approval decides success only once its confirmation has been wholly
//   handed to the system; then nothing that comes later changes it.
// - The same approval again after the one that decided (a terminal that did
//   not see the confirmation repeats its answer) is handed on, marked
//   `repeated`, to be confirmed once more; it changes nothing. A different
//   approval after it (another authorization code) is a second charge: it is
//   never confirmed, and the first of them is kept (`SecondApproval`) so it
//   can be reversed. Any other frame after the deciding answer is not acted
//   on.
// - An approval after a decline (or after an answer whose code cannot be
//   read) is not confirmed, and the answers differ: the outcome is unknown,
//   and that approval is the one left unconfirmed (`UnconfirmedApproval`).
// - A request that undoes an approval (a reversal) names it by its
//   authorization code: on its connection, an approval carrying that code is
//   the undone approval again, not the reversal's answer. It is never judged
//   nor confirmed, only noted (`UndoneApprovalCameAgain`). A terminal that
//   answers a reversal with the code of the payment it reverses cannot be
//   told from one repeating that payment's approval, so its answer never
//   counts.
//
// Everything here is decided by the bytes and the calls alone, so the
// outcome does not depend on how TCP cut or merged the stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/answer_sequence.h"
#include "connection/receive_buffer.h"
#include "protocol/responses.h"

enum class TransactionDecision {
    Open,               // no final answer judged (or an approval awaiting its confirmation)
    Approved,           // approval judged and its confirmation wholly handed over
    Declined,           // a final answer of failure judged
    CodeUnreadable,     // a final answer whose response code cannot be read: the terminal may have approved
    ConfirmationUnsent, // approval judged, its confirmation not wholly handed over
    AnswersDiffer,      // a decline (or unreadable code) judged, then an approval that was not confirmed
};

class TransactionAnswers {
public:
    // A new connection is being opened: what is left of the old one belongs
    // to no frame, and nothing on the new one is judged before a request has
    // gone out on it.
    void ConnectionOpening();
    // The request was wholly handed to the system on this connection: from
    // here on its answers are judged, afresh.
    void RequestHandedOver();
    // The next requests undo the approval with this authorization code (none:
    // they undo nothing). Kept across connections and requests.
    void Undoing(std::optional<std::string> authorization) { undoing_ = std::move(authorization); }

    // One read's bytes. The verdicts to act on, in order: acknowledgements,
    // status frames and at most one final answer; none before the request
    // went out, none after its first final answer.
    std::vector<FrameVerdict> Read(std::string_view bytes);

    // The confirmation of the judged approval went to the system wholly, or not.
    void ConfirmationHandedOver(bool whole);
    TransactionDecision Decision() const { return decision_; }
    // The request went wholly out on this connection.
    bool RequestOut() const { return requestOut_; }
    // The approval that came after a decline (AnswersDiffer): not confirmed.
    const std::optional<FrameVerdict>& UnconfirmedApproval() const { return unconfirmedApproval_; }
    // The authorization code of the approval left unconfirmed: the judged one
    // whose confirmation did not go out, or the one after a decline.
    std::optional<std::string> UnconfirmedCode() const;
    // The authorization code of the approval that decided, confirmed or not.
    std::optional<std::string> DecidingCode() const {
        return decidingApproval_ ? decidingApproval_->authorization : std::nullopt;
    }
    // An approval with another authorization code after the one that decided.
    const std::optional<FrameVerdict>& SecondApproval() const { return secondApproval_; }
    // AnswersDiffer: the answer before that approval had a code that could not be read.
    bool DifferedFromUnreadableCode() const { return differedFromUnreadable_; }
    // The approval being undone came again since the request went out.
    bool UndoneApprovalCameAgain() const { return undoneCameAgain_; }

private:
    ReceiveBuffer frames_;
    AnswerSequence sequence_{true};
    bool requestOut_ = false;
    bool approvalAwaitsConfirmation_ = false;
    TransactionDecision decision_ = TransactionDecision::Open;
    // The approval that decided, to know it again when it is repeated.
    std::optional<FrameVerdict> decidingApproval_;
    std::optional<FrameVerdict> unconfirmedApproval_;
    std::optional<FrameVerdict> secondApproval_;
    std::optional<std::string> undoing_;
    bool undoneCameAgain_ = false;
    bool differedFromUnreadable_ = false;
};
