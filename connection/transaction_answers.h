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
//   `repeated`, to be confirmed once more; it changes nothing. Any other
//   frame after the deciding answer, an approval after a decline included,
//   is not acted on.
//
// Everything here is decided by the bytes and the calls alone, so the
// outcome does not depend on how TCP cut or merged the stream.
#pragma once

#include <optional>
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

    // One read's bytes. The verdicts to act on, in order: acknowledgements,
    // status frames and at most one final answer; none before the request
    // went out, none after its first final answer.
    std::vector<FrameVerdict> Read(std::string_view bytes);

    // The confirmation of the judged approval went to the system wholly, or not.
    void ConfirmationHandedOver(bool whole);
    TransactionDecision Decision() const { return decision_; }

private:
    ReceiveBuffer frames_;
    AnswerSequence sequence_{true};
    bool requestOut_ = false;
    bool approvalAwaitsConfirmation_ = false;
    TransactionDecision decision_ = TransactionDecision::Open;
    // The approval that decided, to know it again when it is repeated.
    std::optional<FrameVerdict> decidingApproval_;
};
