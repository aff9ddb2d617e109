// What the operator's traffic view (RichEdit2) shows: every frame on a line
// of its own, with the time of day and the direction, what the program sent
// as well as what the terminal wrote, and the bytes outside frames between
// them. Texts are the notation of Konvert, in Windows-1250.
#pragma once

#include <string>
#include <string_view>

#include "connection/traffic_pieces.h"
#include "shared/local_date_time.h"

class TRichEdit;

namespace traffic {
// "»": from the program to the terminal; "«": from the terminal.
inline constexpr std::string_view kSentMark = "\xBB";
inline constexpr std::string_view kReceivedMark = "\xAB";
// Before a frame the system did not take whole ("neodesláno: ").
inline constexpr std::string_view kUnsentNote = "neodesl\xE1no: ";
// Before the rest of a frame that an earlier read began.
inline constexpr std::string_view kContinuedNote = "\x85 ";
// "hh:mm:ss.mmm".
std::string TimeOfDay(const LocalDateTime& t);
} // namespace traffic

class TrafficView {
public:
    explicit TrafficView(TRichEdit& view) : view_(view) {}
    // One read of the connection: a read of nothing is one line with no bytes.
    void Received(std::string_view bytes, const LocalDateTime& at);
    // What went out, or with `whole` false what the system did not take whole.
    void Sent(std::string_view bytes, bool whole, const LocalDateTime& at);
    // A new connection: a frame left unfinished on the last one goes on no more.
    void ConnectionOpening() { pieces_.Reset(); }

private:
    void Add(const LocalDateTime& at, std::string_view mark, std::string_view note, std::string_view bytes);

    TRichEdit& view_;
    TrafficPieces pieces_;
};
