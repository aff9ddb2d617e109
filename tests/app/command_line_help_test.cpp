// The help's "This run:" paragraph and the short text a message box shows
// in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "app/command_line_help.h"

namespace {

ThisRun Unreadable() {
    ThisRun run;
    run.settingsFile = "/opt/kasa/Ulkprog.ini";
    run.settingsUnreadable = "Permission denied";
    run.logDirectory = "/home/kasa";
    run.perUserFolder = "/home/kasa/.local/state/ulkprog/";
    return run;
}

TEST(ThisRunParagraph, SaysWhetherTheSettingsFileIsRead) {
    ThisRun run = Unreadable();
    const std::string unreadable = "  settings file: /opt/kasa/Ulkprog.ini (cannot be read: Permission denied, the "
                                   "defaults apply)\n  log directory: /home/kasa\n";
    EXPECT_NE(HelpText(SettingsPlaces{}, run).find("\n\nThis run:\n" + unreadable), std::string::npos);
    EXPECT_NE(HelpBoxText(run).find("\nThis run:\n" + unreadable), std::string::npos);

    run.settingsUnreadable.clear();
    EXPECT_NE(HelpText(SettingsPlaces{}, run).find("  settings file: /opt/kasa/Ulkprog.ini\n"), std::string::npos);
    run.settingsFile.clear();
    EXPECT_NE(HelpText(SettingsPlaces{}, run).find("  settings file: none, the defaults apply\n"), std::string::npos);
}

// The box's text fits a small screen: a few lines, none wider than a
// console's, where the whole help is some eighty.
TEST(HelpBox, IsAFewLinesWhereTheHelpIsMany) {
    const ThisRun run = Unreadable();
    const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    const std::string box = HelpBoxText(run);
    EXPECT_LE(lines(box), 16) << box;
    EXPECT_GT(lines(HelpText(SettingsPlaces{}, run)), 60);
    std::istringstream in(box);
    for (std::string line; std::getline(in, line);) {
        if (line.find("/opt/kasa") == std::string::npos) {
            EXPECT_LE(line.size(), 76u) << line;
        }
    }
    EXPECT_EQ(box.substr(0, VersionText().size()), VersionText());
}

} // namespace
