#include "protocol/requests.h"

#include <optional>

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
// of its own, and the others are not what anybody typed.
bool HasControlByte(const std::string& value) {
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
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
    if (HasControlByte(fields.amount) || (readsCashback && HasControlByte(fields.cashback)) ||
        (sendsVariableSymbol && HasControlByte(fields.variableSymbol)) ||
        (sendsAuthorization && HasControlByte(fields.authorization))) {
        return Refused(RequestRefusal::ControlByte);
    }

    const std::optional<std::string> amount = AmountToHundredths(fields.amount);

    // A refund never carries a cashback, so its cashback text is not even read:
    // an unreadable cashback must not refuse a request that would not send it.
    const bool sendsCashback = kind != RequestKind::Refund && !fields.cashback.empty();
    std::optional<std::string> cashback;
    if (sendsCashback) {
        cashback = AmountToHundredths(fields.cashback);
    }
    if (!amount || (sendsCashback && !cashback)) {
        return Refused(RequestRefusal::AmountOutOfRange);
    }

    RequestData request;
    std::string& data = request.data;
    AppendField(data, 'B', *amount);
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
    if (sendsCashback) {
        AppendField(data, 'b', *cashback);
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
