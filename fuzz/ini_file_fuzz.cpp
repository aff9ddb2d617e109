// The settings reader on arbitrary file contents. Each input becomes a file
// in memory (memfd), read through its /proc path as a file beside the
// executable would be. Besides not crashing, the reader must:
// - compare section and key names without regard to letter case;
// - give a value that stands on one line of the file's text (the bytes, or
//   after a UTF-8 mark their Windows-1250 form), holds no NUL, is at most
//   TIniFile::kMaxValueBytes long and has blanks at its ends only where quotes
//   enclosed them or where it was cut;
// - give the same values when a comment is put before the file (after its
//   UTF-8 mark) or another section after it (the first "Basic" section and
//   its first keys win);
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

#include "platform/cp1250.h"
#include "platform/ini_file.h"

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

bool HasUtf8Mark(std::string_view content) { return content.substr(0, kUtf8Mark.size()) == kUtf8Mark; }

// The text the reader works on: after a UTF-8 mark, the rest in Windows-1250.
std::string TextOf(std::string_view content) {
    return HasUtf8Mark(content) ? Utf8ToCp1250(content.substr(kUtf8Mark.size())) : std::string(content);
}

bool Contains(std::string_view text, const std::string& part) { return text.find(part) != std::string_view::npos; }

void CheckValue(std::string_view text, const std::string& value) {
    if (value == kAbsent) return;
    Require(value.find('\n') == std::string::npos, "a value stands on one line");
    Require(value.find('\0') == std::string::npos, "a value holds no NUL");
    Require(value.size() <= TIniFile::kMaxValueBytes, "a value is cut to the reader's buffer");
    Require(Contains(text, value), "a value comes from the file");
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
    CheckValue(text, plain.ip);
    CheckValue(text, plain.port);
    CheckValue(text, plain.timeoutText);
    Require(!std::isnan(plain.timeout), "Timeout is never NaN");
    if (plain.timeoutText == kAbsent || plain.timeoutText.empty()) {
        Require(plain.timeout == 20.0, "an absent or empty Timeout gives the default");
    }

    const std::size_t markSize = HasUtf8Mark(content) ? kUtf8Mark.size() : 0;
    const std::string commented =
        std::string(content.substr(0, markSize)) + "; written by hand\r\n" + std::string(content.substr(markSize));
    Require(Read(file.Hold(commented), "Basic", "TerminalIP", "TerminalPort", "Timeout") == plain,
            "a comment line before the file changes nothing");
    const std::string extended = std::string(content) + "\n[Basic]\nTerminalIP=10.0.0.1\nTerminalPort=1\nTimeout=1\n";
    Require(Read(file.Hold(extended), "Basic", "TerminalIP", "TerminalPort", "Timeout").ip == plain.ip ||
                plain.ip == kAbsent,
            "a later section of the same name does not override the first");
    const std::string other = std::string(content) + "\n[Other]\nTerminalIP=10.0.0.1\nTimeout=1\n";
    Require(Read(file.Hold(other), "Basic", "TerminalIP", "TerminalPort", "Timeout") == plain,
            "another section after the file changes nothing");
    return 0;
}
