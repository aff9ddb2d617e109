// Reading a communication log line by line without loading it: lines of any
// length are cut off at a bound, and each line is split into its time of
// day, its direction and its text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The longest line that is read: well above the notation of the largest frame
// (65,535 + 38 bytes, at most six characters each). A longer line is skipped.
inline constexpr std::size_t kMaxLogLineBytes = 1 << 20;

struct LogLineView {
    std::string_view text;     // without CR LF; empty when overlong
    bool overlong = false;     // longer than the bound: its bytes were skipped
    bool unterminated = false; // the file ended inside it (no LF)
};

class LogLineReader {
public:
    // Reads from the open descriptor fd, which stays the caller's.
    explicit LogLineReader(int fd, std::size_t maxLineBytes = kMaxLogLineBytes);

    // The next line, valid until the next call; none at the end of the file
    // or after a read error (Error() then says which).
    std::optional<LogLineView> Next();
    int Error() const { return error_; } // errno of a failed read, 0 when none

private:
    bool Refill();

    int fd_;
    std::size_t maxLineBytes_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::string carry_; // a line that spans two reads
    bool eof_ = false;
    int error_ = 0;
};

enum class Direction { Client, Server };

struct LogLine {
    std::string_view time; // everything before the direction; empty in a fallback file
    Direction direction = Direction::Client;
    std::string_view text; // after "client> " or "server> "
};

// "<time> client> <text>" or "<time> server> <text>": the time is everything
// before the first " client> " or " server> ", whatever the locale wrote. In
// a fallback file the text stands alone, "client> <text>". None for a line
// that is neither.
std::optional<LogLine> ParseLogLine(std::string_view line);
