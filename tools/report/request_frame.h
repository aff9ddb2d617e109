// What a request frame that the program sent asks for: payment, refund or
// reversal, with its amount, variable symbol, cashback and authorization code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol/requests.h"

struct SentRequest {
    RequestKind kind = RequestKind::Payment;
    bool kindKnown = true;                     // false: a cut line whose type field is not there
    std::optional<std::string> amount;         // "B": hundredths as sent
    std::optional<std::string> variableSymbol; // "S"
    std::optional<std::string> cashback;       // "b": hundredths as sent
    std::optional<std::string> authorization;  // "F" of a reversal
};

// The frame's bytes (after Dekonvert); none unless it starts with STX, holds
// a whole header and carries a type field "T00", "T04" or "T10". Each field
// is the first FS with its tag, up to the next FS or the end of the data.
//
// A frame from a cut line (`cut`) may have lost its end: a field that runs
// to the end of what is left is not taken (its value may be cut short), and
// whatever else is left (a header, or less) is a request of a kind not known.
std::optional<SentRequest> ReadSentRequest(std::string_view frame, bool cut = false);
