// Texts cross into the Windows API as UTF-16, and these are the one place
// they are converted. Windows-1250 goes by the program's own table, so every
// edge converts (and refuses) the same way as on the other systems. A path
// is UTF-8 inside (lossless for any directory the executable can lie in,
// whereas Windows-1250 is not).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Empty when the bytes are not valid UTF-8 (the open that follows then fails).
std::wstring WideFromUtf8(std::string_view utf8);
// Empty when the text holds an unpaired surrogate.
std::string Utf8FromWide(std::wstring_view wide);

std::wstring WideFromCp1250(std::string_view cp1250);
// '?' for a character without a Windows-1250 byte (a lone surrogate included).
std::string Cp1250FromWide(std::wstring_view wide);
// None when a character has no Windows-1250 byte.
std::optional<std::string> Cp1250FromWideExact(std::wstring_view wide);
