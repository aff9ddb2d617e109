// What the log keeps of the bytes the terminal sends. The bytes outside
// frames (heartbeats, noise) are logged up to a bound per process (an
// unattended run, or a window's session), then only counted, and one line
// says how many were left out. Frames are logged whole up to a bound of
// their own; beyond it a frame is still logged whole when it is one of the
// first acknowledgements or final answers since the request went out (a
// transaction's own answers come first: the run acts on its first final
// answer), and every other one is counted, in one line, so a terminal that
// sends frames in a loop cannot fill the disk.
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
// Bytes of frames logged per process before frames are only counted.
inline constexpr std::size_t kFrameLogBound = 4u << 20; // 4 MiB
// Beyond that bound, acknowledgements and final answers still logged whole
// per request, each.
inline constexpr std::size_t kAnswersKeptPerRequest = 8;
// Bytes of one line at most: their notation (six characters a byte at most)
// stays well under the report's line bound of 1 MiB.
inline constexpr std::size_t kLogPieceBytes = 64u << 10;

class ReceivedLog {
public:
    explicit ReceivedLog(std::size_t noiseBound = kNoiseLogBound, std::size_t frameBound = kFrameLogBound)
        : noiseBound_(noiseBound), frameBound_(frameBound) {}

    // A request went out: its acknowledgements and final answers are logged
    // whole, even beyond the frames' bound.
    void NewRequest() { acksKept_ = finalsKept_ = 0; }

    // The log's lines for one read, "server> " and the bytes in the log's
    // notation: a read of nothing is one empty line.
    std::vector<std::string> Lines(std::string_view bytes);
    // At the end of a run or session: the lines that count what was left out
    // since the last such lines, "server> (N bytes outside frames not
    // logged)" and "server> (N frames not logged)" (none when nothing was);
    // a frame held back and never finished is logged when it is an answer,
    // else counted. The count lines are also written before the next logged
    // bytes.
    std::vector<std::string> Flush();

private:
    void Piece(std::vector<std::string>& lines, std::string_view bytes);
    void CountLines(std::vector<std::string>& lines);
    // A frame held back beyond the bound has ended (or been cut short): true
    // when it is one of the request's first answers and is logged, else it
    // is counted.
    bool KeepHeld();

    std::size_t noiseBound_;
    std::size_t frameBound_;
    std::size_t noiseLogged_ = 0;
    std::size_t framesLogged_ = 0; // bytes
    unsigned long long leftOut_ = 0;
    unsigned long long framesLeftOut_ = 0;
    bool inFrame_ = false;
    std::size_t frameBytes_ = 0; // since the frame's STX
    // Beyond the frames' bound: the frame's bytes so far, held until it ends.
    bool holding_ = false;
    std::string held_;
    std::size_t acksKept_ = 0;
    std::size_t finalsKept_ = 0;
};

// What a line Flush wrote counts: bytes outside frames, or whole frames.
struct LeftOutCount {
    unsigned long long count = 0;
    bool frames = false;
};
// The count of a line Flush wrote ("(N bytes outside frames not logged)",
// "(N frames not logged)"); none for any other text.
std::optional<LeftOutCount> ReadLeftOutLine(std::string_view text);
