/*
 * Writes reads and sent bytes as lines of the view, each built by Add from time, mark, note and
 * the bytes as Konvert renders them. Reads pass through pieces_, which keeps its state between
 * calls, so they must come in the order they arrived; sent bytes bypass it.
 */
#include "app/traffic_view.h"

#include <cstdio>

#include "components/controls.h"
#include "protocol/notation.h"

std::string traffic::TimeOfDay(const LocalDateTime& t) {
    char text[32];
    // The remainders bound each field's digits: an hour of 123 prints as 23.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t.hour % 100, t.minute % 100, t.second % 100,
                  t.millisecond % 1000);
    return text;
}

void TrafficView::Add(const LocalDateTime& at, std::string_view mark, std::string_view note, std::string_view bytes) {
    std::string line = traffic::TimeOfDay(at);
    line += ' ';
    line += mark;
    line += ' ';
    line += note;
    line += Konvert(bytes);
    view_.Add(line);
}

void TrafficView::Received(std::string_view bytes, const LocalDateTime& at) {
    if (bytes.empty()) {
        Add(at, traffic::kReceivedMark, {}, {});
        return;
    }
    for (const TrafficPiece& piece : pieces_.Cut(bytes))
        Add(at, traffic::kReceivedMark, piece.continues ? traffic::kContinuedNote : std::string_view{}, piece.bytes);
}

void TrafficView::Sent(std::string_view bytes, bool whole, const LocalDateTime& at) {
    Add(at, traffic::kSentMark, whole ? std::string_view{} : traffic::kUnsentNote, bytes);
}
