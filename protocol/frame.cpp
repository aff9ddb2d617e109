#include "protocol/frame.h"

#include "protocol/CRC.h"
#include "protocol/notation.h"

namespace {
void AppendTwoDigits(std::string& out, int value) {
    // Fields of a valid date are 0..99 here; the modulo only keeps a bad
    // value from widening the fixed-width stamp.
    int v = value % 100;
    if (v < 0) v += 100;
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
}
} // namespace

std::uint16_t Crc16(const std::string& data) {
    std::uint16_t value = 0;
    // Data too long for the CRC routine leaves 0; the request builders refuse
    // such data before it gets here.
    (void)Crc16Calc(data, value);
    return value;
}

std::string HexField(std::uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string reversed;
    do {
        reversed.push_back(kDigits[value & 0xFu]);
        value >>= 4;
    } while (value != 0);
    while (reversed.size() < 4) reversed.push_back('0');
    return std::string(reversed.rbegin(), reversed.rend());
}

std::string TimeStamp(const FrameTime& now) {
    std::string out;
    out.reserve(12);
    AppendTwoDigits(out, now.year);
    AppendTwoDigits(out, now.month);
    AppendTwoDigits(out, now.day);
    AppendTwoDigits(out, now.hour);
    AppendTwoDigits(out, now.minute);
    AppendTwoDigits(out, now.second);
    return out;
}

namespace {
std::string IdentifierField(const std::string& identifier) {
    return identifier.empty() ? std::string(8, ' ') : identifier;
}

// The identifier as the header text shows it: spaces stay literal (Dekonvert
// passes them through), every other byte with a token is written as its
// token, so a CR or LF from a terminal can never split a log line.
std::string IdentifierText(const std::string& identifier) {
    std::string text;
    for (const char c : IdentifierField(identifier)) {
        if (c == ' ')
            text += c;
        else
            text += Konvert(std::string_view(&c, 1));
    }
    return text;
}
} // namespace

std::string Telo(const std::string& identifier, const std::string& lengthField, const std::string& crcField,
                 const FrameTime& now) {
    std::string header = "<STX>B001";
    header += IdentifierText(identifier);
    header += TimeStamp(now);
    header += "0000";
    header += lengthField;
    header += crcField;
    return header;
}

BuiltFrame BuildFrame(const std::string& identifier, const std::string& lengthField, const std::string& crcField,
                      const std::string& data, const FrameTime& now) {
    BuiltFrame frame;
    frame.text = Telo(identifier, lengthField, crcField, now) + Konvert(data) + "<ETX>";
    frame.bytes.reserve(FrameLayout::kOverhead + data.size());
    frame.bytes += kSTX;
    frame.bytes += "B001";
    frame.bytes += IdentifierField(identifier);
    frame.bytes += TimeStamp(now);
    frame.bytes += "0000";
    frame.bytes += lengthField;
    frame.bytes += crcField;
    frame.bytes += data;
    frame.bytes += kETX;
    return frame;
}
