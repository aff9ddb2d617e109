#include "tools/report/request_frame.h"

#include <algorithm>
#include <array>

#include "protocol/frame.h"
#include "protocol/frame_layout.h"

namespace {

// Where each field that a request is read for begins (after its FS and
// tag), found in one pass over the data: the first of each tag counts.
struct FieldStarts {
    explicit FieldStarts(std::string_view data) : data_(data) {
        for (std::size_t at = data.find(kFS); at != std::string_view::npos && at + 1 < data.size();
             at = data.find(kFS, at + 1)) {
            std::size_t& start = starts_[Slot(data[at + 1])];
            if (start == std::string_view::npos) start = at + 2;
        }
    }

    // The field of `tag`; none without one, or when `cut` and nothing ends it.
    std::optional<std::string> Field(char tag, bool cut) const {
        const std::size_t start = starts_[Slot(tag)];
        if (start == std::string_view::npos) return std::nullopt;
        const std::string_view rest = data_.substr(start);
        const std::size_t end = rest.find(kFS);
        if (cut && end == std::string_view::npos) return std::nullopt;
        return std::string(rest.substr(0, end));
    }

private:
    // The tags read: T, B, S, b and F; any other shares the last slot, never asked for.
    static constexpr std::size_t kOther = 5;
    static std::size_t Slot(char tag) {
        switch (tag) {
        case 'T': return 0;
        case 'B': return 1;
        case 'S': return 2;
        case 'b': return 3;
        case 'F': return 4;
        default: return kOther;
        }
    }
    std::string_view data_;
    std::array<std::size_t, kOther + 1> starts_ = {std::string_view::npos, std::string_view::npos,
                                                   std::string_view::npos, std::string_view::npos,
                                                   std::string_view::npos, std::string_view::npos};
};

} // namespace

std::optional<SentRequest> ReadSentRequest(std::string_view frame, bool cut) {
    // A whole frame ends with ETX; one that still has it lost nothing that counts.
    if (cut && frame.ends_with(kETX)) cut = false;
    if (!cut && (frame.size() < FrameLayout::kHeaderBytes || frame.front() != kSTX)) return std::nullopt;
    std::string_view data = frame.substr(std::min(frame.size(), FrameLayout::kHeaderBytes));
    if (data.ends_with(kETX)) data.remove_suffix(1);

    // The type is two characters: a cut after them lost nothing of it.
    const FieldStarts fields(data);
    auto type = fields.Field('T', false);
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
    request.amount = fields.Field('B', cut);
    request.variableSymbol = fields.Field('S', cut);
    request.cashback = fields.Field('b', cut);
    if (request.kind == RequestKind::Reversal) request.authorization = fields.Field('F', cut);
    return request;
}
