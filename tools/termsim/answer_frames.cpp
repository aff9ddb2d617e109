#include "tools/termsim/answer_frames.h"

#include <string_view>

#include "protocol/frame.h"
#include "shared/frame_time.h"
#include "system/clock.h"

namespace {

// Telo gives the header in notation; only its "<STX>" is not literal, so the
// identifier is never run through Dekonvert (an ID such as "<FS>ABCD" stays text).
std::string HeaderBytes(const std::string& terminalId, const std::string& lengthField, const std::string& crcField) {
    const std::string notation = Telo(terminalId, lengthField, crcField, ToFrameTime(LocalNow()));
    constexpr std::string_view kStxToken = "<STX>";
    return std::string(1, kSTX) + notation.substr(kStxToken.size());
}

} // namespace

std::string FrameBytes(const std::string& terminalId, const std::string& data) {
    return FrameBytes(terminalId, data, HexField(static_cast<std::uint32_t>(data.size())));
}

std::string FrameBytes(const std::string& terminalId, const std::string& data, const std::string& lengthField) {
    return HeaderBytes(terminalId, lengthField, HexField(Crc16(data))) + data + kETX;
}

std::string AcknowledgementFrame(const std::string& terminalId) {
    return HeaderBytes(terminalId, "0000", "A5A5") + kETX;
}

namespace {
std::string PieceBytesWithEtx(const WritePiece& piece, const std::string& terminalId);
} // namespace

std::string PieceBytes(const WritePiece& piece, const std::string& terminalId) {
    std::string bytes = PieceBytesWithEtx(piece, terminalId);
    if (piece.withoutEtx && piece.kind != WritePiece::Kind::Raw && !bytes.empty()) bytes.pop_back();
    return bytes;
}

namespace {
std::string PieceBytesWithEtx(const WritePiece& piece, const std::string& terminalId) {
    switch (piece.kind) {
    case WritePiece::Kind::Raw: return piece.data;
    case WritePiece::Kind::Acknowledgement:
        if (piece.lengthOffset == 0) return AcknowledgementFrame(terminalId);
        break;
    case WritePiece::Kind::Frame:
        if (piece.lengthOffset == 0) return FrameBytes(terminalId, piece.data);
        break;
    }
    // A length field that misstates the data, kept to four digits as the
    // field has; a negative one wraps as an unsigned 16-bit value would.
    const long stated = static_cast<long>(piece.data.size()) + piece.lengthOffset;
    const std::string field = HexField(static_cast<std::uint32_t>(stated) & 0xFFFF);
    if (piece.kind == WritePiece::Kind::Acknowledgement) return HeaderBytes(terminalId, field, "A5A5") + kETX;
    return FrameBytes(terminalId, piece.data, field);
}
} // namespace
