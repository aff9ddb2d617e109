// File names cross into the Windows API as UTF-16. Inside the program a path
// is UTF-8 (lossless for any directory the executable can lie in, whereas
// Windows-1250 is not); these two convert at that edge only.
#pragma once

#include <string>
#include <string_view>

// Empty when the bytes are not valid UTF-8 (the open that follows then fails).
std::wstring WideFromUtf8(std::string_view utf8);
// Empty when the text holds an unpaired surrogate.
std::string Utf8FromWide(std::wstring_view wide);
