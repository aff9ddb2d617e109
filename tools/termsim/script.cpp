#include "tools/termsim/script.h"

#include <cstdio>
#include <utility>

#include "protocol/frame.h"
#include "protocol/frame_layout.h"
#include "protocol/notation.h"
#include "tools/termsim/count_text.h"

namespace {

constexpr int kMaxMs = 24 * 3600 * 1000;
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

    std::string error;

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
            if (close == std::string::npos) break;
            const std::string inside = word.substr(open + 1, close - open - 1);
            const std::size_t colon = inside.find(':');
            const std::string key = inside.substr(0, colon);
            const std::optional<std::string> fallback =
                colon == std::string::npos ? std::nullopt : std::optional(inside.substr(colon + 1));
            bool isName = !key.empty();
            for (char c : key)
                if (!((c >= 'a' && c <= 'z') || c == '-')) isName = false;
            out += word.substr(i, open - i);
            i = close + 1;
            if (!isName) {
                out += word.substr(open, close + 1 - open);
                continue;
            }
            const std::optional<std::string> value = Value(key, fallback);
            if (!value) {
                if (key == "code" || key == "opposite-code")
                    Fail(line, "'{" + inside + "}': the default is not a response code (0-999)");
                else
                    Fail(line, "unknown value '{" + inside +
                                   "}' (known: {code}, {opposite-code}, {auth}, {terminal-id}, {split-at})");
                return std::nullopt;
            }
            out += *value;
        }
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
            return threeDigits(*c < 50 ? 51 : 0);
        }
        if (key == "auth") return Konvert(o_.authCode);
        if (key == "terminal-id") return Konvert(o_.terminalId);
        if (key == "split-at") {
            if (o_.splitAt) return std::to_string(*o_.splitAt);
            return fallback.value_or("half");
        }
        return std::nullopt;
    }

    const std::string& name_;
    const TermsimOptions& o_;
};

} // namespace

ScriptParse ParseScript(std::string_view text, const std::string& name, const TermsimOptions& options) {
    ScriptParse result;
    result.script.name = name;
    std::vector<ScriptStep>& steps = result.script.steps;
    LineParser p(name, options);

    // Modifiers waiting for the writing step they apply to.
    int togetherLeft = 0; // pieces still to join the last Write step
    int togetherLine = 0;
    std::optional<std::pair<std::size_t, int>> cut; // bytes (0: half) and pause
    int cutLine = 0;
    std::optional<int> lengthOffset;
    int lengthLine = 0;
    bool noEtx = false;
    int noEtxLine = 0;
    bool readsRequest = false;

    auto pendingModifierError = [&](int line) {
        if (togetherLeft > 0)
            return p.Fail(togetherLine, "'together' is followed by " + std::to_string(togetherLeft) +
                                            " writing step(s) too few (ack, final, frame, raw)");
        if (cut) return p.Fail(cutLine, "'cut' is not followed by a writing step (ack, final, frame, raw)");
        if (lengthOffset) return p.Fail(lengthLine, "'length' is not followed by a frame (ack, final, frame)");
        if (noEtx) return p.Fail(noEtxLine, "'no-etx' is not followed by a frame (ack, final, frame)");
        (void)line;
        return std::string();
    };

    auto addPiece = [&](int line, WritePiece piece) {
        if (noEtx) {
            if (piece.kind == WritePiece::Kind::Raw) {
                p.Fail(noEtxLine, "'no-etx' applies to a frame, not to raw bytes");
                return;
            }
            piece.withoutEtx = true;
            noEtx = false;
        }
        if (lengthOffset) {
            if (piece.kind == WritePiece::Kind::Raw) {
                p.Fail(lengthLine, "'length' applies to a frame, not to raw bytes");
                return;
            }
            piece.lengthOffset = *lengthOffset;
            lengthOffset.reset();
        }
        if (togetherLeft > 0) {
            steps.back().pieces.push_back(std::move(piece));
            --togetherLeft;
            return;
        }
        ScriptStep step;
        step.kind = ScriptStep::Kind::Write;
        step.line = line;
        step.pieces.push_back(std::move(piece));
        if (cut) {
            step.cutAt = cut->first;
            step.cutPauseMs = cut->second;
            cut.reset();
        }
        steps.push_back(std::move(step));
    };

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
        if (raw.empty()) {
            if (end == text.size()) break;
            continue;
        }
        const std::string& verb = raw[0];
        const int n = lineNumber;
        std::vector<std::string> args;
        for (std::size_t k = 1; k < raw.size(); ++k) {
            auto expanded = p.Expand(n, raw[k]);
            if (!expanded) break;
            args.push_back(*expanded);
        }
        if (!p.error.empty()) break;
        auto arity = [&](std::size_t least, std::size_t most, const char* usage) {
            if (args.size() < least || args.size() > most) {
                p.Fail(n, std::string("usage: ") + usage);
                return false;
            }
            return true;
        };
        const bool writing = verb == "ack" || verb == "final" || verb == "frame" || verb == "raw";
        const bool modifier = verb == "together" || verb == "cut" || verb == "length" || verb == "no-etx";
        if (!writing && !modifier && !pendingModifierError(n).empty()) break;
        // A frame's own modifiers may stand inside 'together'; the write's may not.
        if (modifier && togetherLeft > 0 && verb != "length" && verb != "no-etx") {
            p.Fail(n, "'" + verb + "' inside the steps of 'together' (line " + std::to_string(togetherLine) + ")");
            break;
        }

        if (verb == "read-request") {
            if (!arity(0, 0, "read-request")) break;
            steps.push_back(Simple(ScriptStep::Kind::ReadRequest, n));
            readsRequest = true;
        } else if (verb == "ack") {
            if (!arity(0, 0, "ack")) break;
            addPiece(n, {WritePiece::Kind::Acknowledgement, {}, 0});
        } else if (verb == "final") {
            if (!arity(1, 2, "final CODE [AUTH]")) break;
            const auto code = p.Number(n, args[0], 999, "a response code (0-999)");
            if (!code) break;
            std::string data{kFS, 'R'};
            data += args[0].size() == 3 ? args[0] : std::string(3 - args[0].size(), '0') + args[0];
            // {auth} is the --auth-code on an approval only: a terminal sends
            // no authorization code with a decline.
            const bool authFromOptions = raw.size() > 2 && raw[2] == "{auth}";
            if (args.size() == 2 && !(authFromOptions && *code >= 50)) {
                const auto auth = p.Notation(n, args[1]);
                if (!auth) break;
                data += kFS;
                data += 'F';
                data += *auth;
            }
            addPiece(n, {WritePiece::Kind::Frame, data, 0});
        } else if (verb == "frame" || verb == "raw") {
            if (verb == "raw" && !arity(1, 1, "raw TEXT")) break;
            if (verb == "frame" && !arity(0, 1, "frame [DATA]")) break;
            const auto bytes = args.empty() ? std::optional<std::string>("") : p.Notation(n, args[0]);
            if (!bytes) break;
            if (bytes->size() > FrameLayout::kMaxFrameBytes) {
                p.Fail(n, "more than " + std::to_string(FrameLayout::kMaxFrameBytes) + " bytes");
                break;
            }
            addPiece(n, {verb == "raw" ? WritePiece::Kind::Raw : WritePiece::Kind::Frame, *bytes, 0});
        } else if (verb == "wait") {
            if (!arity(1, 1, "wait MS")) break;
            const auto ms = p.Number(n, args[0], kMaxMs, "a time in milliseconds");
            if (!ms) break;
            steps.push_back(Simple(ScriptStep::Kind::Wait, n, ms));
        } else if (verb == "expect-confirmation") {
            if (!arity(0, 1, "expect-confirmation [MS]")) break;
            std::optional<int> ms;
            if (!args.empty()) {
                ms = p.Number(n, args[0], kMaxMs, "a time in milliseconds");
                if (!ms) break;
            }
            steps.push_back(Simple(ScriptStep::Kind::ExpectConfirmation, n, ms));
        } else if (verb == "half-close" || verb == "close" || verb == "reset") {
            if (!arity(0, 0, verb == "reset" ? "reset" : verb == "close" ? "close" : "half-close")) break;
            const auto kind = verb == "reset"   ? ScriptStep::Kind::Reset
                              : verb == "close" ? ScriptStep::Kind::Close
                                                : ScriptStep::Kind::HalfClose;
            steps.push_back(Simple(kind, n));
        } else if (verb == "together") {
            if (!arity(1, 1, "together N")) break;
            const auto count = p.Number(n, args[0], kMaxTogether, "a count of writing steps (1-100)");
            if (!count) break;
            if (*count == 0) {
                p.Fail(n, "'together 0' joins nothing");
                break;
            }
            ScriptStep step;
            step.kind = ScriptStep::Kind::Write;
            step.line = n;
            if (cut) {
                step.cutAt = cut->first;
                step.cutPauseMs = cut->second;
                cut.reset();
            }
            steps.push_back(std::move(step));
            togetherLeft = *count;
            togetherLine = n;
        } else if (verb == "cut") {
            if (!arity(2, 2, "cut BYTES|half MS")) break;
            std::size_t bytes = 0;
            if (args[0] != "half") {
                const auto b = p.Number(n, args[0], FrameLayout::kMaxFrameBytes, "a byte count or 'half'");
                if (!b) break;
                if (*b == 0) {
                    p.Fail(n, "'cut 0': the first part needs at least one byte");
                    break;
                }
                bytes = static_cast<std::size_t>(*b);
            }
            const auto ms = p.Number(n, args[1], kMaxMs, "a time in milliseconds");
            if (!ms) break;
            cut = {bytes, *ms};
            cutLine = n;
        } else if (verb == "no-etx") {
            if (!arity(0, 0, "no-etx")) break;
            noEtx = true;
            noEtxLine = n;
        } else if (verb == "length") {
            if (!arity(1, 1, "length +N|-N")) break;
            const std::string& a = args[0];
            const bool sign = !a.empty() && (a[0] == '+' || a[0] == '-');
            const auto value = sign ? p.Number(n, a.substr(1), 0xFFFF, "a signed count") : std::nullopt;
            if (!sign) p.Fail(n, "'" + a + "' is not a signed count such as +1 or -1");
            if (!value) break;
            lengthOffset = a[0] == '-' ? -*value : *value;
            lengthLine = n;
        } else {
            p.Fail(n, "unknown step '" + verb +
                          "' (known: read-request, ack, final, frame, raw, wait, expect-confirmation, half-close, "
                          "close, reset, together, cut, length, no-etx)");
        }
        if (end == text.size()) break;
    }
    if (p.error.empty()) pendingModifierError(lineNumber);
    if (!p.error.empty()) {
        result.error = p.error;
        steps.clear();
        return result;
    }
    // A script without read-request answers the first request.
    if (!readsRequest) steps.insert(steps.begin(), Simple(ScriptStep::Kind::ReadRequest, 0));
    return result;
}

const BuiltinScenario* FindBuiltinScenario(std::string_view name) {
    for (const BuiltinScenario& s : BuiltinScenarios())
        if (name == s.name) return &s;
    return nullptr;
}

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
