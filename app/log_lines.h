// The communication log's lines that say what the program did beyond the
// frames: a frame the system did not take, and the start and end of an
// unattended run. Pure text, Windows-1250 in and out.
#pragma once

#include <cstdint>
#include <string>

#include "app/startup_args.h"

// "unsent> [CODE TEXT] NOTATION": TEXT with every byte below 0x20 and every
// "[" or "]" replaced by a blank, so the line stays one line and its
// brackets stay its own.
std::string UnsentLine(int code, const std::string& errorText, const std::string& notation);
// "run> pid PID args N:" and, for each argument, a blank and the argument in
// notation in double quotes; an argument without a Windows-1250 form is a
// lone "?" without quotes.
std::string RunLine(unsigned long pid, const ParamList& args);
// "result> success (1, 0) exit 0, delivered: DETAIL; reason: WORDS" and the
// like: WORDS say why in a few fixed words ("approved", "declined 051",
// "confirmation not written, reversed", ...), and are the line's end.
std::string ResultLine(bool success, std::uint32_t wParam, std::uint32_t lParam, int exitStatus, bool delivered,
                       const std::string& detail, const std::string& reason);
// The text with every byte below 0x20 and every "[", "]" or ";" as a blank:
// a system's message kept to one line that cannot end a part of it early.
std::string OneLineText(const std::string& text);
