// The bytes the simulated terminal writes: frames with a header stamped at
// the moment of writing, as a terminal's are.
#pragma once

#include <string>

#include "tools/termsim/script.h"

// Frame bytes: STX, header, data, ETX, with the length field and CRC of the data.
std::string FrameBytes(const std::string& terminalId, const std::string& data);
// The same with the length field as given, right or wrong.
std::string FrameBytes(const std::string& terminalId, const std::string& data, const std::string& lengthField);
std::string AcknowledgementFrame(const std::string& terminalId);
// One piece of a script's write, built now.
std::string PieceBytes(const WritePiece& piece, const std::string& terminalId);
