#include "protocol/requests.h"

#include "protocol/frame.h"
#include "protocol/notation.h"
#include "protocol/number_readers.h"

namespace {

void AppendField(std::string& data, char tag, const std::string& value) {
    data += kFS;
    data += tag;
    data += value;
}

// Control bytes have no business in a field value: FS would start a field
// of its own, and the others are not what anybody typed. 0xFF is the
// heartbeat byte, and the notation writes it as a token ("<0xFF>") that
// does not read back.
bool HasControlByte(const std::string& value) {
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == 0xFF) return true;
    }
    return false;
}

// Dekonvert copies every other character as itself and turns each token (at
// least four characters) into one byte, so it shortens exactly the texts
// that hold a token.
bool HoldsToken(const std::string& value) { return Dekonvert(value).size() != value.size(); }

RequestRefusal AmountRefusal(AmountFault fault) {
    return fault == AmountFault::OutOfRange ? RequestRefusal::AmountOutOfRange : RequestRefusal::AmountMalformed;
}

RequestData Refused(RequestRefusal why) {
    RequestData refused;
    refused.refusal = why;
    return refused;
}

} // namespace

RequestData BuildRequestData(RequestKind kind, const RequestFields& fields) {
    const bool sendsVariableSymbol = kind != RequestKind::Reversal && !fields.variableSymbol.empty();
    const bool sendsAuthorization = kind == RequestKind::Reversal;
    const bool readsCashback = kind != RequestKind::Refund && !fields.cashback.empty();
    const auto anyValue = [&](bool (*holds)(const std::string&)) {
        return holds(fields.amount) || (readsCashback && holds(fields.cashback)) ||
               (sendsVariableSymbol && holds(fields.variableSymbol)) ||
               (sendsAuthorization && holds(fields.authorization));
    };
    if (anyValue(HasControlByte)) return Refused(RequestRefusal::ControlByte);
    if (anyValue(HoldsToken)) return Refused(RequestRefusal::TokenInField);

    const RequestAmount amount = ReadRequestAmount(fields.amount);
    if (amount.fault != AmountFault::None) return Refused(AmountRefusal(amount.fault));

    // A refund never carries a cashback, so its cashback text is not even read:
    // an unreadable cashback must not refuse a request that would not send it.
    RequestAmount cashback;
    // A cashback of blanks only is given, and reads as no cashback at all:
    // "b0", as it always went out. An amount of blanks only stays refused.
    const bool blankCashback = fields.cashback.find_first_not_of(' ') == std::string::npos;
    if (readsCashback && blankCashback) {
        cashback.hundredths = "0";
    } else if (readsCashback) {
        cashback = ReadRequestAmount(fields.cashback);
        if (cashback.fault != AmountFault::None) return Refused(AmountRefusal(cashback.fault));
    }

    RequestData request;
    std::string& data = request.data;
    AppendField(data, 'B', amount.hundredths);
    switch (kind) {
    case RequestKind::Payment: AppendField(data, 'T', "00"); break;
    case RequestKind::Refund: AppendField(data, 'T', "04"); break;
    case RequestKind::Reversal:
        AppendField(data, 'F', fields.authorization);
        AppendField(data, 'T', "10");
        break;
    }
    // A reversal names its transaction by the authorization code, so the
    // variable symbol has no place in it.
    if (sendsVariableSymbol) {
        AppendField(data, 'S', fields.variableSymbol);
    }
    if (readsCashback) {
        AppendField(data, 'b', cashback.hundredths);
    }

    // The length field has four hex digits; a longer block cannot be framed.
    if (data.size() > FrameLayout::kMaxDataBytes) {
        return Refused(RequestRefusal::DataTooLong);
    }
    request.lengthField = HexField(static_cast<std::uint32_t>(data.size()));
    request.crcField = HexField(Crc16(data));
    return request;
}

std::string RequestFrameText(const std::string& header, const std::string& data) {
    return header + Konvert(data) + "<ETX>";
}
