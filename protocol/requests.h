// Data blocks of the three transaction requests, built from the texts of the
// window's fields. The caller adds the header (Telo) and "<ETX>".
#pragma once

#include <string>

enum class RequestKind { Payment, Refund, Reversal };

struct RequestFields {
    std::string amount;         // EditCena
    std::string variableSymbol; // EditVS
    std::string cashback;       // EditBack
    std::string authorization;  // EditF
};

enum class RequestRefusal {
    None,
    AmountOutOfRange, // amount or cashback beyond a double or >= 10^17 hundredths
    DataTooLong,      // data block over 65,535 bytes
    ControlByte,      // a field value holds a byte 0x00-0x1F, 0x7F or 0xFF
    AmountMalformed,  // amount or cashback empty, not read whole, or with a minus sign
    TokenInField,     // a field value holds text that Dekonvert reads as a token
};

struct RequestData {
    RequestRefusal refusal = RequestRefusal::None;
    std::string data;        // raw data block, FS as the byte 0x1C
    std::string lengthField; // at least four upper-case hex digits
    std::string crcField;    // four upper-case hex digits
};

// Field values go into the data byte for byte, and the send field and the
// log show the data through Konvert. So that this notation reads back
// (Dekonvert) as the very bytes that went out, a value is refused when it
// holds a control byte, the byte 0xFF (Konvert's "<0xFF>", which Dekonvert
// does not read), or text that Dekonvert reads as a token ("<FS>", "[stx]",
// "<Sp>", ...). The amount and the cashback are read by ReadRequestAmount.
// Payment: B, T00, S if given, b if given. Refund: B, T04, S if given.
// Reversal: B, F, T10, b if given (the caller skips a reversal without F).
RequestData BuildRequestData(RequestKind kind, const RequestFields& fields);

// header + Konvert(data) + "<ETX>"
std::string RequestFrameText(const std::string& header, const std::string& data);
