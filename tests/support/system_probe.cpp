// A program that does one thing of the system layer and ends, for the tests
// that must see it from outside: what reaches its standard output, and the
// id it knows itself by.
//   system_probe console   PrepareUtf8Output, then a UTF-8 text with LF
//   system_probe info      the same text through ShowInfoText
//   system_probe ascii     a text of ASCII alone through ShowInfoText
//   system_probe pid       CurrentProcessId
#include <cstdio>
#include <string>
#include <string_view>

#include "system/console_output.h"
#include "system/info_output.h"
#include "system/process_id.h"

namespace {
// Two lines, the second with a letter beyond ASCII ("č").
constexpr std::string_view kText = "one\n\xC4\x8D two\n";
} // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "console") {
        PrepareUtf8Output();
        return std::fwrite(kText.data(), 1, kText.size(), stdout) == kText.size() && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (what == "info") return ShowInfoText(kText, "box") ? 0 : 1;
    if (what == "ascii") return ShowInfoText("one\ntwo\n", "box") ? 0 : 1;
    if (what == "pid") {
        PrepareUtf8Output(); // the line ends in LF on every system
        std::printf("%lu\n", CurrentProcessId());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return 2;
}
