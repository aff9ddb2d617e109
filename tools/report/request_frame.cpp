#include "tools/report/request_frame.h"

#include "protocol/frame.h"
#include "protocol/frame_layout.h"

namespace {

std::optional<std::string> Field(std::string_view data, char tag) {
    const char pair[] = {kFS, tag};
    const std::size_t at = data.find(std::string_view(pair, 2));
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = data.substr(at + 2);
    return std::string(rest.substr(0, rest.find(kFS)));
}

} // namespace

std::optional<SentRequest> ReadSentRequest(std::string_view frame) {
    if (frame.size() < FrameLayout::kHeaderBytes || frame.front() != kSTX) return std::nullopt;
    std::string_view data = frame.substr(FrameLayout::kHeaderBytes);
    if (data.ends_with(kETX)) data.remove_suffix(1);

    const auto type = Field(data, 'T');
    if (!type) return std::nullopt;
    SentRequest request;
    if (*type == "00") {
        request.kind = RequestKind::Payment;
    } else if (*type == "04") {
        request.kind = RequestKind::Refund;
    } else if (*type == "10") {
        request.kind = RequestKind::Reversal;
    } else {
        return std::nullopt;
    }
    request.amount = Field(data, 'B');
    request.variableSymbol = Field(data, 'S');
    request.cashback = Field(data, 'b');
    if (request.kind == RequestKind::Reversal) request.authorization = Field(data, 'F');
    return request;
}
