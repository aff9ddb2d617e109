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
    ControlByte,      // a field value holds a byte 0x00-0x1F or 0x7F
};

struct RequestData {
    RequestRefusal refusal = RequestRefusal::None;
    std::string data;        // raw data block, FS as the byte 0x1C
    std::string lengthField; // at least four upper-case hex digits
    std::string crcField;    // four upper-case hex digits
};

// Field values go into the data byte for byte: a token such as "<FS>" in a
// variable symbol stays those four characters. A value holding a control
// byte is refused instead.
// Payment: B, T00, S if given, b if given. Refund: B, T04, S if given.
// Reversal: B, F, T10, b if given (the caller skips a reversal without F).
RequestData BuildRequestData(RequestKind kind, const RequestFields& fields);

// header + Konvert(data) + "<ETX>"
std::string RequestFrameText(const std::string& header, const std::string& data);
