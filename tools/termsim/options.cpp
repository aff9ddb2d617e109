/*
 * Turns the command line into TermsimOptions and builds the help text. The parser walks the
 * arguments once with an OptionCursor, handles flags and text options by name and numbers through
 * a table, and stops at the first fault with a message. Values are checked before they are stored
 * in the options, so a caller that finds no error can rely on scenario names and ranges. The
 * conflict between --scenario and --script is judged after the last argument. The help takes its
 * scenario list from BuiltinScenarios; the rest is written out by hand.
 */
#include "tools/termsim/options.h"
#include "tools/option_cursor.h"

#include <string_view>
#include <utility>

#include "protocol/frame_layout.h"
#include "tools/termsim/count_text.h"
#include "tools/termsim/script.h"

namespace {

// Accepts space to tilde, which leaves out control characters and bytes above ASCII. Empty text
// passes, so a caller that needs a length must test it as well.
bool Printable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// One day, 86,400,000 ms: within both an int and the nine digits that ParseCount accepts.
constexpr int kMaxMs = 24 * 3600 * 1000;

} // namespace

// A repeated option overwrites its earlier value, so the last one counts; what isn't given keeps
// its default from TermsimOptions.
TermsimParse ParseTermsimOptions(int argc, char** argv) {
    TermsimParse result;
    TermsimOptions& o = result.options;

    // Needed because scenario starts as "approve": its value alone can't tell the default from a
    // name the user typed.
    bool scenarioGiven = false;
    OptionCursor cursor(argc, argv);
    while (cursor.Next()) {
        const std::string_view arg = cursor.Arg();
        const std::string_view name = cursor.Name();
        const bool inlineValue = cursor.HasInlineValue();
        auto value = [&] { return cursor.Value(); };
        // Catches a value attached to a flag, as in --once=5, which would otherwise be dropped
        // silently.
        auto takesNoValue = [&]() { return !inlineValue; };

        if (name == "--help" || name == "-h") {
            if (!takesNoValue()) return result.Fail(std::string(name) + " takes no value");
            o.help = true;
        } else if (name == "--version") {
            if (!takesNoValue()) return result.Fail("--version takes no value");
            o.version = true;
        } else if (name == "--once") {
            if (!takesNoValue()) return result.Fail("--once takes no value");
            // Shares its field with --max-connections, so the later of the two wins: --once
            // --max-connections 3 leaves 3.
            o.maxConnections = 1;
        } else if (name == "--strict") {
            if (!takesNoValue()) return result.Fail("--strict takes no value");
            o.strict = true;
        } else if (name == "--scenario") {
            const auto v = value();
            if (!v) return result.Fail("--scenario needs a name");
            // Refusing unknown names here is what lets main use the lookup's result without a null
            // test.
            if (FindBuiltinScenario(*v) == nullptr)
                return result.Fail("--scenario: unknown scenario '" + std::string(*v) + "'");
            o.scenario = std::string(*v);
            scenarioGiven = true;
        } else if (name == "--then-scenario") {
            const auto v = value();
            if (!v) return result.Fail("--then-scenario needs a name");
            if (FindBuiltinScenario(*v) == nullptr)
                return result.Fail("--then-scenario: unknown scenario '" + std::string(*v) + "'");
            o.thenScenario = std::string(*v);
        } else if (name == "--script") {
            const auto v = value();
            // An empty scriptPath means that no script was given, so an empty file name must not
            // get through.
            if (!v || v->empty()) return result.Fail("--script needs a file name");
            o.scriptPath = std::string(*v);
        } else if (name == "--terminal-id") {
            const auto v = value();
            if (!v) return result.Fail("--terminal-id needs a value");
            // The size counts bytes, not characters: in UTF-8 TERMINÁ has eight bytes but fails in
            // Printable, so what passes is eight one-byte characters.
            if (v->size() != 8 || !Printable(*v))
                return result.Fail("--terminal-id: '" + std::string(*v) + "' is not eight printable ASCII characters");
            o.terminalId = std::string(*v);
        } else if (name == "--auth-code") {
            const auto v = value();
            if (!v) return result.Fail("--auth-code needs a value");
            if (v->size() > 64 || !Printable(*v))
                return result.Fail("--auth-code: at most 64 printable ASCII characters");
            o.authCode = std::string(*v);
        } else {
            // One row per numeric option: its largest value, where the number goes and the words
            // that end the error message. A new numeric option needs a row here, besides its field
            // and its help text.
            struct Numeric {
                const char* name;
                int max;
                int* target;
                const char* what;
            };
            // The fields for --code and --split-at are optionals, which an int pointer can't
            // address, so their numbers land here first and are copied below.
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
            // The name is settled before a value is asked for, so a mistyped option is reported as
            // unknown rather than as lacking a value.
            if (match == nullptr) {
                // The dash only picks the wording; both cases end the parsing, as no positional
                // arguments are taken.
                if (arg.starts_with("-")) return result.Fail("unknown option '" + std::string(arg) + "'");
                return result.Fail("unexpected argument '" + std::string(arg) + "'");
            }
            const auto v = value();
            if (!v) return result.Fail(std::string(match->name) + " needs a value");
            long parsed = 0;
            // ParseCount takes one to nine digits up to max: for --code, "051" gives 51, while
            // "1000" fails with "'1000' is not a response code (0-999)".
            if (!ParseCount(*v, match->max, parsed))
                return result.Fail(std::string(match->name) + ": '" + std::string(*v) + "' is not " + match->what);
            *match->target = static_cast<int>(parsed);
            // Comparing addresses tells which row matched. Assigning even a 0 sets the optional,
            // so --code 0 differs from no --code, which leaves the scenario its own code.
            if (match->target == &code) o.code = code;
            if (match->target == &splitAt) {
                // The table holds only upper limits, so this lower one is tested separately.
                if (splitAt == 0) return result.Fail("--split-at: the first write needs at least one byte");
                o.splitAt = splitAt;
            }
        }
    }
    // Judged after the loop so that the order of the two doesn't matter. The script needs no flag
    // of its own, as its path is empty by default. --then-scenario may go with either.
    if (scenarioGiven && !o.scriptPath.empty()) return result.Fail("--scenario and --script exclude each other");
    return result;
}

std::string TermsimUsage() {
    // The defaults and limits named in this text are typed in by hand, so a change in
    // TermsimOptions or in the parser's table has to be repeated here.
    std::string usage = R"(Usage: ulkprog-termsim [OPTION]...
A stand-in for the payment terminal: a TCP server on 127.0.0.1 that answers
request frames (frames whose data holds FS "T") the way a terminal does, and
prints every frame it receives and sends in the readable notation, one
time-stamped line each, on standard output. Every frame received is checked:
tag "B001", the length field (four upper-case hex digits) against the data,
the CRC field against the data's CRC-16/XMODEM ("A5A5" or "0000" when there is
no data) and the closing ETX. Each fault is printed as a line beginning
"mismatch: " that gives what was found and what was expected.

What it does on each connection is a script: one of the built-in scenarios
below, or a file of your own.

  --port N              port to listen on (default 2050); 0 picks a free one.
                        The first line printed is "listening on 127.0.0.1:PORT".
  --scenario NAME       the built-in script to follow (default approve)
  --script FILE         follow the script in FILE instead (see below)
  --then-scenario NAME  follow the built-in script NAME on every connection
                        after the first (default: the same script on each)
  --code N              response code of the final answer, 0-999, sent as
                        three digits: {code} in a script (default the
                        scenario's own: 000, 051 for decline); the
                        authorization code is sent when N is below 50
  --terminal-id ID      terminal identifier of every frame sent, eight
                        characters (default TERM0001)
  --auth-code CODE      authorization code, {auth} in a script (default 123456)
  --delay-ms N          wait N ms after each request read before the next
                        step (default 0)
  --heartbeat-ms N      send the heartbeat 0xFF 0xFF every N ms on each
                        connection (default 0: never)
  --confirm-wait-ms N   time of expect-confirmation when its script line gives
                        none: wait up to N ms for the client's confirmation
                        (an acknowledgement frame) and print "confirmation
                        received, identifier '...'" or "no confirmation"
                        (default 3000). An acknowledgement frame from the
                        client is reported whenever it comes.
  --split-at N          with split: bytes of the final answer in the first
                        write, {split-at} in a script (default half the frame)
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

Scripts: one step a line; "#" begins a comment, blank lines are ignored.
  read-request          wait for the next request frame (checked as every
                        frame is). Without one in the script, one stands at
                        its start; steps before the first one run as soon as
                        the connection is accepted.
  ack                   send an acknowledgement frame
  final CODE [AUTH]     send a final answer: FS "R" CODE (three digits), and
                        FS "F" AUTH when given
  frame DATA            send a frame of DATA, written in the notation
                        (<FS>R000<FS>F123456), header, length and CRC computed
  raw TEXT              send the bytes of TEXT in the notation as they are
                        (<0xFF><0xFF>, a frame cut anywhere)
  wait MS               pause
  expect-confirmation [MS]
                        wait for the client's confirmation (default the
                        --confirm-wait-ms) and print "confirmation received"
                        or "no confirmation"; only a confirmation that came
                        after the last write counts
  half-close            shut down the sending side; reading goes on
  close                 close the connection
  reset                 close without lingering: the client sees a reset
  together N            the next N of ack, final, frame and raw go out in
                        one write
  cut BYTES|half MS     the next write goes out in two parts, the first
                        BYTES bytes (or half), then after MS ms the rest
  length +N|-N          the next frame's length field states N more (or
                        fewer) bytes than its data
  no-etx                the next frame goes out without its closing ETX
Values from the command line: {code} or {code:DEFAULT} (three digits),
{opposite-code:DEFAULT} (051 when the code is below 50, else 000), {auth}
(left out of a final whose code is 50 or more), {terminal-id},
{split-at:half}. The notation's tokens: <NUL> <STX> <ETX> <EOT> <ENQ> <ACK>
<BEL> <BS> <TAB> <LF> <CR> <SYN> <ESC> <FS> <GS> <SPC> <0xFF>; a space must
be written <SPC>. A script that cannot be read exits with status 2, naming
its file and line, before listening.

Built-in scenarios (--scenario NAME; each is a script as --script reads):
)";
    // A scenario added to BuiltinScenarios appears in the help without an edit here: its name
    // indented by two spaces, the lines of its description by six.
    for (const BuiltinScenario& s : BuiltinScenarios()) {
        usage += "  ";
        usage += s.name;
        usage += '\n';
        for (const std::string& line : ScriptDescription(s.text)) usage += "      " + line + "\n";
    }
    // A second literal, because this part follows the generated list. Its exit statuses are those
    // main returns and must change with them.
    usage += R"(
Options take their value as "--port 2050" or "--port=2050".
Exit status: 0 when stopped or done, 1 when the port cannot be opened, 2 for
a bad command line or a script that cannot be read or understood.
)";
    return usage;
}
