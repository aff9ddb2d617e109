// Windows-1250 texts to and from the UTF-16 of the system's wide calls, by
// the program's own table, so every edge converts the same way.
#pragma once

#include <string>
#include <string_view>

std::wstring WideFromCp1250(std::string_view cp1250);
// '?' for a character with no Windows-1250 byte (and for a lone surrogate).
std::string Cp1250FromWide(std::wstring_view wide);
