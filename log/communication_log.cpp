#include "log/communication_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cp1250.h"

namespace {

// How many "-1", "-2", ... names a fallback tries when its name is taken.
constexpr int kFallbackSuffixTries = 1000;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and says whether the close succeeded (false when never open).
    bool Close() {
        if (fd_ < 0) return false;
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

// Writes everything, resuming after short writes. The line goes out in one
// write() whenever the kernel takes it whole; with O_APPEND that keeps lines of
// two programs sharing the file from being mixed within a line.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Appends one line to the daily file; false when any of open, write or close
// failed (what was written before a failure stays in the file).
bool AppendToDailyFile(const std::string& name, const std::function<LocalDateTime()>& now, std::string_view text) {
    // O_NOFOLLOW: a symbolic link planted at the daily name would otherwise
    // have the text appended to whatever file it points at (or create one
    // there); the open fails instead and the text goes to a fallback.
    // O_NONBLOCK keeps a FIFO bearing the name from blocking the open; it does
    // nothing to writes on a regular file.
    FileDescriptor file(
        ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
    bool ok = file.valid();
    if (ok) {
        struct stat info {};
        ok = ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
    }
    if (ok) {
        try {
            std::string line = FormatLongTime(now());
            line += ' ';
            line += text;
            line += "\r\n";
            ok = WriteAll(file.get(), line);
        } catch (...) {
            ok = false; // nothing written; the text still goes to the fallback
        }
    }
    const bool closed = file.Close();
    return ok && closed;
}

std::string WithSuffix(const std::string& name, int suffix) {
    if (suffix == 0) return name;
    const std::string stem = name.substr(0, name.size() - 4); // before ".log"
    return stem + "-" + std::to_string(suffix) + ".log";
}

// The text alone in a new fallback file. An existing file is never reused, so
// two fallbacks in the same millisecond both keep their text; O_EXCL also
// refuses a symbolic link at the name, which then counts as taken.
void WriteFallbackFile(const std::function<LocalDateTime()>& now, std::string_view text) {
    const std::string base = FallbackLogName(now());
    for (int suffix = 0; suffix < kFallbackSuffixTries; ++suffix) {
        FileDescriptor file(
            ::open(WithSuffix(base, suffix).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0644));
        if (!file.valid()) {
            if (errno == EEXIST) continue;
            return; // lost, silently
        }
        std::string content(text);
        content += "\r\n";
        WriteAll(file.get(), content);
        file.Close();
        return;
    }
}

std::string Digits(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

} // namespace

std::string DailyLogName(const LocalDateTime& t) {
    return "Komunikace" + Digits(t.year, 4) + Digits(t.month, 2) + Digits(t.day, 2) + ".log";
}

std::string FallbackLogName(const LocalDateTime& t) {
    return "Komunikace" + Digits(t.year, 4) + Digits(t.month, 2) + Digits(t.day, 2) + Digits(t.hour, 2) +
           Digits(t.minute, 2) + Digits(t.second, 2) + Digits(t.millisecond, 3) + ".log";
}

std::string FormatLongTime(const LocalDateTime& t) {
    // A locale object of its own: the user's LC_TIME from the environment,
    // without touching the process-wide locale.
    locale_t timeLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (timeLocale == static_cast<locale_t>(0)) timeLocale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    if (timeLocale == static_cast<locale_t>(0)) return Digits(t.hour, 2) + ":" + Digits(t.minute, 2) + ":" + Digits(t.second, 2);

    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    char buffer[128];
    const std::size_t length = strftime_l(buffer, sizeof buffer, "%X", &tm, timeLocale);
    std::string text(buffer, length);
#ifdef __GLIBC__
    // The log is Windows-1250; a UTF-8 locale may spell its AM/PM designators
    // with letters beyond ASCII.
    const char* codeset = nl_langinfo_l(_NL_TIME_CODESET, timeLocale);
    if (codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0))
        text = Utf8ToCp1250(text);
#endif
    freelocale(timeLocale);
    return text;
}

void AppendToCommunicationLog(std::string_view text, const std::function<LocalDateTime()>& now) {
    try {
        const std::function<LocalDateTime()>& clock = now ? now : std::function<LocalDateTime()>(LocalNow);
        // One reading of the clock names the file for both the existence test
        // (inside open) and the open itself.
        const std::string dailyName = DailyLogName(clock());
        if (!AppendToDailyFile(dailyName, clock, text)) WriteFallbackFile(clock, text);
    } catch (...) {
        // The log never gets in its callers' way.
    }
}
