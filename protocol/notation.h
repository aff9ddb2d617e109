// The readable notation of frame bytes: control bytes and the space written
// as tokens such as "<STX>". The two directions are deliberately asymmetric:
// Konvert writes 17 tokens, Dekonvert reads 8 (in <> and [] forms, any case).
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string Konvert(std::string_view bytes);
std::string Dekonvert(std::string_view text); // empty text gives empty bytes

// The exact inverse of Konvert, for reading back what it wrote (the received
// data in the communication log): the 17 tokens in the upper-case angle form
// Konvert writes, every other character as itself. None when the text holds
// a byte that Konvert always writes as a token (a raw STX, a raw space, ...),
// so the text cannot have come from Konvert.
std::optional<std::string> KonvertInverse(std::string_view notation);
