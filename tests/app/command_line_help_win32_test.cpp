// Without a console, the help's box names where the whole help is and the
// command that writes it to a file.
#include <gtest/gtest.h>

#include <string>

#include "app/command_line_help.h"

TEST(HelpBox, NamesReadmeAndTheRedirection) {
    const std::string box = HelpBoxText(ThisRun{});
    EXPECT_NE(box.find(" README.txt beside\nulkprog.exe"), std::string::npos) << box;
    EXPECT_NE(box.find("\n  ulkprog.exe --help > help.txt\n"), std::string::npos) << box;
}
