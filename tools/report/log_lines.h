// Reading a communication log line by line without loading it: lines of any
// length are cut off at a bound, and each line is split into its time of
// day, its kind and its text.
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
    bool bareLf = false;       // ended by LF without CR: the writer's mark of a cut line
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

// What the program wrote the line for: a frame sent ("client> "), data
// received ("server> "), the start of an unattended run ("run> "), a frame the
// system did not take wholly ("unsent> ") and the outcome told ("result> ").
enum class LineKind { Client, Server, Run, Unsent, Result };

struct LogLine {
    std::string_view time; // everything before the kind (and its tag); empty in a fallback file
    LineKind kind = LineKind::Client;
    std::string_view text; // after "client> ", "server> ", ...
    // The tag "[RUN]" or "[RUN TERMINAL]" before the kind, of a writer that
    // names the run on every line: RUN is PID@MOMENT (RunText::Id), TERMINAL
    // the ADDRESS:PORT of a line about the terminal. Both empty without a tag.
    std::string_view run;
    std::string_view terminal;
    std::size_t kindAt = 0; // where the tag, or else the kind, starts: the line's text after its time
};

// "<time> [<tag>] <kind>> <text>": the time is everything before the first
// " client> ", " server> ", " run> ", " unsent> " or " result> " (and before
// the tag), whatever the locale wrote. In a fallback file the text stands
// alone, "client> <text>" or "[<tag>] client> <text>". None for a line that
// is none of these.
std::optional<LogLine> ParseLogLine(std::string_view line);

// Where, inside a line's text, another line begins: the writer of an
// earlier version appended the next line to one that a failed write had cut,
// as in "...<STX>B001TERM00012614:18:17 client> <STX>...". The offset of that
// line's time (as far as it can be told from the cut bytes before it), or
// none when the text holds no other line.
std::optional<std::size_t> JoinedLineAt(std::string_view text);

// A cut line that lost its kind with the next line appended to it, as in
// "14:18:16 [PID@MOMENT] serv14:18:17 [PID@MOMENT] client> ...": where the
// appended line begins (its time), and the cut line's run and terminal where
// its tag was written whole. None for a line of one writer's line alone.
struct CutHead {
    std::size_t appendedAt = 0;
    std::string_view run, terminal;
};
std::optional<CutHead> CutHeadOf(std::string_view line, const LogLine& parsed);

// The text of a "run> " line: "pid <PID> started <MOMENT> args <N>:" and the
// arguments, or "pid <PID> started <MOMENT> window"; an older program wrote
// "pid <PID> args <N>:" alone. None when it is of neither shape.
struct RunText {
    long long pid = 0;
    std::string started; // yyyymmddhhnnsszzz; empty in an older log
    bool window = false; // the operator window's process
    // The arguments in the log's notation, the backslashes before quotes and
    // backslashes taken off; none for a "?". Filled only when the line holds
    // exactly its N, each read one way (an older log wrote them unescaped).
    std::vector<std::optional<std::string>> args;
    // The run's id: the same in every place the run wrote to. Empty for an older log.
    std::string Id() const {
        std::string id;
        IdInto(id);
        return id;
    }
    // The same into `id`, whose room is kept.
    void IdInto(std::string& id) const;
};
// Without `arguments`, the arguments are not read (`args` stays empty): what
// else the line says, and whether it is of either shape, does not depend on them.
std::optional<RunText> ReadRunText(std::string_view text, bool arguments = true);
// The same into `run`, whose texts keep their room; false for none.
bool ReadRunTextInto(std::string_view text, RunText& run, bool arguments = true);

// The text of an "unsent> " line, "[<CODE> <TEXT>] <NOTATION>": the notation
// of the frame that was not taken wholly; none when it is not of that shape.
std::optional<std::string_view> ReadUnsentText(std::string_view text);

struct ToldOutcome;
// The text of a "result> " line, "<success|failure> (<W>, <L>) exit <S>,
// <delivered|not delivered>: <DETAIL>"; none when it is not of that shape.
std::optional<ToldOutcome> ReadResultText(std::string_view text);
