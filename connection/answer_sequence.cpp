/*
 * Skips ClassifyFrame for frames after a final answer when firstAnswerDecides_ is set, until
 * NewTransaction clears decided_.
 */
#include "connection/answer_sequence.h"

std::optional<FrameVerdict> AnswerSequence::Judge(std::string_view frame) {
    if (firstAnswerDecides_ && decided_) return std::nullopt;
    FrameVerdict verdict = ClassifyFrame(frame);
    if (verdict.kind == FrameKind::FinalAnswer) decided_ = true;
    return verdict;
}
