// Judging one frame received from the terminal: acknowledgement, ignored,
// final answer; and for a final answer its response code and authorization.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Status: a frame that is neither an acknowledgement nor ignored but has no
// response code field; it tells nothing about the outcome (shown and logged;
// the wait goes on).
enum class FrameKind { Short, Acknowledgement, Ignored, Status, FinalAnswer };

inline constexpr std::int32_t kNoResponseCode = 400;
inline constexpr std::int32_t kFirstFailureCode = 50;

struct FrameVerdict {
    FrameKind kind = FrameKind::Short;
    std::string terminalId;                      // Acknowledgement: positions 6-13
    std::int32_t responseCode = kNoResponseCode; // FinalAnswer
    bool success = false;                        // FinalAnswer: code below 50
    std::optional<std::string> authorization;    // FinalAnswer with success: new EditF
    // FinalAnswer: its response code field holds no code that can be read (no
    // digit after "R", or too few bytes): a failure whose outcome is unknown,
    // since the terminal may have approved.
    bool codeUnreadable = false;
    // Set by connection/transaction_answers.h, never here: the same approval
    // again after the one that decided, to be confirmed and nothing more.
    bool repeated = false;
};

// Classifies one complete frame (as taken from the receive buffer): fewer
// than 38 bytes is no whole frame (Short); a frame without data is an
// acknowledgement when its CRC field reads "A5A5" and ignored when it reads
// "0000" (any letter case); every other frame is a final answer when it
// holds an FS "R" field and a status frame when it does not.
FrameVerdict ClassifyFrame(std::string_view frame);
