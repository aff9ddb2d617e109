/*
 * Writes small settings files into a temporary directory and checks what TIniFile answers for them
 * through ReadString and ReadFloat. A test turns text into a file with Write, builds a reader on
 * the returned path and compares the answer with a value or with the default it passed in. Write
 * uses one file name per directory, so each call replaces the file before it and the reader has to
 * be built afterwards. The ReadFloat tests also set the locale first, because the accepted decimal
 * sign follows it.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include "support/scoped_lc_all.h"

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ulk-ini-XXXXXX").string();
        // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer, and
        // dir_ may take the name only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& content) {
        const fs::path path = dir_ / "Ulkprog.ini";
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // the path is returned. Binary mode keeps CR LF pairs and single bytes as the case spells
        // them.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    fs::path dir_;
};


TEST_F(IniFileTest, ReadStringCases) {
    struct Case {
        const char* name;
        std::string content;
        std::string expected; // the default is "dflt"
    };
    // An expected "" means the key was found with an empty value, while "dflt" means it was not
    // found. Only the first section of a matching name is searched: with "[Basic]", "Timeout=1",
    // "[basic]", "TerminalIP=x" the answer is "dflt", not "x".
    const Case cases[] = {
        {"plain", "[Basic]\nTerminalIP=10.0.0.1\n", "10.0.0.1"},
        {"names in another case", "[bASIC]\nterminalip=10.0.0.2\n", "10.0.0.2"},
        {"blanks around names and value", " \t[ Basic ]\t\n \tTerminalIP \t=  10.0.0.3 \t\n", "10.0.0.3"},
        {"CR LF line ends", "[Basic]\r\nTerminalIP=10.0.0.4\r\nTerminalPort=1\r\n", "10.0.0.4"},
        {"no line end at the end", "[Basic]\nTerminalIP=10.0.0.5", "10.0.0.5"},
        {"double quotes dropped, inner blanks kept", "[Basic]\nTerminalIP=\" a b \"\n", " a b "},
        {"single quotes dropped", "[Basic]\nTerminalIP='x'\n", "x"},
        {"one pair only", "[Basic]\nTerminalIP=\"\"x\"\"\n", "\"x\""},
        {"empty quotes give empty", "[Basic]\nTerminalIP=\"\"\n", ""},
        {"mismatched quotes kept", "[Basic]\nTerminalIP=\"x'\n", "\"x'"},
        {"lone quote kept", "[Basic]\nTerminalIP=\"\n", "\""},
        {"quote at one end only", "[Basic]\nTerminalIP=\"x\n", "\"x"},
        {"first key wins", "[Basic]\nTerminalIP=first\nTerminalIP=second\n", "first"},
        {"first section wins", "[Basic]\nTerminalIP=first\n[Basic]\nTerminalIP=second\n", "first"},
        {"key only in a later duplicate section", "[Basic]\nTimeout=1\n[basic]\nTerminalIP=x\n", "dflt"},
        {"comment line", "[Basic]\n;TerminalIP=x\n", "dflt"},
        {"indented comment", "[Basic]\n \t;TerminalIP=x\nTerminalIP=y\n", "y"},
        {"no inline comments", "[Basic]\nTerminalIP=a ; b\n", "a ; b"},
        {"equals sign in the value", "[Basic]\nTerminalIP=a=b\n", "a=b"},
        {"present but empty", "[Basic]\nTerminalIP=\n", ""},
        {"present, blanks only", "[Basic]\nTerminalIP= \t \n", ""},
        {"line without equals is no key", "[Basic]\nTerminalIP\n", "dflt"},
        {"missing key", "[Basic]\nTerminalPort=1\n", "dflt"},
        {"missing section", "[Other]\nTerminalIP=x\n", "dflt"},
        {"key of another section", "[Other]\nTerminalIP=x\n[Basic]\nTerminalPort=1\n", "dflt"},
        {"key before any section", "TerminalIP=x\n[Basic]\n", "dflt"},
        {"other section first", "[Other]\nTerminalIP=x\n[Basic]\nTerminalIP=y\n", "y"},
        {"bytes above 127 unchanged", "[Basic]\nTerminalIP=Dispe\xE8" "ersk\xFD\n", "Dispe\xE8" "ersk\xFD"},
        {"empty file", "", "dflt"},
    };
    for (const Case& c : cases) {
        const TIniFile ini(Write(c.content));
        EXPECT_EQ(ini.ReadString("Basic", "TerminalIP", "dflt"), c.expected) << c.name;
    }
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
    // The directory exists but this file was never written, so construction has to succeed without
    // a file and leave each read to its default.
    const TIniFile ini((dir_ / "absent.ini").string());
    EXPECT_EQ(ini.ReadString("Basic", "TerminalIP", "127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(ini.ReadFloat("Basic", "Timeout", 20), 20);
}

TEST_F(IniFileTest, ReadFloatUsesThePointUnderC) {
    ScopedLcAll locale("C.UTF-8");
    struct Case {
        const char* value;
        double expected;
    };
    // The whole value must be a number, or the default 20 comes back: "2,5" gives 20 here, not the
    // 2 before the comma. Quotes and outer blanks are gone before conversion, so "\"2.5\"" still
    // gives 2.5.
    const Case cases[] = {{"2.5", 2.5}, {"2,5", 20}, {"", 20}, {"abc", 20}, {"\"2.5\"", 2.5}, {" 1E2 ", 100}, {"-3", -3}};
    for (const Case& c : cases) {
        const TIniFile ini(Write(std::string("[Basic]\nTimeout=") + c.value + "\n"));
        EXPECT_EQ(ini.ReadFloat("Basic", "Timeout", 20), c.expected) << c.value;
    }
    EXPECT_EQ(TIniFile(Write("[Basic]\n")).ReadFloat("Basic", "Timeout", 20), 20);
}

TEST_F(IniFileTest, ReadFloatUsesTheCommaOfACommaLocale) {
    ScopedLcAll locale("cs_CZ.UTF-8");
    EXPECT_EQ(TIniFile(Write("[Basic]\nTimeout=2,5\n")).ReadFloat("Basic", "Timeout", 20), 2.5)
        << "is the cs_CZ.UTF-8 locale installed (scripts/install-deps)?";
    // The point is now the foreign sign, so the mirror of the case above falls back to 20 instead
    // of stopping at 2. A number without a decimal sign, such as 1E2, reads the same in both
    // locales.
    EXPECT_EQ(TIniFile(Write("[Basic]\nTimeout=2.5\n")).ReadFloat("Basic", "Timeout", 20), 20);
    EXPECT_EQ(TIniFile(Write("[Basic]\nTimeout=1E2\n")).ReadFloat("Basic", "Timeout", 20), 100);
}

} // namespace
