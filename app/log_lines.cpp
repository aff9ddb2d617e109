/*
 * Composes the log's own lines as strings and writes nothing itself. Outside text is put through
 * KonvertOneToOne on its way into a line, directly or by way of the quoting of arguments.
 * ResultLine inserts its detail and reason unchanged, so its caller must pass text already fit for
 * a single line.
 */
#include "app/log_lines.h"

#include "protocol/notation.h"

std::string OutsideText(const std::string& text) { return KonvertOneToOne(text); }

std::string SentText(const std::string& sendText, const std::string& bytes) {
    // The test for a result comes first because it guards the dereference after it. If the text
    // cannot be read back, gives other bytes or is not in the log's notation, the bytes themselves
    // are written out.
    const auto readBack = ReadOneToOne(sendText, true);
    return readBack && *readBack == bytes && WrittenInLogNotation(sendText, true) ? sendText : KonvertOneToOne(bytes);
}

std::string OneLineText(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        // Without the cast, a signed char such as 0xE1 would be negative, count as below 0x20 and
        // lose its letter. Each byte is replaced singly, so "a[1];b" becomes "a 1  b" and the
        // length stays the same.
        if (static_cast<unsigned char>(c) < 0x20 || c == '[' || c == ']' || c == ';') c = ' ';
    }
    return line;
}

std::string UnsentLine(int code, const std::string& errorText, const std::string& notation) {
    return "unsent> [" + std::to_string(code) + " " + OutsideText(errorText) + "] " + notation;
}

namespace {

// The argument's notation between double quotes, a backslash before each
// quote and backslash inside: the first quote without one before it ends
// the argument, so `a"b\` and `a" "b` read back as what was given.
std::string QuotedArgument(const std::string& arg) {
    std::string quoted = "\"";
    // The notation is applied before the escaping, so the backslashes added here are not
    // themselves converted.
    for (const char c : OutsideText(arg)) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

std::string RunLine(unsigned long pid, const std::string& started, const ParamList& args) {
    std::string line =
        "run> pid " + std::to_string(pid) + " started " + started + " args " + std::to_string(args.size()) + ":";
    // The lone "?" has no quotes, which tells it apart from an argument that really is a question
    // mark. It still counts in the number before the colon.
    for (const auto& arg : args) line += arg ? " " + QuotedArgument(*arg) : std::string(" ?");
    return line;
}

std::string TerminalTag(const std::string& address, int port) {
    return OutsideText(address) + ":" + std::to_string(port);
}

std::string WindowRunLine(unsigned long pid, const std::string& started) {
    return "run> pid " + std::to_string(pid) + " started " + started + " window";
}

std::string ResultLine(bool success, std::uint32_t wParam, std::uint32_t lParam, int exitStatus, bool delivered,
                       const std::string& detail, const std::string& reason) {
    return std::string("result> ") + (success ? "success" : "failure") + " (" + std::to_string(wParam) + ", " +
           std::to_string(lParam) + ") exit " + std::to_string(exitStatus) + ", " +
           (delivered ? "delivered" : "not delivered") + ": " + detail + "; reason: " + reason;
}
