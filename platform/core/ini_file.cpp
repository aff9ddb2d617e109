#include "platform/ini_file.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/cp1250.h"
#include "platform/locale_numbers.h"
#include "platform/small_file.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The Windows reader passes names and values on as NUL-terminated strings.
std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// Trimmed and cut at a NUL, in that order: blanks before a NUL stay.
std::string_view NameOf(std::string_view s) { return UpToNul(TrimBlanks(s)); }

// Names are ASCII; bytes above 127 (Windows-1250 letters) must match exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view DropEnclosingQuotes(std::string_view value) {
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string_view ValueOf(std::string_view afterEquals) {
    return DropEnclosingQuotes(UpToNul(TrimBlanks(afterEquals))).substr(0, TIniFile::kMaxValueBytes);
}

// The value of `key` in the first section named `section`, or nothing. Later
// sections of the same name and later keys of the same name are never seen,
// as with the Windows profile reader.
std::optional<std::string> FindValue(std::string_view content, std::string_view section, std::string_view key) {
    bool inSection = false;
    bool sectionSeen = false;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t eol = content.find('\n', pos);
        if (eol == std::string_view::npos) eol = content.size();
        std::string_view line = content.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = TrimBlanks(line);
        if (line.empty() || line.front() == ';') continue;

        if (line.front() == '[') {
            if (sectionSeen) return std::nullopt; // the first matching section has ended
            const std::size_t close = line.find(']', 1);
            const std::string_view name =
                NameOf(close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1));
            inSection = EqualsIgnoringAsciiCase(name, section);
            sectionSeen = inSection;
            continue;
        }
        if (!inSection) continue;
        // A line without "=" defines no key.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (EqualsIgnoringAsciiCase(NameOf(line.substr(0, equals)), key))
            return std::string(ValueOf(line.substr(equals + 1)));
    }
    return std::nullopt;
}

// The file's text in Windows-1250, or nothing when it cannot be had.
std::optional<std::string> ReadProfileText(const std::string& path) {
    std::optional<std::string> bytes = ReadSmallRegularFile(path, TIniFile::kMaxSettingsFileBytes);
    if (bytes && std::string_view(*bytes).substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
        return Utf8ToCp1250(std::string_view(*bytes).substr(kUtf8ByteOrderMark.size()));
    return bytes;
}

} // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    try {
        // Read afresh on every call, like the profile reader: nothing is cached.
        const std::optional<std::string> text = ReadProfileText(path_);
        if (!text) return defaultValue;
        return FindValue(*text, section, key).value_or(defaultValue);
    } catch (...) {
        return defaultValue; // no memory for the file's text
    }
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double defaultValue) const {
    const std::string text = ReadString(section, key, "");
    if (text.empty()) return defaultValue;
    return StrToFloatStrict(text, LocaleDecimalSeparator()).value_or(defaultValue);
}
