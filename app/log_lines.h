// The communication log's lines that say what the program did beyond the
// frames: a frame the system did not take, and the start and end of an
// unattended run. Pure text, Windows-1250 in and out.
//
// Everything in them that the program did not build (the arguments, a
// system's error text, a path from the environment) goes through the log's
// notation (KonvertOneToOne): no control byte and no blank, so it can
// neither end the line nor look like the start of another one.
#pragma once

#include <cstdint>
#include <string>

#include "app/startup_args.h"

// Text from outside in the log's notation.
std::string OutsideText(const std::string& text);
// What a client> or unsent> line holds for a frame: the send text when the
// log's notation reads it back as the very bytes that went out (every frame
// the program builds from plain fields, and typed text in the form Konvert
// writes), else the log's notation of those bytes.
std::string SentText(const std::string& sendText, const std::string& bytes);
// "unsent> [CODE TEXT] NOTATION": TEXT in the log's notation, so the line
// stays one line and its first "] " is its own.
std::string UnsentLine(int code, const std::string& errorText, const std::string& notation);
// "run> pid PID started MOMENT args N:" and, for each argument, a blank and
// the argument in the log's notation in double quotes, each quote and
// backslash in it after a backslash; an argument without a Windows-1250
// form is a lone "?" without quotes. MOMENT, yyyymmddhhnnsszzz
// of the process's start, makes the run's id with PID; its presence says
// that the lines of this process follow the one-to-one notation.
std::string RunLine(unsigned long pid, const std::string& started, const ParamList& args);
// "ADDRESS:PORT" of the terminal a connection goes to, the address in the
// log's notation: the log names it on the lines about the terminal
// (SetCommunicationLogTerminal).
std::string TerminalTag(const std::string& address, int port);
// "run> pid PID started MOMENT window": the operator window's process.
std::string WindowRunLine(unsigned long pid, const std::string& started);
// "result> success (1, 0) exit 0, delivered: DETAIL; reason: WORDS" and the
// like: WORDS say why in a few fixed words ("approved", "declined 051",
// "confirmation not written, reversed", ...), and are the line's end.
std::string ResultLine(bool success, std::uint32_t wParam, std::uint32_t lParam, int exitStatus, bool delivered,
                       const std::string& detail, const std::string& reason);
// The text with every byte below 0x20 and every "[", "]" or ";" as a blank:
// a system's message kept to one line that cannot end a part of it early.
std::string OneLineText(const std::string& text);
