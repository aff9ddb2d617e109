// Frames as a terminal would send them, for feeding the client in tests.
#pragma once

#include <string>

#include "protocol/frame.h"
#include "protocol/notation.h"

inline std::string TerminalFrame(const std::string& id, const std::string& data, const std::string& crcField = "") {
    const FrameTime t{2014, 5, 26, 12, 43, 28};
    const std::string crc = crcField.empty() ? HexField(Crc16(data)) : crcField;
    return BuildFrame(id, HexField(static_cast<std::uint32_t>(data.size())), crc, data, t).bytes;
}

inline std::string AckFrame(const std::string& id) { return TerminalFrame(id, "", "A5A5"); }

// A final answer: FS "R" + code, then FS "F" + authorization when given.
inline std::string AnswerFrame(const std::string& id, const std::string& code, const std::string& auth = "",
                               bool withAuth = false) {
    std::string data = "\x1CR" + code;
    if (withAuth)
        data += "\x1C"
                "F" +
                auth;
    return TerminalFrame(id, data);
}
