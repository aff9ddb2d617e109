#include "platform/ini_file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/locale_numbers.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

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

// The value of `key` in the first section named `section`, or nothing. Later
// sections of the same name and later keys of the same name are never seen,
// as with the Windows profile reader.
std::optional<std::string> FindValue(const std::string& content, std::string_view section, std::string_view key) {
    bool inSection = false;
    bool sectionSeen = false;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t eol = content.find('\n', pos);
        if (eol == std::string::npos) eol = content.size();
        std::string_view line(content.data() + pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = TrimBlanks(line);
        if (line.empty() || line.front() == ';') continue;

        if (line.front() == '[') {
            if (sectionSeen) return std::nullopt; // the first matching section has ended
            const std::size_t close = line.find(']');
            const std::string_view name = TrimBlanks(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            inSection = EqualsIgnoringAsciiCase(name, section);
            sectionSeen = inSection;
            continue;
        }
        if (!inSection) continue;
        // A line without "=" defines no key.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (EqualsIgnoringAsciiCase(TrimBlanks(line.substr(0, equals)), key))
            return std::string(DropEnclosingQuotes(TrimBlanks(line.substr(equals + 1))));
    }
    return std::nullopt;
}

} // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    // Read afresh on every call, like the profile reader: nothing is cached.
    std::ifstream file(path_, std::ios::binary);
    if (!file) return defaultValue;
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return defaultValue;
    return FindValue(content, section, key).value_or(defaultValue);
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double defaultValue) const {
    const std::string text = ReadString(section, key, "");
    if (text.empty()) return defaultValue;
    return StrToFloatStrict(text, LocaleDecimalSeparator()).value_or(defaultValue);
}
