#include "tools/termsim/options.h"
#include "tools/common/option_cursor.h"

#include <array>
#include <string_view>
#include <utility>

#include "protocol/frame_layout.h"

namespace {

constexpr std::array<std::pair<Scenario, const char*>, 14> kScenarios{{
    {Scenario::Approve, "approve"},
    {Scenario::Decline, "decline"},
    {Scenario::NoAnswer, "no-answer"},
    {Scenario::AckOnly, "ack-only"},
    {Scenario::CloseAfterAck, "close-after-ack"},
    {Scenario::Reset, "reset"},
    {Scenario::Split, "split"},
    {Scenario::MergedAckFinal, "merged-ack-final"},
    {Scenario::FinalThenAck, "final-then-ack"},
    {Scenario::BadCode, "bad-code"},
    {Scenario::FinalThenHalfClose, "final-then-half-close"},
    {Scenario::OverstatedLength, "overstated-length"},
    {Scenario::TwoFinals, "two-finals"},
    {Scenario::StrayFragment, "stray-fragment"},
}};

// Plain decimal digits only: "12abc" or "-1" is a typing mistake, not 12.
bool ParseCount(std::string_view text, int max, int& out) {
    if (text.empty() || text.size() > 9) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > max) return false;
    out = static_cast<int>(value);
    return true;
}

bool Printable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

constexpr int kMaxMs = 24 * 3600 * 1000;

} // namespace

const char* ScenarioName(Scenario scenario) {
    for (const auto& [s, name] : kScenarios)
        if (s == scenario) return name;
    return "?";
}

TermsimParse ParseTermsimOptions(int argc, char** argv) {
    TermsimParse result;
    TermsimOptions& o = result.options;
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };

    OptionCursor cursor(argc, argv);
    while (cursor.Next()) {
        const std::string_view arg = cursor.Arg();
        const std::string_view name = cursor.Name();
        const bool inlineValue = cursor.HasInlineValue();
        auto value = [&] { return cursor.Value(); };
        auto takesNoValue = [&]() { return !inlineValue; };

        if (name == "--help" || name == "-h") {
            if (!takesNoValue()) return fail(std::string(name) + " takes no value");
            o.help = true;
        } else if (name == "--version") {
            if (!takesNoValue()) return fail("--version takes no value");
            o.version = true;
        } else if (name == "--once") {
            if (!takesNoValue()) return fail("--once takes no value");
            o.maxConnections = 1;
        } else if (name == "--strict") {
            if (!takesNoValue()) return fail("--strict takes no value");
            o.strict = true;
        } else if (name == "--scenario") {
            const auto v = value();
            if (!v) return fail("--scenario needs a name");
            bool found = false;
            for (const auto& [s, sname] : kScenarios)
                if (*v == sname) {
                    o.scenario = s;
                    found = true;
                }
            if (!found) return fail("--scenario: unknown scenario '" + std::string(*v) + "'");
        } else if (name == "--terminal-id") {
            const auto v = value();
            if (!v) return fail("--terminal-id needs a value");
            if (v->size() != 8 || !Printable(*v))
                return fail("--terminal-id: '" + std::string(*v) + "' is not eight printable ASCII characters");
            o.terminalId = std::string(*v);
        } else if (name == "--auth-code") {
            const auto v = value();
            if (!v) return fail("--auth-code needs a value");
            if (v->size() > 64 || !Printable(*v)) return fail("--auth-code: at most 64 printable ASCII characters");
            o.authCode = std::string(*v);
        } else {
            struct Numeric {
                const char* name;
                int max;
                int* target;
                const char* what;
            };
            int code = 0, splitAt = 0;
            const Numeric numerics[] = {
                {"--port", 65535, &o.port, "a port number (0-65535)"},
                {"--code", 999, &code, "a response code (0-999)"},
                {"--delay-ms", kMaxMs, &o.delayMs, "a time in milliseconds"},
                {"--heartbeat-ms", kMaxMs, &o.heartbeatMs, "a time in milliseconds"},
                {"--confirm-wait-ms", kMaxMs, &o.confirmWaitMs, "a time in milliseconds"},
                {"--idle-ms", kMaxMs, &o.idleMs, "a time in milliseconds"},
                {"--split-at", static_cast<int>(FrameLayout::kMaxFrameBytes), &splitAt, "a byte count"},
                {"--max-connections", 1000000, &o.maxConnections, "a count"},
            };
            const Numeric* match = nullptr;
            for (const auto& n : numerics)
                if (name == n.name) match = &n;
            if (match == nullptr) {
                if (arg.starts_with("-")) return fail("unknown option '" + std::string(arg) + "'");
                return fail("unexpected argument '" + std::string(arg) + "'");
            }
            const auto v = value();
            if (!v) return fail(std::string(match->name) + " needs a value");
            if (!ParseCount(*v, match->max, *match->target))
                return fail(std::string(match->name) + ": '" + std::string(*v) + "' is not " + match->what);
            if (match->target == &code) o.code = code;
            if (match->target == &splitAt) {
                if (splitAt == 0) return fail("--split-at: the first write needs at least one byte");
                o.splitAt = splitAt;
            }
        }
    }
    return result;
}

std::string TermsimUsage() {
    return R"(Usage: ulkprog-termsim [OPTION]...
A stand-in for the payment terminal: a TCP server on 127.0.0.1 that answers
request frames (frames whose data holds FS "T") the way a terminal does, and
prints every frame it receives and sends in the readable notation, one
time-stamped line each, on standard output. Every frame received is checked:
tag "B001", the length field (four upper-case hex digits) against the data,
the CRC field against the data's CRC-16/XMODEM ("A5A5" or "0000" when there is
no data) and the closing ETX. Each fault is printed as a line beginning
"mismatch: " that gives what was found and what was expected.

  --port N              port to listen on (default 2050); 0 picks a free one.
                        The first line printed is "listening on 127.0.0.1:PORT".
  --scenario NAME       how to answer each request (default approve):
      approve           acknowledgement frame, then a final answer with
                        FS "R000" and FS "F" + the authorization code
      decline           acknowledgement, then a final answer with FS "R" + the
                        code (default 051) and no authorization code
      no-answer         read the request, never answer
      ack-only          send the acknowledgement frame only
      close-after-ack   send the acknowledgement, then close the connection
      reset             read the request, then reset the connection (RST)
      split             like approve, the final answer in two writes with a
                        pause of 100 ms between them
      merged-ack-final  like approve, acknowledgement and final answer in one write
      final-then-ack    final answer, then an acknowledgement, in one write
      bad-code          like approve, with the response code "xyz"
      final-then-half-close
                        like approve, then shut down the sending side of the
                        connection (the client reads its end) and still read
                        the client's confirmation on that connection
      overstated-length like approve, the final answer's length field one
                        more than its data (CRC and data correct)
      two-finals        acknowledgement, then two final answers in one write:
                        one with the --code (default 000) and one with the
                        opposite outcome (051, or 000 with the authorization
                        code when the --code is 50 or more)
      stray-fragment    an aborted frame (STX, "B001" and the terminal
                        identifier, 13 bytes, no ETX), then like approve
  --code N              response code of the final answer, 0-999, sent as
                        three digits (default 000, 051 for decline); the
                        authorization code is sent when N is below 50
  --terminal-id ID      terminal identifier, eight characters (default TERM0001)
  --auth-code CODE      authorization code (default 123456)
  --delay-ms N          wait N ms after a request before answering (default 0)
  --heartbeat-ms N      send the heartbeat 0xFF 0xFF every N ms on each
                        connection (default 0: never)
  --confirm-wait-ms N   after a final answer, wait up to N ms for the client's
                        confirmation (an acknowledgement frame) and print
                        "confirmation received, identifier '...'" or
                        "no confirmation" (default 3000). An acknowledgement
                        frame from the client is reported whenever it comes.
  --split-at N          with split: bytes of the final answer in the first
                        write (default half of the frame)
  --idle-ms N           close a connection on which the client sent nothing
                        for N ms (default 120000; 0: never)
  --strict              a malformed frame is ignored: a request gets no
                        answer, an acknowledgement does not count as the
                        confirmation
  --once                exit after the first connection has ended
  --max-connections N   exit after N connections have ended (default: serve
                        until stopped by SIGINT or SIGTERM)
  -h, --help            show this help and exit
      --version         show the version and exit

Options take their value as "--port 2050" or "--port=2050".
Exit status: 0 when stopped or done, 1 when the port cannot be opened,
2 for a bad command line.
)";
}
