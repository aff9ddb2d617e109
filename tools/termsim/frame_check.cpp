/*
 * Compares a received frame with what its own data calls for and collects a text for each
 * difference. FrameView gives the tag, length field, CRC field and data; the expected length and
 * CRC are then computed from that data. Once the frame is long enough, the checks don't depend on
 * each other's outcome, so one frame can yield several texts.
 */
#include "tools/termsim/frame_check.h"

#include <string_view>

#include "protocol/frame.h"
#include "protocol/notation.h"

namespace {

constexpr std::string_view kTag = "B001";
// The client's acknowledgement of a final answer: no data, this in place of a CRC.
constexpr std::string_view kAcknowledgementField = "A5A5";

std::string Quoted(std::string_view bytes) { return "'" + Konvert(bytes) + "'"; }

} // namespace

std::vector<std::string> FrameMismatches(const std::string& frame) {
    std::vector<std::string> faults;
    const FrameView view(frame);
    // A frame this short has no fields to compare, so its fault is reported alone; the accesses
    // below rely on having passed here.
    if (!view.HoldsHeader()) {
        faults.push_back(std::to_string(frame.size()) + " bytes, shorter than the " +
                         std::to_string(FrameLayout::kOverhead) + " of a frame without data");
        return faults;
    }
    const std::string_view bytes(frame);
    const std::string_view data = view.Data();

    if (bytes[0] != kSTX) faults.push_back("first byte " + Quoted(bytes.substr(0, 1)) + ", expected '<STX>'");

    const std::string_view tag = view.Tag();
    if (tag != kTag) faults.push_back("tag " + Quoted(tag) + ", expected '" + std::string(kTag) + "'");

    const std::string_view lengthField = view.LengthField();
    const std::string expectedLength = HexField(static_cast<std::uint32_t>(data.size()));
    // The length counts the data alone, without header or ETX: 19 bytes of data call for "0013".
    if (lengthField != expectedLength)
        faults.push_back("length field " + Quoted(lengthField) + ", expected '" + expectedLength + "' for " +
                         std::to_string(data.size()) + " bytes of data");

    const std::string_view crcField = view.CrcField();
    // With no data two values are accepted; with data, "A5A5" passes only if it happens to be the
    // computed CRC.
    if (data.empty()) {
        // "0000" is the CRC of empty data; "A5A5" marks an acknowledgement.
        if (crcField != kAcknowledgementField && crcField != HexField(0))
            faults.push_back("CRC field " + Quoted(crcField) + " in a frame without data, expected '" +
                             std::string(kAcknowledgementField) + "' (acknowledgement) or '0000'");
    } else {
        const std::string expectedCrc = HexField(Crc16(std::string(data)));
        if (crcField != expectedCrc)
            faults.push_back("CRC field " + Quoted(crcField) + ", expected '" + expectedCrc +
                             "' (CRC-16/XMODEM of the data)");
    }

    if (bytes.back() != kETX)
        faults.push_back("last byte " + Quoted(bytes.substr(bytes.size() - 1)) + ", expected '<ETX>'");
    return faults;
}
