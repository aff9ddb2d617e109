// The settings text read by the profile reader's rules (shared/settings_text.h).
#include "shared/settings_text.h"

#include <algorithm>
#include <utility>

#include "shared/cp1250.h"
#include "shared/cp1250_best_fit.h"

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

// A name byte that stands for a character without a Windows-1250 form.
constexpr char kNoForm = '\x01';

// The value between `from` and `to`: without the blanks around it, up to a
// NUL, without one pair of enclosing quotes, and cut to the reader's buffer.
// Judged on the names text, taken from the values text.
std::string ValueAt(const SettingsText& text, std::size_t from, std::size_t to) {
    const std::string_view names = text.names;
    while (from < to && IsBlank(names[from])) ++from;
    while (to > from && IsBlank(names[to - 1])) --to;
    to = std::min(to, names.find('\0', from));
    if (to - from > 1 && (names[from] == '"' || names[from] == '\'') && names[to - 1] == names[from]) {
        ++from;
        --to;
    }
    return text.values.substr(from, std::min(to - from, kMaxSettingsValueBytes));
}

// A line ends at LF, at CR LF, and at a CR alone.
std::string_view NextLine(std::string_view content, std::size_t& pos) {
    std::size_t eol = content.find_first_of("\r\n", pos);
    if (eol == std::string_view::npos) eol = content.size();
    const std::string_view line = content.substr(pos, eol - pos);
    pos = eol + 1;
    if (eol < content.size() && content[eol] == '\r' && pos < content.size() && content[pos] == '\n') ++pos;
    return line;
}

// UTF-16 (after its byte-order mark) as the two texts; an odd last byte is
// dropped. Each UTF-16 unit gives one byte, so a character beyond the Basic
// Multilingual Plane gives two '?', as the system's conversion does.
SettingsText FromUtf16(std::string_view bytes, bool bigEndian) {
    SettingsText text;
    const std::size_t units = bytes.size() / 2;
    text.values.reserve(units);
    text.names.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
        const char32_t unit = static_cast<char32_t>(hi << 8 | lo);
        const bool surrogate = unit >= 0xD800 && unit < 0xE000;
        const unsigned char exact = surrogate ? '?' : UnicodeToCp1250(unit);
        const bool hasForm = !surrogate && (exact != '?' || unit == U'?');
        text.values += static_cast<char>(surrogate ? '?' : UnicodeToCp1250BestFit(unit));
        text.names += hasForm ? static_cast<char>(exact) : kNoForm;
    }
    return text;
}

} // namespace

SettingsText SettingsTextOf(std::string bytes) {
    const std::string_view all = bytes;
    if (all.substr(0, 2) == "\xFF\xFE") return FromUtf16(all.substr(2), false);
    if (all.substr(0, 2) == "\xFE\xFF") return FromUtf16(all.substr(2), true);
    std::string text = all.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark
                           ? Utf8ToCp1250(all.substr(kUtf8ByteOrderMark.size()))
                           : std::move(bytes);
    return SettingsText{text, text};
}

// Later sections of the same name and later keys of the same name are never
// seen, as with the Windows profile reader.
std::optional<std::string> FindSettingsValue(const SettingsText& text, std::string_view section, std::string_view key) {
    // The file's structure is read from the names text, where a best-fit
    // "=", blank or quote (from a full-width one) is none; the value is
    // taken from the same place of the values text.
    const std::string_view names = text.names;
    bool inSection = false;
    bool sectionSeen = false;
    std::size_t pos = 0;
    while (pos < names.size()) {
        const std::size_t start = pos;
        std::string_view line = NextLine(names, pos);
        std::size_t first = 0;
        std::size_t end = line.size();
        while (first < end && IsBlank(line[first])) ++first;
        while (end > first && IsBlank(line[end - 1])) --end;
        line = line.substr(first, end - first);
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
            return ValueAt(text, start + first + equals + 1, start + end);
    }
    return std::nullopt;
}
