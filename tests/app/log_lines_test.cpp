// The run> line's arguments read back by the report as the very arguments
// the run was given, whatever quotes, backslashes and blanks they hold.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/log_lines.h"
#include "protocol/notation.h"
#include "tools/report/log_lines.h"

namespace {

struct ArgsCase {
    const char* what;
    ParamList args;
    const char* logged; // the line's text after "args N:"
};

const ArgsCase kArgsCases[] = {
    {"plain", {"15", "0123456789"}, R"( "15" "0123456789")"},
    {"a quote then a backslash at the end", {"a\"b\\"}, R"( "a\"b\\")"},
    {"what that once looked like split in two", {"a", "b\\"}, R"( "a" "b\\")"},
    {"a lone quote and a lone backslash", {"\"", "\\"}, R"( "\"" "\\")"},
    {"an escape spelled out", {"\\\""}, R"( "\\\"")"},
    {"quotes around a blank", {"a\" \"b"}, R"( "a\"<SPC>\"b")"},
    {"empty, none and a question mark", {"", std::nullopt, "?"}, R"( "" ? "?")"},
    {"text spelling a token", {"<STX>"}, R"( "<LT>STX>")"},
};

TEST(RunLineArguments, ReadBackAsGivenByTheReport) {
    for (const ArgsCase& c : kArgsCases) {
        const std::string line = RunLine(42, "20261219101500000", c.args);
        const std::string head = "run> pid 42 started 20261219101500000 args " + std::to_string(c.args.size()) + ":";
        ASSERT_EQ(line.substr(0, head.size()), head) << c.what;
        EXPECT_EQ(line.substr(head.size()), c.logged) << c.what;

        const std::optional<RunText> run = ReadRunText(std::string_view(line).substr(5));
        ASSERT_TRUE(run) << c.what;
        EXPECT_EQ(run->Id(), "42@20261219101500000") << c.what;
        ASSERT_EQ(run->args.size(), c.args.size()) << c.what;
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            ASSERT_EQ(run->args[i].has_value(), c.args[i].has_value()) << c.what << " #" << i;
            if (c.args[i]) {
                EXPECT_EQ(ReadOneToOne(*run->args[i], false), c.args[i]) << c.what << " #" << i;
            }
        }
    }
}

// A line of an older program, its quotes unescaped, or one cut short is
// still the run's start; only its arguments are not taken as read.
TEST(RunLineArguments, AmbiguousOrCutArgumentsAreNotRead) {
    for (const char* text :
         {R"(pid 7 started 20261219101500000 args 1: "a"b\")", R"(pid 7 started 20261219101500000 args 2: "15")",
          R"(pid 7 started 20261219101500000 args 1: "a\b")", R"(pid 7 started 20261219101500000 args 1: "15)"}) {
        const std::optional<RunText> run = ReadRunText(text);
        ASSERT_TRUE(run) << text;
        EXPECT_EQ(run->Id(), "7@20261219101500000") << text;
        EXPECT_TRUE(run->args.empty()) << text;
    }
}

} // namespace
