// The text of a settings file ("Ulkprog.ini"), read by the rules of the
// Windows profile reader, so that a file written for the program on Windows
// gives the same values everywhere. Pure: the bytes come from the caller
// (system/settings_file.h reads them from the file).
//
// The text
// - A UTF-8 byte-order mark (EF BB BF) as its first three bytes marks the
//   file as UTF-8: the mark is skipped and the rest is converted to
//   Windows-1250 ('?' for what has no Windows-1250 form). The same bytes
//   anywhere else are ordinary bytes.
// - A UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian) marks
//   the file as UTF-16, read as the 8-bit profile call hands it over under
//   the ANSI code page 1250: a character without a Windows-1250 form becomes
//   Windows' best-fit byte ("a" for "à"), else '?' (one per UTF-16 unit).
//   Names are compared as the system compares them, in UTF-16: such a
//   character matches no byte of an asked-for name, and a best-fit "=" or
//   blank is neither.
// - Without a mark the bytes are Windows-1250 as they stand.
//
// Lines
// - LF, CR LF and a CR alone each end a line, as the Windows profile reader
//   reads them (a file with CR alone as line ends, as old Mac editors wrote
//   it, is read line by line).
// - Blanks are space and tab; they are dropped at both ends of every line and
//   around every name and value. Other control bytes are not blanks.
// - An empty line, or one whose first non-blank byte is ";", is skipped.
//   There are no comments after a value: "a ; b" is the value.
// - No limit on the length of a line; the whole file is bounded instead.
//
// Sections
// - A line whose first non-blank byte is "[" starts a section. Its name runs
//   to the first "]", without the blanks around it; text after the "]" is
//   ignored; a line without "]" names the section by all the rest.
// - Lines before the first section line belong to no section.
// - When several sections bear the name, only the first is read: its end
//   (the next section line) ends the search.
//
// Keys
// - Any other line is a key line when it holds "=": the name is what stands
//   before the first "=", the value what follows it, each without the blanks
//   around it. A line without "=" defines no key and is skipped.
// - When a key name appears twice in the section, the first wins.
// - A key with an empty value gives an empty text, not the default.
//
// Names and values
// - Section and key names compare without regard to ASCII letter case; other
//   bytes must be equal. (The names the program asks for are ASCII.)
// - A NUL byte ends the name or value it stands in: the Windows reader hands
//   every text over as a NUL-terminated string.
// - One pair of enclosing quotes, both '"' or both '\'', is dropped from a
//   value of two bytes or more; blanks inside them are kept. A lone or
//   mismatched quote stays.
// - A value is cut to kMaxSettingsValueBytes: TIniFile reads through a
//   buffer of 2048 bytes with its terminating NUL.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxSettingsValueBytes = 2047;

// The text as Windows-1250 bytes, twice over: `values` as the 8-bit profile
// calls give it, `names` for comparing names, in which a character that has
// no Windows-1250 form of its own is a byte no asked-for name holds (the
// system compares names in UTF-16, where a best-fit "a" is no "a"). Both
// are the same length, byte for byte the same lines. For an 8-bit file both
// are the file's bytes.
struct SettingsText {
    std::string values;
    std::string names;
};

// A file's bytes as the profile reader sees them, after its byte-order mark.
SettingsText SettingsTextOf(std::string bytes);

// The value of `key` in the first section named `section`, or nothing.
std::optional<std::string> FindSettingsValue(const SettingsText& text, std::string_view section, std::string_view key);
