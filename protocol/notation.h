// The readable notation of frame bytes: control bytes and the space written
// as tokens such as "<STX>". The two directions are deliberately asymmetric:
// Konvert writes 17 tokens, Dekonvert reads 8 (in <> and [] forms, any case).
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string Konvert(std::string_view bytes);
// The token Konvert writes for one byte; empty for a byte written as itself.
std::string_view KonvertToken(char byte);
std::string Dekonvert(std::string_view text); // empty text gives empty bytes
// The same into `out`, its room kept, for a reader of many texts.
void DekonvertInto(std::string_view text, std::string& out);

// Reads back exactly the form Konvert writes, its exact inverse (for the
// received data in the communication log and the simulator's scripts): the 17
// tokens in the upper-case angle form Konvert writes, every other character
// as itself. None when the text holds a byte that Konvert always writes as a
// token (a raw STX, a raw space, ...), so the text cannot have come from
// Konvert. Dekonvert, by contrast, reads the lenient typed notation.
std::optional<std::string> ReadKonvertExactly(std::string_view notation);

// The communication log's one-to-one notation: Konvert, except that every
// other control byte (C0 and DEL), 0x85 and the bytes Windows-1250 gives no
// character (0x81, 0x83, 0x88, 0x90, 0x98) are written "<0xNN>" too, and
// that a "<" from which the bytes spell one of these tokens (or "<LT>") is
// written as "<LT>", so plain text that spells a token can never read back
// as the token's byte. A line of it holds no control byte at all. Bytes
// without such bytes or text come out exactly as from Konvert.
std::string KonvertOneToOne(std::string_view bytes);
// No byte of `text` is one that KonvertOneToOne writes as a token (but for
// blanks, with `rawBlanks`).
bool WrittenInLogNotation(std::string_view text, bool rawBlanks);

// Reads a text of that notation back: its tokens in their upper-case angle
// form and "<LT>" for "<", every other character as itself. None when the
// text holds a byte that Konvert always writes as a token (a raw STX, CR,
// ...); a raw blank stands for itself only with `rawBlanks` (the send text
// keeps a frame header's blanks literal). A raw byte of a "<0xNN>" token is
// read as itself, as logs written before those tokens hold it.
std::optional<std::string> ReadOneToOne(std::string_view text, bool rawBlanks);
// The same into `out` (its room kept, for a reader of many lines); false,
// with `out` unspecified, where ReadOneToOne gives none.
bool ReadOneToOneInto(std::string_view text, bool rawBlanks, std::string& out);
