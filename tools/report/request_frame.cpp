#include "tools/report/request_frame.h"

#include <algorithm>

#include "protocol/frame.h"
#include "protocol/frame_layout.h"

namespace {

std::optional<std::string> Field(std::string_view data, char tag, bool cut) {
    const char pair[] = {kFS, tag};
    const std::size_t at = data.find(std::string_view(pair, 2));
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = data.substr(at + 2);
    const std::size_t end = rest.find(kFS);
    if (cut && end == std::string_view::npos) return std::nullopt;
    return std::string(rest.substr(0, end));
}

} // namespace

std::optional<SentRequest> ReadSentRequest(std::string_view frame, bool cut) {
    // A whole frame ends with ETX; one that still has it lost nothing that counts.
    if (cut && frame.ends_with(kETX)) cut = false;
    if (!cut && (frame.size() < FrameLayout::kHeaderBytes || frame.front() != kSTX)) return std::nullopt;
    std::string_view data = frame.substr(std::min(frame.size(), FrameLayout::kHeaderBytes));
    if (data.ends_with(kETX)) data.remove_suffix(1);

    // The type is two characters: a cut after them lost nothing of it.
    auto type = Field(data, 'T', false);
    if (type && cut) type = type->size() >= 2 ? std::optional<std::string>(type->substr(0, 2)) : std::nullopt;
    SentRequest request;
    if (!type) {
        if (!cut) return std::nullopt;
        request.kindKnown = false;
    } else if (*type == "00") {
        request.kind = RequestKind::Payment;
    } else if (*type == "04") {
        request.kind = RequestKind::Refund;
    } else if (*type == "10") {
        request.kind = RequestKind::Reversal;
    } else {
        if (!cut) return std::nullopt;
        request.kindKnown = false;
    }
    request.amount = Field(data, 'B', cut);
    request.variableSymbol = Field(data, 'S', cut);
    request.cashback = Field(data, 'b', cut);
    if (request.kind == RequestKind::Reversal) request.authorization = Field(data, 'F', cut);
    return request;
}
