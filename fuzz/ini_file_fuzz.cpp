// The settings reader on arbitrary file contents. Each input becomes a file
// in memory (memfd), read through its /proc path as a file beside the
// executable would be. Besides not crashing, the reader must:
// - compare section and key names without regard to letter case;
// - give a value that stands on one line of the file's text (the bytes, or
//   after a UTF-8 or UTF-16 mark their Windows-1250 form), holds no NUL, is at most
//   TIniFile::kMaxValueBytes long and has blanks at its ends only where quotes
//   enclosed them or where it was cut;
// - give the same values when a comment is put before the file (after its
//   mark, in its encoding) or another section after it (the first "Basic"
//   section and its first keys win);
// - turn Timeout into a number, never NaN, or the default.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "components/ini_file.h"
#include "shared/cp1250.h"
#include "shared/cp1250_best_fit.h"

namespace {

void Require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property does not hold: %s\n", property);
        std::abort();
    }
}

// One memory file, rewritten for each content.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("Ulkprog.ini", MFD_CLOEXEC)) {
        Require(fd_ >= 0, "memfd_create works");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    const std::string& Hold(std::string_view content) {
        Require(ftruncate(fd_, 0) == 0, "ftruncate works");
        std::size_t done = 0;
        while (done < content.size()) {
            const ssize_t n = pwrite(fd_, content.data() + done, content.size() - done, static_cast<off_t>(done));
            Require(n > 0, "pwrite works");
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

struct Settings {
    std::string ip, port, timeoutText;
    double timeout;
    bool operator==(const Settings& o) const {
        return ip == o.ip && port == o.port && timeoutText == o.timeoutText &&
               (timeout == o.timeout || (std::isnan(timeout) && std::isnan(o.timeout)));
    }
};

// A default no file can produce: it holds a newline.
const std::string kAbsent = "\n(absent)";

Settings Read(const std::string& path, const char* section, const char* ip, const char* port, const char* timeout) {
    const TIniFile ini(path);
    return {ini.ReadString(section, ip, kAbsent), ini.ReadString(section, port, kAbsent),
            ini.ReadString(section, timeout, kAbsent), ini.ReadFloat(section, timeout, 20.0)};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

enum class Encoding { Bytes, Utf8, Utf16Le, Utf16Be };

Encoding EncodingOf(std::string_view content) {
    if (content.substr(0, 2) == "\xFF\xFE") return Encoding::Utf16Le;
    if (content.substr(0, 2) == "\xFE\xFF") return Encoding::Utf16Be;
    if (content.substr(0, kUtf8Mark.size()) == kUtf8Mark) return Encoding::Utf8;
    return Encoding::Bytes;
}

bool IsUtf16(Encoding e) { return e == Encoding::Utf16Le || e == Encoding::Utf16Be; }

std::size_t MarkSize(Encoding e) { return e == Encoding::Utf8 ? kUtf8Mark.size() : IsUtf16(e) ? 2 : 0; }

// The file as the reader reads it: a UTF-16 file's odd last byte is not part of it.
std::string_view Whole(std::string_view content, Encoding e) {
    return IsUtf16(e) && content.size() % 2 != 0 ? content.substr(0, content.size() - 1) : content;
}

// ASCII lines in the file's own encoding, to put before or after its text.
std::string Encoded(std::string_view ascii, Encoding e) {
    if (!IsUtf16(e)) return std::string(ascii);
    std::string bytes;
    for (const char c : ascii) {
        bytes += e == Encoding::Utf16Be ? '\0' : c;
        bytes += e == Encoding::Utf16Be ? c : '\0';
    }
    return bytes;
}

// The text the reader works on: after a mark, the rest in Windows-1250 (a
// UTF-16 unit by unit, as the 8-bit profile call gives it).
std::string TextOf(std::string_view content) {
    const Encoding e = EncodingOf(content);
    if (e == Encoding::Utf8) return Utf8ToCp1250(content.substr(kUtf8Mark.size()));
    if (!IsUtf16(e)) return std::string(content);
    const std::string_view body = Whole(content, e).substr(2);
    std::string text;
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
        const auto first = static_cast<unsigned char>(body[i]);
        const auto second = static_cast<unsigned char>(body[i + 1]);
        const char32_t unit = e == Encoding::Utf16Be ? (first << 8 | second) : (second << 8 | first);
        text += unit >= 0xD800 && unit < 0xE000 ? '?' : static_cast<char>(UnicodeToCp1250BestFit(unit));
    }
    return text;
}

bool Contains(std::string_view text, const std::string& part) { return text.find(part) != std::string_view::npos; }

// `utf16`: a blank at a value's end may then be the best fit of another
// space (an en space), which is no blank to the reader and stays.
void CheckValue(std::string_view text, const std::string& value, bool utf16) {
    if (value == kAbsent) return;
    Require(value.find('\n') == std::string::npos, "a value stands on one line");
    Require(value.find('\0') == std::string::npos, "a value holds no NUL");
    Require(value.size() <= TIniFile::kMaxValueBytes, "a value is cut to the reader's buffer");
    Require(Contains(text, value), "a value comes from the file");
    if (utf16) return;
    if (!value.empty() && IsBlank(value.front()))
        Require(Contains(text, '"' + value) || Contains(text, '\'' + value),
                "a leading blank is kept only inside quotes");
    if (!value.empty() && IsBlank(value.back())) {
        const bool ended = Contains(text, value + '"') || Contains(text, value + '\'') ||
                           Contains(text, value + '\0') || value.size() == TIniFile::kMaxValueBytes;
        Require(ended, "a trailing blank is kept only inside quotes, before a NUL or where the value was cut");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    const std::string_view content(reinterpret_cast<const char*>(data), size);

    const Settings plain = Read(file.Hold(content), "Basic", "TerminalIP", "TerminalPort", "Timeout");
    const Settings folded = Read(file.Hold(content), "bASIC", "terminalip", "TERMINALPORT", "timeOUT");
    Require(plain == folded, "names compare without letter case");

    const std::string text = TextOf(content);
    const bool utf16 = IsUtf16(EncodingOf(content));
    CheckValue(text, plain.ip, utf16);
    CheckValue(text, plain.port, utf16);
    CheckValue(text, plain.timeoutText, utf16);
    Require(!std::isnan(plain.timeout), "Timeout is never NaN");
    if (plain.timeoutText == kAbsent || plain.timeoutText.empty()) {
        Require(plain.timeout == 20.0, "an absent or empty Timeout gives the default");
    }

    const Encoding encoding = EncodingOf(content);
    const std::size_t markSize = MarkSize(encoding);
    const std::string commented = std::string(content.substr(0, markSize)) +
                                  Encoded("; written by hand\r\n", encoding) + std::string(content.substr(markSize));
    Require(Read(file.Hold(commented), "Basic", "TerminalIP", "TerminalPort", "Timeout") == plain,
            "a comment line before the file changes nothing");
    const std::string whole(Whole(content, encoding));
    const std::string extended =
        whole + Encoded("\n[Basic]\nTerminalIP=10.0.0.1\nTerminalPort=1\nTimeout=1\n", encoding);
    Require(Read(file.Hold(extended), "Basic", "TerminalIP", "TerminalPort", "Timeout").ip == plain.ip ||
                plain.ip == kAbsent,
            "a later section of the same name does not override the first");
    const std::string other = whole + Encoded("\n[Other]\nTerminalIP=10.0.0.1\nTimeout=1\n", encoding);
    Require(Read(file.Hold(other), "Basic", "TerminalIP", "TerminalPort", "Timeout") == plain,
            "another section after the file changes nothing");
    return 0;
}
