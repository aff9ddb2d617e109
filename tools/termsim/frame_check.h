// What the simulated terminal checks in each frame it receives: the header
// tag, the length field against the data, the CRC field against the data and
// the closing ETX. A client fault shows up as a line in the trace instead of
// as a terminal that quietly does something else.
#pragma once

#include <string>
#include <vector>

// One text per fault, saying what was found and what a correct frame holds
// there; empty for a good frame. frame runs from its STX to its last byte, as
// cut from the stream. Fields are compared as text, so a lower-case hex digit
// is a fault too. Found bytes are written in notation (Windows-1250).
std::vector<std::string> FrameMismatches(const std::string& frame);
