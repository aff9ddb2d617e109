// Which received frames of a transaction the program acts on. The first
// final answer decides: frames after it are shown and logged but not judged,
// so an approval and a decline arriving together give the same outcome
// however TCP cut them. Without that rule every frame is judged as it comes.
#pragma once

#include <optional>
#include <string_view>

#include "protocol/responses.h"

class AnswerSequence {
public:
    explicit AnswerSequence(bool firstAnswerDecides = false) : firstAnswerDecides_(firstAnswerDecides) {}

    // A new request went out: its answers are judged afresh.
    void NewTransaction() { decided_ = false; }
    // The verdict to act on, or none when the frame is only shown and logged.
    std::optional<FrameVerdict> Judge(std::string_view frame);

private:
    bool firstAnswerDecides_;
    bool decided_ = false;
};
