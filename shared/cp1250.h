// Windows-1250 <-> Unicode, as a fixed 256-entry table. The five bytes that
// Windows-1250 leaves undefined map to the C1 controls of the same value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

char16_t Cp1250ToUnicode(unsigned char byte);
// '?' for a character that has no Windows-1250 byte.
unsigned char UnicodeToCp1250(char32_t ch);

std::string Cp1250ToUtf8(std::string_view bytes);
std::string Utf8ToCp1250(std::string_view utf8); // invalid UTF-8 bytes become '?'
// None when the text is not valid UTF-8 or holds a character that has no
// Windows-1250 byte.
std::optional<std::string> Utf8ToCp1250Exact(std::string_view utf8);
