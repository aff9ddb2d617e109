/*
 * Turns the text of a script into a list of steps, or into one message that names the line at
 * fault. ParseScript cuts the text into lines and words, has LineParser put the options' values
 * into the arguments, looks the first word up in kVerbs and calls the StepReader method in that
 * row. "cut", "length" and "no-etx" add no step themselves: StepReader holds them until a writing
 * step takes them. Failures from both classes end up in LineParser's single error string, which
 * stops the loop and empties the step list.
 */
#include "tools/termsim/script.h"

#include <cstdio>
#include <utility>

#include "protocol/frame.h"
#include "protocol/frame_layout.h"
#include "protocol/notation.h"
#include "tools/termsim/count_text.h"

namespace {

// 86,400,000, which fits an int, so the cast in LineParser::Number loses nothing.
constexpr int kMaxMs = 24 * 3600 * 1000;
// The error message in Together spells this limit out as "1-100", so the two have to change
// together.
constexpr int kMaxTogether = 100;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of a line. A "#" at the start of a word begins a comment: the
// notation has no raw blanks (a space is "<SPC>"), so " #" never stands
// inside a value.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        // The "#" is tested only where a word begins: "ack #x" gives the one word "ack", while
        // "ack#x" stays a single word.
        if (i >= line.size() || line[i] == '#') break;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

ScriptStep Simple(ScriptStep::Kind kind, int line, std::optional<int> ms = std::nullopt) {
    ScriptStep step;
    step.kind = kind;
    step.line = line;
    step.ms = ms;
    return step;
}

class LineParser {
public:
    LineParser(const std::string& name, const TermsimOptions& options) : name_(name), o_(options) {}

    // Empty as long as nothing has failed. ParseScript tests it after each call that returns no
    // verdict of its own.
    std::string error;

    // Keeps the first message and returns that one even when called again, so a follow-up failure
    // cannot hide the cause.
    std::string Fail(int line, const std::string& what) {
        if (error.empty()) error = name_ + ":" + std::to_string(line) + ": " + what;
        return error;
    }

    // {code}, {code:051}, {opposite-code:000}, {auth}, {terminal-id},
    // {split-at:half}: the options' values in notation. A brace that does
    // not open such a name is kept as it is.
    std::optional<std::string> Expand(int line, const std::string& word) {
        std::string out;
        std::size_t i = 0;
        while (i < word.size()) {
            const std::size_t open = word.find('{', i);
            if (open == std::string::npos) break;
            const std::size_t close = word.find('}', open);
            // Without a closing brace nothing has been copied since i, so the final append below
            // takes over the text before the brace as well.
            if (close == std::string::npos) break;
            const std::string inside = word.substr(open + 1, close - open - 1);
            const std::size_t colon = inside.find(':');
            // For "{code:051}" the key is "code" and the fallback "051". Without a colon, find
            // gives npos and the whole inside is the key.
            const std::string key = inside.substr(0, colon);
            const std::optional<std::string> fallback =
                colon == std::string::npos ? std::nullopt : std::optional(inside.substr(colon + 1));
            bool isName = !key.empty();
            for (char c : key)
                if (!((c >= 'a' && c <= 'z') || c == '-')) isName = false;
            out += word.substr(i, open - i);
            i = close + 1;
            // Kept text is skipped up to its closing brace, so a name nested in it is not
            // expanded: "{A{code}" comes out unchanged.
            if (!isName) {
                out += word.substr(open, close + 1 - open);
                continue;
            }
            const std::optional<std::string> value = Value(key, fallback);
            if (!value) {
                // Value knows these two names, so here it can only have refused the text after the
                // colon. For other keys an empty result means that the name is unknown.
                if (key == "code" || key == "opposite-code")
                    Fail(line, "'{" + inside + "}': the default is not a response code (0-999)");
                else
                    Fail(line, "unknown value '{" + inside +
                                   "}' (known: {code}, {opposite-code}, {auth}, {terminal-id}, {split-at})");
                return std::nullopt;
            }
            out += *value;
        }
        // After a brace that closes the word, i equals word.size(), for which substr gives an
        // empty string and does not throw.
        out += word.substr(i);
        return out;
    }

    std::optional<std::string> Notation(int line, const std::string& text) {
        auto bytes = ReadKonvertExactly(text);
        if (!bytes)
            Fail(line, "'" + text +
                           "' is not in the notation (control bytes and spaces are written as tokens such as "
                           "<STX>, <FS>, <SPC>, <0xFF>)");
        return bytes;
    }

    // An empty result means the failure is already recorded, so callers just return. max has to
    // fit an int, because the value is cast to one.
    std::optional<int> Number(int line, const std::string& text, long max, const char* what) {
        long value = 0;
        if (!ParseCount(text, max, value)) {
            Fail(line, "'" + text + "' is not " + what);
            return std::nullopt;
        }
        return static_cast<int>(value);
    }

private:
    std::optional<std::string> Value(const std::string& key, const std::optional<std::string>& fallback) {
        auto code = [&]() -> std::optional<int> {
            // The option wins over the text after the colon: "{code:051}" is 51 only when no code
            // option is set. A plain "{code}" then falls back to 0. A bad default goes unnoticed
            // while the option is set, since it is not read.
            if (o_.code) return *o_.code;
            long value = 0;
            if (fallback && ParseCount(*fallback, 999, value)) return static_cast<int>(value);
            if (!fallback) return 0;
            return std::nullopt;
        };
        auto threeDigits = [](int value) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%03d", value);
            return std::string(digits);
        };
        if (key == "code") {
            const auto c = code();
            if (!c) return std::nullopt;
            return threeDigits(*c);
        }
        if (key == "opposite-code") {
            const auto c = code();
            if (!c) return std::nullopt;
            // The default names the code to be reversed, not the result: "{opposite-code:000}"
            // without the option yields "051", and with the code option at 51 it yields "000".
            return threeDigits(*c < 50 ? 51 : 0);
        }
        // Put in as notation because the verb's method turns the argument back into bytes with
        // Notation.
        if (key == "auth") return Konvert(o_.authCode);
        if (key == "terminal-id") return Konvert(o_.terminalId);
        if (key == "split-at") {
            if (o_.splitAt) return std::to_string(*o_.splitAt);
            // Either result, a number or "half", is a form that Cut reads as its first argument.
            return fallback.value_or("half");
        }
        return std::nullopt;
    }

    const std::string& name_;
    const TermsimOptions& o_;
};

// One line of a script: its number, its words as written and its arguments
// with the options' values put in.
struct StepLine {
    int number = 0;
    // args[k] is words[k + 1] after expansion. Both vectors belong to the current turn of
    // ParseScript's loop, so a method copies what it wants to keep.
    const std::vector<std::string>& words;
    const std::vector<std::string>& args;
};

// Reads the steps line by line; the modifiers wait here for the writing step
// they apply to.
class StepReader {
public:
    // steps is the list inside ParseScript's result and is appended to directly, so a failed
    // script leaves steps behind that ParseScript has to clear.
    StepReader(const std::string& name, const TermsimOptions& options, std::vector<ScriptStep>& steps)
        : p(name, options), steps_(steps) {}

    LineParser p;
    bool readsRequest = false;

    std::string PendingModifierError() {
        if (togetherLeft_ > 0)
            return p.Fail(togetherLine_, "'together' is followed by " + std::to_string(togetherLeft_) +
                                             " writing step(s) too few (ack, final, frame, raw)");
        if (cut_) return p.Fail(cutLine_, "'cut' is not followed by a writing step (ack, final, frame, raw)");
        if (lengthOffset_) return p.Fail(lengthLine_, "'length' is not followed by a frame (ack, final, frame)");
        if (noEtx_) return p.Fail(noEtxLine_, "'no-etx' is not followed by a frame (ack, final, frame)");
        return std::string();
    }

    bool InsideTogether() const { return togetherLeft_ > 0; }
    int TogetherLine() const { return togetherLine_; }

    void ReadRequest(const StepLine& l) {
        steps_.push_back(Simple(ScriptStep::Kind::ReadRequest, l.number));
        readsRequest = true;
    }

    void Ack(const StepLine& l) { AddPiece(l.number, {WritePiece::Kind::Acknowledgement, {}, 0}); }

    void Final(const StepLine& l) {
        const auto code = p.Number(l.number, l.args[0], 999, "a response code (0-999)");
        // Number has recorded the failure. Leaving without a piece is enough, because ParseScript
        // stops and drops the steps.
        if (!code) return;
        // The braces make a string of two characters; with parentheses kFS would be taken as a
        // repeat count for 'R'.
        std::string data{kFS, 'R'};
        data += l.args[0].size() == 3 ? l.args[0] : std::string(3 - l.args[0].size(), '0') + l.args[0];
        // {auth} is the --auth-code on an approval only: a terminal sends
        // no authorization code with a decline.
        const bool authFromOptions = l.words.size() > 2 && l.words[2] == "{auth}";
        // Looks at the word as written, since after expansion "{auth}" can't be told from a typed
        // code. "final 051 {auth}" therefore sends no F field, while "final 051 123456" does.
        if (l.args.size() == 2 && !(authFromOptions && *code >= 50)) {
            const auto auth = p.Notation(l.number, l.args[1]);
            if (!auth) return;
            data += kFS;
            data += 'F';
            data += *auth;
        }
        AddPiece(l.number, {WritePiece::Kind::Frame, data, 0});
    }

    void Frame(const StepLine& l) { Bytes(l, WritePiece::Kind::Frame); }
    void Raw(const StepLine& l) { Bytes(l, WritePiece::Kind::Raw); }

    void Wait(const StepLine& l) {
        const auto ms = p.Number(l.number, l.args[0], kMaxMs, "a time in milliseconds");
        if (!ms) return;
        steps_.push_back(Simple(ScriptStep::Kind::Wait, l.number, ms));
    }

    void ExpectConfirmation(const StepLine& l) {
        // Empty is not the same as 0: Session::Perform replaces an empty value with confirmWaitMs,
        // whereas 0 gives up at once unless a confirmation is already counted.
        std::optional<int> ms;
        if (!l.args.empty()) {
            ms = p.Number(l.number, l.args[0], kMaxMs, "a time in milliseconds");
            if (!ms) return;
        }
        steps_.push_back(Simple(ScriptStep::Kind::ExpectConfirmation, l.number, ms));
    }

    void HalfClose(const StepLine& l) { steps_.push_back(Simple(ScriptStep::Kind::HalfClose, l.number)); }
    void Close(const StepLine& l) { steps_.push_back(Simple(ScriptStep::Kind::Close, l.number)); }
    void Reset(const StepLine& l) { steps_.push_back(Simple(ScriptStep::Kind::Reset, l.number)); }

    // Adds a Write step without pieces, which the next N writing steps fill through AddPiece. A
    // waiting "length" or "no-etx" is left alone here and goes to the first of those pieces.
    void Together(const StepLine& l) {
        const auto count = p.Number(l.number, l.args[0], kMaxTogether, "a count of writing steps (1-100)");
        if (!count) return;
        if (*count == 0) {
            p.Fail(l.number, "'together 0' joins nothing");
            return;
        }
        ScriptStep step;
        step.kind = ScriptStep::Kind::Write;
        step.line = l.number;
        // A "cut" written before "together" divides the joined write. It has to be taken here,
        // because AddPiece does not look for one when a piece joins an existing step.
        TakeCut(step);
        steps_.push_back(std::move(step));
        togetherLeft_ = *count;
        togetherLine_ = l.number;
    }

    void Cut(const StepLine& l) {
        // 0 stands for "half" from here through to Session::Write, which is why a written "cut 0"
        // is refused below.
        std::size_t bytes = 0;
        if (l.args[0] != "half") {
            const auto b = p.Number(l.number, l.args[0], FrameLayout::kMaxFrameBytes, "a byte count or 'half'");
            if (!b) return;
            if (*b == 0) {
                p.Fail(l.number, "'cut 0': the first part needs at least one byte");
                return;
            }
            bytes = static_cast<std::size_t>(*b);
        }
        const auto ms = p.Number(l.number, l.args[1], kMaxMs, "a time in milliseconds");
        if (!ms) return;
        cut_ = {bytes, *ms};
        cutLine_ = l.number;
    }

    void Length(const StepLine& l) {
        const std::string& a = l.args[0];
        const bool sign = !a.empty() && (a[0] == '+' || a[0] == '-');
        // The sign is split off and put back afterwards: "-1" is read as 1 and stored as -1. A
        // bare "1" is refused, so that it can't be mistaken for an absolute length.
        const auto value = sign ? p.Number(l.number, a.substr(1), 0xFFFF, "a signed count") : std::nullopt;
        if (!sign) p.Fail(l.number, "'" + a + "' is not a signed count such as +1 or -1");
        if (!value) return;
        lengthOffset_ = a[0] == '-' ? -*value : *value;
        lengthLine_ = l.number;
    }

    void NoEtx(const StepLine& l) {
        noEtx_ = true;
        noEtxLine_ = l.number;
    }

private:
    void Bytes(const StepLine& l, WritePiece::Kind kind) {
        // "frame" alone makes a frame with empty data. "raw" does not get here without an
        // argument, as its row in kVerbs demands one.
        const auto bytes = l.args.empty() ? std::optional<std::string>("") : p.Notation(l.number, l.args[0]);
        if (!bytes) return;
        // Measured on the decoded bytes, so "<STX>" counts as 1 and not as 5.
        if (bytes->size() > FrameLayout::kMaxFrameBytes) {
            p.Fail(l.number, "more than " + std::to_string(FrameLayout::kMaxFrameBytes) + " bytes");
            return;
        }
        AddPiece(l.number, {kind, *bytes, 0});
    }

    void TakeCut(ScriptStep& step) {
        if (!cut_) return;
        step.cutAt = cut_->first;
        step.cutPauseMs = cut_->second;
        // Cleared once taken, so a cut divides one write and not the following ones too.
        cut_.reset();
    }

    // The common end of ack, final, frame and raw: the waiting frame modifiers move into the piece
    // and are cleared, then the piece joins an open "together" or becomes a Write step of its own.
    void AddPiece(int line, WritePiece piece) {
        if (noEtx_) {
            if (piece.kind == WritePiece::Kind::Raw) {
                p.Fail(noEtxLine_, "'no-etx' applies to a frame, not to raw bytes");
                return;
            }
            piece.withoutEtx = true;
            noEtx_ = false;
        }
        if (lengthOffset_) {
            if (piece.kind == WritePiece::Kind::Raw) {
                p.Fail(lengthLine_, "'length' applies to a frame, not to raw bytes");
                return;
            }
            piece.lengthOffset = *lengthOffset_;
            lengthOffset_.reset();
        }
        if (togetherLeft_ > 0) {
            // back() is the step that Together added. This holds because ParseScript lets no other
            // step in before the count is used up. "together 2", "ack", "final 000" makes one step
            // with two pieces, the count going 2, 1, 0.
            steps_.back().pieces.push_back(std::move(piece));
            --togetherLeft_;
            return;
        }
        ScriptStep step;
        step.kind = ScriptStep::Kind::Write;
        step.line = line;
        step.pieces.push_back(std::move(piece));
        TakeCut(step);
        steps_.push_back(std::move(step));
    }

    std::vector<ScriptStep>& steps_;
    int togetherLeft_ = 0; // pieces still to join the last Write step
    // The line numbers kept beside the modifiers let a message point at the modifier instead of
    // the line where its absence of a target is noticed.
    int togetherLine_ = 0;
    std::optional<std::pair<std::size_t, int>> cut_; // bytes (0: half) and pause
    int cutLine_ = 0;
    // Optional, so that "length +0" also counts as waiting and still needs a frame to follow.
    std::optional<int> lengthOffset_;
    int lengthLine_ = 0;
    bool noEtx_ = false;
    int noEtxLine_ = 0;
};

// What a verb is to the modifiers that wait for a writing step: any other
// step finds none waiting; a modifier of the write ('together', 'cut') may
// not stand inside the steps of 'together', a frame's own ('length',
// 'no-etx') may.
enum class VerbRole { Step, Writing, WriteModifier, FrameModifier };

// One row per verb. ParseScript checks the argument count against leastArgs and mostArgs before it
// calls read, and the methods index args on the strength of that; lowering leastArgs needs a
// matching check in the method.
struct Verb {
    std::string_view name;
    VerbRole role;
    std::size_t leastArgs;
    std::size_t mostArgs;
    const char* usage;
    void (StepReader::*read)(const StepLine&);
};

// Every verb a script knows, in the order the "unknown step" message lists them.
constexpr Verb kVerbs[] = {
    {"read-request", VerbRole::Step, 0, 0, "read-request", &StepReader::ReadRequest},
    {"ack", VerbRole::Writing, 0, 0, "ack", &StepReader::Ack},
    {"final", VerbRole::Writing, 1, 2, "final CODE [AUTH]", &StepReader::Final},
    {"frame", VerbRole::Writing, 0, 1, "frame [DATA]", &StepReader::Frame},
    {"raw", VerbRole::Writing, 1, 1, "raw TEXT", &StepReader::Raw},
    {"wait", VerbRole::Step, 1, 1, "wait MS", &StepReader::Wait},
    {"expect-confirmation", VerbRole::Step, 0, 1, "expect-confirmation [MS]", &StepReader::ExpectConfirmation},
    {"half-close", VerbRole::Step, 0, 0, "half-close", &StepReader::HalfClose},
    {"close", VerbRole::Step, 0, 0, "close", &StepReader::Close},
    {"reset", VerbRole::Step, 0, 0, "reset", &StepReader::Reset},
    {"together", VerbRole::WriteModifier, 1, 1, "together N", &StepReader::Together},
    {"cut", VerbRole::WriteModifier, 2, 2, "cut BYTES|half MS", &StepReader::Cut},
    {"length", VerbRole::FrameModifier, 1, 1, "length +N|-N", &StepReader::Length},
    {"no-etx", VerbRole::FrameModifier, 0, 0, "no-etx", &StepReader::NoEtx},
};

// The match is exact, so "ACK" is unknown. The pointer leads into the constant table and stays
// valid.
const Verb* FindVerb(std::string_view name) {
    for (const Verb& verb : kVerbs)
        if (verb.name == name) return &verb;
    return nullptr;
}

std::string UnknownVerbMessage(const std::string& name) {
    std::string known;
    for (const Verb& verb : kVerbs) {
        if (!known.empty()) known += ", ";
        known += verb.name;
    }
    return "unknown step '" + name + "' (known: " + known + ")";
}

} // namespace

// The views refer to string literals in kVerbs, so they may be kept after the call.
std::vector<std::string_view> ScriptVerbs() {
    std::vector<std::string_view> names;
    for (const Verb& verb : kVerbs) names.push_back(verb.name);
    return names;
}

// On failure the result has a message and no steps. On success it holds at least one step: even an
// empty text yields a single ReadRequest.
ScriptParse ParseScript(std::string_view text, const std::string& name, const TermsimOptions& options) {
    ScriptParse result;
    result.script.name = name;
    std::vector<ScriptStep>& steps = result.script.steps;
    StepReader reader(name, options, steps);
    LineParser& p = reader.p;

    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos <= text.size() && p.error.empty()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1); // written on Windows
        const std::vector<std::string> raw = Words(line);
        // Blank and comment lines count for the numbering but touch nothing else, so a modifier
        // goes on waiting across them.
        if (raw.empty()) {
            if (end == text.size()) break;
            continue;
        }
        const int n = lineNumber;
        std::vector<std::string> args;
        // Starts at 1 because the verb itself is not expanded. An unknown value is reported before
        // an unknown verb on the same line.
        for (std::size_t k = 1; k < raw.size(); ++k) {
            auto expanded = p.Expand(n, raw[k]);
            if (!expanded) break;
            args.push_back(*expanded);
        }
        if (!p.error.empty()) break;
        const Verb* verb = FindVerb(raw[0]);
        // An unknown verb is treated as a plain step, so a modifier still waiting from an earlier
        // line is reported first.
        const VerbRole role = verb != nullptr ? verb->role : VerbRole::Step;
        if (role == VerbRole::Step && !reader.PendingModifierError().empty()) break;
        // The joined write already exists and has taken its cut by now, and a second "together"
        // would overwrite the running count.
        if (role == VerbRole::WriteModifier && reader.InsideTogether()) {
            p.Fail(n, "'" + raw[0] + "' inside the steps of 'together' (line " + std::to_string(reader.TogetherLine()) +
                          ")");
            break;
        }
        if (verb == nullptr) {
            p.Fail(n, UnknownVerbMessage(raw[0]));
            break;
        }
        if (args.size() < verb->leastArgs || args.size() > verb->mostArgs) {
            p.Fail(n, std::string("usage: ") + verb->usage);
            break;
        }
        (reader.*verb->read)(StepLine{n, raw, args});
        if (end == text.size()) break;
    }
    // Modifiers on the last lines have no later step that would expose them. The returned text can
    // be ignored, since the call also sets p.error.
    if (p.error.empty()) reader.PendingModifierError();
    if (!p.error.empty()) {
        result.error = p.error;
        steps.clear();
        return result;
    }
    // A script without read-request answers the first request.
    if (!reader.readsRequest) steps.insert(steps.begin(), Simple(ScriptStep::Kind::ReadRequest, 0));
    return result;
}

const BuiltinScenario* FindBuiltinScenario(std::string_view name) {
    for (const BuiltinScenario& s : BuiltinScenarios())
        if (name == s.name) return &s;
    return nullptr;
}

// Ends at the first line that does not begin with "#", even a blank one, so comments between the
// steps are left out. "# A", "#", "#  b" gives "A", an empty line and " b", as one space at most
// is removed.
std::vector<std::string> ScriptDescription(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.starts_with("#")) break;
        line.remove_prefix(1);
        if (line.starts_with(" ")) line.remove_prefix(1);
        lines.emplace_back(line);
    }
    return lines;
}
