// Time-stamped lines on standard output, flushed one by one so that a test
// or a person watching a pipe sees each event as it happens.
#pragma once

#include <string>
#include <string_view>

void PrintLine(const std::string& text);

// Bytes in the readable notation, as UTF-8 for the terminal.
std::string Notation(std::string_view bytes);

// The system's text for an error number and the number, as UTF-8.
std::string ErrorText(int error);
