// The readable notation of frame bytes: control bytes and the space written
// as tokens such as "<STX>". The two directions are deliberately asymmetric:
// Konvert writes 17 tokens, Dekonvert reads 8 (in <> and [] forms, any case).
#pragma once

#include <string>
#include <string_view>

std::string Konvert(std::string_view bytes);
std::string Dekonvert(std::string_view text); // empty text gives empty bytes
