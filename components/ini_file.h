// Reader of "Ulkprog.ini"-style settings, following the rules of the Windows
// profile reader underneath the toolkit's TIniFile, so that a file written
// for the program on Windows gives the same values here.
//
// The file
// - is read afresh on every call, only when it is a regular file (a link to
//   one is followed) of at most kMaxSettingsFileBytes; a missing, unreadable
//   or oversized file, a directory, FIFO or device gives the default, as a
//   missing key does. Nothing is ever written.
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
// - A value is cut to kMaxValueBytes: TIniFile reads through a buffer of 2048
//   bytes with its terminating NUL.
#pragma once

#include <cstddef>
#include <string>

class TIniFile {
public:
    // Profile files are small; anything beyond this is not one.
    static constexpr std::size_t kMaxSettingsFileBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxValueBytes = 2047;

    explicit TIniFile(std::string path);
    // Never throws and never blocks; every failure gives `defaultValue`.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // Text read with an empty default; empty or not convertible gives the default.
    double ReadFloat(const std::string& section, const std::string& key, double defaultValue) const;

private:
    std::string path_;
};
