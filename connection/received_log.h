// What the log keeps of the bytes the terminal sends. Every byte that may be
// part of a frame is logged; the bytes outside frames (heartbeats, noise) are
// logged up to a bound per process (an unattended run, or a window's
// session), then only counted, and one line says how many were left out.
// No line is longer than the report reads: a long read, or a long frame, is
// logged in pieces, which the report joins as it joins reads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bytes outside frames logged per process before they are only counted.
inline constexpr std::size_t kNoiseLogBound = 4u << 20; // 4 MiB
// Bytes of one line at most: their notation (six characters a byte at most)
// stays well under the report's line bound of 1 MiB.
inline constexpr std::size_t kLogPieceBytes = 64u << 10;

class ReceivedLog {
public:
    explicit ReceivedLog(std::size_t noiseBound = kNoiseLogBound) : noiseBound_(noiseBound) {}

    // The log's lines for one read, "server> " and the bytes in the log's
    // notation: a read of nothing is one empty line.
    std::vector<std::string> Lines(std::string_view bytes);
    // "server> (N bytes outside frames not logged)" for the bytes left out
    // since the last such line; none when none were. Also written before the
    // next frame that starts.
    std::optional<std::string> Flush();

private:
    void Piece(std::vector<std::string>& lines, std::string_view bytes);

    std::size_t noiseBound_;
    std::size_t noiseLogged_ = 0;
    unsigned long long leftOut_ = 0;
    bool inFrame_ = false;
    std::size_t frameBytes_ = 0; // since the frame's STX
};

// The count of a line Flush wrote ("(N bytes outside frames not logged)"); none for any other text.
std::optional<unsigned long long> ReadLeftOutLine(std::string_view text);
