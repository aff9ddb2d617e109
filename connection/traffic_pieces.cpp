/*
 * Splits each read into views marked as frame or not, carrying only the frame state between reads,
 * so Cut must see a connection's reads in order.
 */
#include "connection/traffic_pieces.h"

#include "protocol/frame.h"

std::vector<TrafficPiece> TrafficPieces::Cut(std::string_view bytes) {
    std::vector<TrafficPiece> pieces;
    std::size_t start = 0;
    bool continues = inFrame_;
    const auto close = [&](std::size_t end, bool frame) {
        // An empty range gives no piece yet still clears continues: when a read starts with STX
        // inside an open frame, the new frame is not marked as a continuation.
        if (end > start) pieces.push_back({bytes.substr(start, end - start), frame, continues});
        start = end;
        continues = false;
    };
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        if (c == kSTX) {
            // A new frame ends whatever came before it, an unfinished frame too.
            close(k, inFrame_);
            inFrame_ = true;
            frameBytes_ = 1;
            continue;
        }
        if (!inFrame_) continue;
        ++frameBytes_;
        if ((c == kETX && frameBytes_ >= FrameLayout::kOverhead) || frameBytes_ > FrameLayout::kMaxFrameBytes) {
            inFrame_ = false;
            close(k + 1, true);
        }
    }
    close(bytes.size(), inFrame_);
    return pieces;
}

void TrafficPieces::Reset() {
    inFrame_ = false;
    frameBytes_ = 0;
}
