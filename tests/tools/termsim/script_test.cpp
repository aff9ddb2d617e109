// The script reader's table of verbs: each verb the reader knows is read,
// its arity is held, and the message for an unknown verb lists them all.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "tools/termsim/script.h"

namespace {

using Kind = ScriptStep::Kind;

struct VerbSample {
    std::string text;        // a script using the verb
    std::vector<Kind> kinds; // the steps it reads as, the implied read-request first
};

// One correct use of each verb. A verb added to the reader without a sample
// here fails VerbTable.EveryVerbReadsItsSample.
const std::map<std::string, VerbSample>& Samples() {
    static const std::map<std::string, VerbSample> samples = {
        {"read-request", {"read-request\n", {Kind::ReadRequest}}},
        {"ack", {"ack\n", {Kind::ReadRequest, Kind::Write}}},
        {"final", {"final 000 123456\n", {Kind::ReadRequest, Kind::Write}}},
        {"frame", {"frame <FS>R000\n", {Kind::ReadRequest, Kind::Write}}},
        {"raw", {"raw <STX>\n", {Kind::ReadRequest, Kind::Write}}},
        {"wait", {"wait 5\n", {Kind::ReadRequest, Kind::Wait}}},
        {"expect-confirmation", {"expect-confirmation 5\n", {Kind::ReadRequest, Kind::ExpectConfirmation}}},
        {"half-close", {"half-close\n", {Kind::ReadRequest, Kind::HalfClose}}},
        {"close", {"close\n", {Kind::ReadRequest, Kind::Close}}},
        {"reset", {"reset\n", {Kind::ReadRequest, Kind::Reset}}},
        {"together", {"together 2\nack\nack\n", {Kind::ReadRequest, Kind::Write}}},
        {"cut", {"cut half 5\nack\n", {Kind::ReadRequest, Kind::Write}}},
        {"length", {"length +1\nframe\n", {Kind::ReadRequest, Kind::Write}}},
        {"no-etx", {"no-etx\nframe\n", {Kind::ReadRequest, Kind::Write}}},
    };
    return samples;
}

std::vector<Kind> KindsOf(const Script& script) {
    std::vector<Kind> kinds;
    for (const ScriptStep& step : script.steps) kinds.push_back(step.kind);
    return kinds;
}

TEST(VerbTable, EveryVerbReadsItsSample) {
    const TermsimOptions options;
    const std::vector<std::string_view> verbs = ScriptVerbs();
    EXPECT_EQ(verbs.size(), Samples().size());
    for (const std::string_view verb : verbs) {
        SCOPED_TRACE(std::string(verb));
        const auto sample = Samples().find(std::string(verb));
        ASSERT_NE(sample, Samples().end()) << "no sample for this verb";
        const ScriptParse parse = ParseScript(sample->second.text, "s", options);
        EXPECT_EQ(parse.error, "");
        EXPECT_EQ(KindsOf(parse.script), sample->second.kinds);
    }
}

// Three words more than any verb takes: each verb's line is refused with its
// own usage.
TEST(VerbTable, EveryVerbRefusesTooManyArguments) {
    const TermsimOptions options;
    for (const std::string_view verb : ScriptVerbs()) {
        SCOPED_TRACE(std::string(verb));
        const auto sample = Samples().find(std::string(verb));
        ASSERT_NE(sample, Samples().end());
        // The verb's own line is the sample's first.
        const std::string& text = sample->second.text;
        const std::size_t endOfLine = text.find('\n');
        const std::string script = text.substr(0, endOfLine) + " x x x" + text.substr(endOfLine);
        const ScriptParse parse = ParseScript(script, "s", options);
        EXPECT_EQ(parse.error.rfind("s:1: usage: " + std::string(verb), 0), 0u) << parse.error;
        EXPECT_TRUE(parse.script.steps.empty());
    }
}

TEST(VerbTable, UnknownVerbNamesEveryVerb) {
    const ScriptParse parse = ParseScript("ack\nbogus 1\n", "s", TermsimOptions{});
    EXPECT_EQ(parse.error, "s:2: unknown step 'bogus' (known: read-request, ack, final, frame, raw, wait, "
                           "expect-confirmation, half-close, close, reset, together, cut, length, no-etx)");
    const std::size_t list = parse.error.find("(known: ");
    ASSERT_NE(list, std::string::npos);
    for (const std::string_view verb : ScriptVerbs()) {
        const std::string named = std::string(verb);
        const std::size_t at = parse.error.find(" " + named, list);
        ASSERT_NE(at, std::string::npos) << named;
        const char after = parse.error[at + 1 + named.size()];
        EXPECT_TRUE(after == ',' || after == ')') << named;
    }
    EXPECT_TRUE(parse.script.steps.empty());
}

} // namespace
