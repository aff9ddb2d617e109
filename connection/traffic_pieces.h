// The received bytes cut for the traffic view: each frame a piece of its
// own, and the bytes outside frames (heartbeats, noise) in pieces between
// them. A frame is told as the receive buffer tells it: from an STX to an
// ETX that is at least its 38th byte, or until it is longer than any frame.
// A frame split over reads gives one piece per read, the later ones marked
// as its continuation, so nothing waits for bytes that may never come.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct TrafficPiece {
    std::string_view bytes;
    bool frame = false;     // part of a frame, not bytes outside one
    bool continues = false; // the rest of a frame an earlier read began
};

class TrafficPieces {
public:
    // The pieces of one read, in order; views into `bytes`.
    std::vector<TrafficPiece> Cut(std::string_view bytes);
    // A new connection: no frame goes on from the last one.
    void Reset();

private:
    bool inFrame_ = false;
    std::size_t frameBytes_ = 0; // since the frame's STX
};
