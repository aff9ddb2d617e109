// UTF-8 and UTF-16 for the Windows tools' edges: window titles, system
// message texts, file names and the console.
#pragma once

#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
