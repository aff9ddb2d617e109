// Rebuilding transactions from the lines of a log, in the order they were
// written: each request, the terminal's acknowledgements and first final
// answer, and whether the program's confirmation followed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "connection/receive_buffer.h"
#include "tools/report/request_frame.h"

enum class Outcome {
    Approved,             // success code, confirmation sent
    Declined,             // code 50 or more, or no usable code
    NoFinalAnswer,        // in doubt: nothing final came
    ApprovedNotConfirmed, // in doubt: success code, no confirmation sent
    Ambiguous,            // in doubt: its answer cannot be told from another's
};

bool InDoubt(Outcome outcome);

struct Transaction {
    std::string date; // "yyyymmdd" of the file the request is in
    std::string time; // as logged (Windows-1250)
    SentRequest request;
    std::string terminalId;                   // from the terminal's acknowledgement
    std::optional<std::int32_t> responseCode; // of the first final answer
    std::optional<std::string> authorization; // of an approving first final answer
    bool confirmed = false;
    bool ambiguous = false;

    Outcome Result() const;
};

struct LinePlace {
    std::string date;
    std::string time;
};

// Takes the lines of one working directory's logs in order and hands out
// each transaction once nothing later can change it, in the order of the
// requests. Memory stays bounded whatever the length of the log.
//
// A request goes out on a connection of its own, so what is received after
// it belongs to it: the receive buffer starts afresh. Two instances running
// at once interleave their lines, though, so a request sent while the one
// before it is still unanswered makes the next final answer impossible to
// assign: both are then ambiguous. An answer outstanding from before the
// previous request is no longer awaited.
class Reconciler {
public:
    using Sink = std::function<void(const Transaction&)>;
    explicit Reconciler(Sink settled) : settled_(std::move(settled)) {}

    // A client> line: the text as sent, in send notation.
    void Sent(std::string_view text, const LinePlace& place);
    // A server> line: the bytes of one read.
    void Received(std::string_view bytes);
    // The end of the logs: whatever is still open is settled.
    void Finish();

private:
    struct Pending {
        Transaction tx;
        bool open = true; // no final answer yet, and one may still come
        int laterRequests = 0;
    };

    void Request(const SentRequest& request, const LinePlace& place);
    void Confirmation();
    void Frame(const std::string& frame);
    void HandOutSettled(bool all);

    Sink settled_;
    std::deque<Pending> pending_;
    ReceiveBuffer buffer_;
};
