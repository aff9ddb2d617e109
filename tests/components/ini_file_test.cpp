/*
 * Feeds settings files to TIniFile and checks what ReadString and ReadFloat answer, including when
 * the caller's default must come back. The fixture's Write puts every content at the same path, so
 * each reader is made and questioned before the next Write. Outside Windows, paths that could
 * block or never end are read in a forked child, which sends its answers back through a pipe and
 * reports trouble by its exit status. The ReadFloat tests there set the locale before they read,
 * because the decimal sign depends on it.
 */
#include "components/ini_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/scratch_dir.h"
#ifndef _WIN32
#include "support/scoped_lc_all.h"
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// The address and thread sanitizers reserve terabytes of address space up
// front: under them no limit on it can be set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ULK_UNDER_A_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ULK_UNDER_A_SANITIZER
#endif
#endif

namespace {

// A UTF-16 file: its byte-order mark, then the units in the given order.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // U+010D becomes the bytes 0D 01 in little-endian order and 01 0D in big-endian. A character
    // beyond U+FFFF is already two units in the text, so it needs no case of its own.
    for (const char16_t unit : text) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

namespace fs = std::filesystem;
using namespace std::string_literals;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = scratch_.Path(); }

    std::string Write(const std::string& content) {
        const fs::path path = dir_ / "Ulkprog.ini";
        // Binary mode keeps CR, LF and NUL exactly as the case spells them; in text mode Windows
        // would write each LF as CR LF. Opening truncates what an earlier call left, and the
        // temporary stream closes at the end of the statement, so the file is complete before its
        // path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    ScratchDir scratch_{"ini"};
    fs::path dir_;
};

// All cases ask for the same section and key, so only the file's content varies. The default
// "dflt" tells a key that was not found from one that is present but empty, which must give "".
TEST_F(IniFileTest, ReadStringCases) {
    struct Case {
        const char* name;
        std::string content;
        std::string expected; // the default is "dflt"
    };
    // Exactly the longest value returned whole. In the quoted case the file holds two quotes
    // around one byte more than this: the quotes go first and the cut follows, which leaves just
    // the v's. Cutting first would lose the closing quote and keep the opening one.
    const std::string longValue(TIniFile::kMaxValueBytes, 'v');
    // Contents with a NUL need the s suffix, since a plain literal would end there when it becomes
    // a std::string. Literals are split after some hex escapes because a following "e" would be
    // taken as another hex digit. After a UTF-8 mark, C4 8D is U+010D and comes back as the single
    // Windows-1250 byte E8; the snowman and the invalid byte FF each come back as one "?". With
    // "ab, NUL, quote as the value, the NUL cuts off the closing quote, so the opening one has no
    // partner and stays.
    const Case cases[] = {
        {"plain", "[Basic]\nTerminalIP=10.0.0.1\n", "10.0.0.1"},
        {"names in another case", "[bASIC]\nterminalip=10.0.0.2\n", "10.0.0.2"},
        {"blanks around names and value", " \t[ Basic ]\t\n \tTerminalIP \t=  10.0.0.3 \t\n", "10.0.0.3"},
        {"CR LF line ends", "[Basic]\r\nTerminalIP=10.0.0.4\r\nTerminalPort=1\r\n", "10.0.0.4"},
        {"no line end at the end", "[Basic]\nTerminalIP=10.0.0.5", "10.0.0.5"},
        {"lone CR ends a line", "[Basic]\rTerminalIP=x\rTerminalPort=1", "x"},
        {"CR not before the LF ends the line too", "[Basic]\nTerminalIP=x\r\r\n", "x"},
        {"other control bytes are no blanks", "[Basic]\nTerminalIP=\vx\f\n", "\vx\f"},

        {"UTF-8 mark skipped", "\xEF\xBB\xBF[Basic]\r\nTerminalIP=10.0.0.6\r\n", "10.0.0.6"},
        {"after the mark the file is UTF-8",
         "\xEF\xBB\xBF[Basic]\nTerminalIP=Dispe\xC4\x8D"
         "er\xE2\x82\xAC\n",
         "Dispe\xE8"
         "er\x80"},
        {"after the mark, no Windows-1250 form", "\xEF\xBB\xBF[Basic]\nTerminalIP=\xE2\x98\x83\xFF\n", "??"},
        {"mark after a line is an ordinary byte", "\n\xEF\xBB\xBF[Basic]\nTerminalIP=x\n", "dflt"},
        {"mark before a key is part of its name", "[Basic]\n\xEF\xBB\xBFTerminalIP=x\n", "dflt"},
        {"no mark: bytes above 127 unchanged",
         "[Basic]\nTerminalIP=Dispe\xE8"
         "ersk\xFD\n",
         "Dispe\xE8"
         "ersk\xFD"},

        {"text after the bracket ignored", "[Basic] ; the terminal\nTerminalIP=x\n", "x"},
        {"name ends at the first bracket", "[Ba]sic]\nTerminalIP=x\n", "dflt"},
        {"section line without bracket", "[Basic\nTerminalIP=x\n", "x"},
        {"empty section name", "[]\nTerminalIP=x\n", "dflt"},
        {"first section wins", "[Basic]\nTerminalIP=first\n[Basic]\nTerminalIP=second\n", "first"},
        {"key only in a later duplicate section", "[Basic]\nTimeout=1\n[basic]\nTerminalIP=x\n", "dflt"},
        {"missing section", "[Other]\nTerminalIP=x\n", "dflt"},
        {"key of another section", "[Other]\nTerminalIP=x\n[Basic]\nTerminalPort=1\n", "dflt"},
        {"key before any section", "TerminalIP=x\n[Basic]\n", "dflt"},
        {"other section first", "[Other]\nTerminalIP=x\n[Basic]\nTerminalIP=y\n", "y"},

        {"first key wins", "[Basic]\nTerminalIP=first\nTerminalIP=second\n", "first"},
        {"line without equals is no key", "[Basic]\nTerminalIP\nTerminalIP=y\n", "y"},
        {"equals sign in the value", "[Basic]\nTerminalIP=a=b\n", "a=b"},
        {"blank name", "[Basic]\n = x\nTerminalIP=y\n", "y"},
        {"present but empty", "[Basic]\nTerminalIP=\n", ""},
        {"present, blanks only", "[Basic]\nTerminalIP= \t \n", ""},
        {"missing key", "[Basic]\nTerminalPort=1\n", "dflt"},
        {"comment line", "[Basic]\n;TerminalIP=x\n", "dflt"},
        {"indented comment", "[Basic]\n \t;TerminalIP=x\nTerminalIP=y\n", "y"},
        {"no inline comments", "[Basic]\nTerminalIP=a ; b\n", "a ; b"},

        {"double quotes dropped, inner blanks kept", "[Basic]\nTerminalIP=\" a b \"\n", " a b "},
        {"single quotes dropped", "[Basic]\nTerminalIP='x'\n", "x"},
        {"one pair only", "[Basic]\nTerminalIP=\"\"x\"\"\n", "\"x\""},
        {"empty quotes give empty", "[Basic]\nTerminalIP=\"\"\n", ""},
        {"mismatched quotes kept", "[Basic]\nTerminalIP=\"x'\n", "\"x'"},
        {"lone quote kept", "[Basic]\nTerminalIP=\"\n", "\""},
        {"quote at one end only", "[Basic]\nTerminalIP=\"x\n", "\"x"},

        {"NUL ends the value", "[Basic]\nTerminalIP=10.0.0.7\0junk\n"s, "10.0.0.7"},
        {"NUL ends the value before its quotes are judged", "[Basic]\nTerminalIP=\"ab\0\"\n"s, "\"ab"},
        {"NUL ends the key name", "[Basic]\nTerminalIP\0junk=y\n"s, "y"},
        {"NUL inside the key name", "[Basic]\nTermi\0nalIP=y\n"s, "dflt"},
        {"NUL ends the section name", "[Basic\0junk]\nTerminalIP=y\n"s, "y"},
        {"lines after a NUL are read", "[Other]\n\0\n[Basic]\nTerminalIP=y\n"s, "y"},

        {"longest value whole", "[Basic]\nTerminalIP=" + longValue + "\n", longValue},
        {"longer value cut", "[Basic]\nTerminalIP=" + longValue + "xyz\n", longValue},
        {"long quoted value cut after the quotes", "[Basic]\nTerminalIP=\"" + longValue + "x\"\n", longValue},
        {"long line before the key", "[Basic]\n;" + std::string(200000, 'c') + "\nTerminalIP=y\n", "y"},
        {"empty file", "", "dflt"},

        {"UTF-16 little-endian", Utf16(u"[Basic]\r\nTerminalIP=Dispe\u010Der\u20AC\r\n", false),
         "Dispe\xE8"
         "er\x80"},
        {"UTF-16 big-endian, lone CR", Utf16(u"[Basic]\rTerminalIP=10.0.0.8\r", true), "10.0.0.8"},
        // Windows' best fit: "a" for a-grave, "-" for a hyphen; '?' where there is none.
        {"UTF-16 without Windows-1250 forms", Utf16(u"[Basic]\nTerminalIP=\u00E0\u2010\u4E2D\u0416\n", false), "a-??"},
        {"UTF-16 beyond the plane, one ? per unit", Utf16(u"[Basic]\nTerminalIP=\U0001F600\n", false), "??"},
        {"UTF-16 best fit makes no name", Utf16(u"[Basic]\nTerm\u00CCnalIP=x\nTerminalIP=y\n", false), "y"},
        // Full-width quotes and an en space: best fit '"' and ' ', yet no quotes and no blanks.
        {"UTF-16 best-fit quotes and blanks stay", Utf16(u"[Basic]\nTerminalIP=\u2002\uFF02x\uFF02\n", false),
         " \"x\""},
        {"UTF-16 full-width equals is no equals", Utf16(u"[Basic]\nTerminalIP\uFF1Dx\nTerminalIP=y\n", false), "y"},
        {"UTF-16 odd last byte dropped", Utf16(u"[Basic]\nTerminalIP=z", false) + "\x41", "z"},
        {"UTF-16 mark of the wrong width is bytes", "\xFF[Basic]\nTerminalIP=x\n", "dflt"},
    };
    for (const Case& c : cases) {
        const TIniFile ini(Write(c.content));
        EXPECT_EQ(ini.ReadString("Basic", "TerminalIP", "dflt"), c.expected) << c.name;
    }
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
    // Nothing writes this name, so the constructor has to accept a missing file without throwing,
    // and both kinds of read fall back to their own default.
    const TIniFile ini((dir_ / "absent.ini").string());
    EXPECT_EQ(ini.ReadString("Basic", "TerminalIP", "127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(ini.ReadFloat("Basic", "Timeout", 20), 20);
}

#ifndef _WIN32
// Windows counterparts of these: ini_file_win32_test.cpp.
// What a reader in a child process returned, or how the child ended.
struct ChildRead {
    // Zero only after a normal exit with code 0. ReadInChild puts -1 here when no child could be
    // started, which does not count as a normal exit, and the reason is then in value.
    int status = 0;    // as from waitpid
    std::string value; // ReadString's result, then "|" and ReadFloat's
};

// Differs from the child's other exit codes (0, 2 and 3), so the caller can tell a failed setup
// from a failed read.
constexpr int kCannotDropPrivileges = 77;

// Reads `path` in a forked child that a hang cannot outlive. With `asNobody`,
// a root parent's child becomes uid/gid 65534 first, since root reads through
// file modes.
ChildRead ReadInChild(const std::string& path, bool asNobody) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {-1, "pipe failed"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        if (asNobody && geteuid() == 0) {
            // The order matters: once the uid is no longer root's, the process may not change its
            // groups or gid any more. Clearing the supplementary groups keeps root's group
            // memberships from granting access.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(kCannotDropPrivileges);
        }
#if !defined(ULK_UNDER_A_SANITIZER)
        // Reading an endless device must fail here, not exhaust the machine.
        const rlimit memory{512u << 20, 512u << 20};
        // The limit is 512 MiB of address space. An allocation beyond it throws std::bad_alloc,
        // which the catch below turns into exit code 3.
        setrlimit(RLIMIT_AS, &memory);
#endif
        // SIGALRM ends the child after five seconds by default, so a read that blocks, as opening
        // a FIFO without a writer can, shows up as a signal in the status.
        alarm(5);
        try {
            const TIniFile ini(path);
            const std::string text = ini.ReadString("Basic", "TerminalIP", "dflt") + "|" +
                                     std::to_string(ini.ReadFloat("Basic", "Timeout", 20));
            const bool written = write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            // _exit skips the exit handlers and stream buffers inherited from the parent, whose
            // pending output would otherwise appear twice. A short or failed write gives 2.
            _exit(written ? 0 : 2);
        } catch (...) {
            _exit(3); // never back into the test program's own flow
        }
    }
    // While the parent held its own copy of the write end, the read loop below would never see the
    // end of the stream, even after the child had gone.
    close(pipeFds[1]);
    ChildRead result;
    if (pid < 0) {
        close(pipeFds[0]);
        return {-1, "fork failed"};
    }
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.value.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    // Waiting comes after the pipe is drained, so a child could not be stuck writing to a full
    // pipe while the parent waits for it. It also reaps the child.
    waitpid(pid, &result.status, 0);
    return result;
}

// Names that are not a readable settings file of sensible size give the
// defaults at once: no hang, no abort, no unbounded memory.
TEST_F(IniFileTest, WhatIsNoSettingsFileGivesTheDefaultsPromptly) {
    const fs::path path = dir_ / "Ulkprog.ini";
    const std::string settings = "[Basic]\nTerminalIP=10.0.0.9\nTimeout=5\n";
    // std::to_string prints a double with six decimals, hence 5.000000 here and 20.000000 for the
    // default.
    const std::string found = "10.0.0.9|5.000000";
    const std::string defaults = "dflt|20.000000";
    // The padding follows the last line end, so it forms one long comment line and adds no key.
    // The answers therefore depend on the size alone: at the bound the settings are found, one
    // byte more gives the defaults.
    auto padded = [&](std::size_t size) {
        std::string content = settings;
        content.resize(size, ';');
        std::ofstream(path, std::ios::binary) << content;
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        bool asNobody;
        std::string expected;
    };
    // The links show that what counts is the target: a link to a device gives the defaults, a link
    // to a regular file is read. Mode 0200 leaves even the owner no read permission, so that row
    // also holds when the tests do not run as root.
    const Case cases[] = {
        {"a directory", [&] { fs::create_directory(path); }, false, defaults},
        {"a FIFO without a writer", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, false, defaults},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }, false, defaults},
        {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", path); }, false, defaults},
        {"a dangling link", [&] { fs::create_symlink(dir_ / "absent", path); }, false, defaults},
        {"a file without read permission",
         [&] {
             std::ofstream(path, std::ios::binary) << settings;
             ASSERT_EQ(chmod(path.c_str(), 0200), 0);
         },
         true, defaults},
        {"a file one byte over the bound", [&] { padded(TIniFile::kMaxSettingsFileBytes + 1); }, false, defaults},
        // The readable ones show that the rows above fail for their own reason.
        {"a file at the bound", [&] { padded(TIniFile::kMaxSettingsFileBytes); }, false, found},
        {"a link to a settings file",
         [&] {
             std::ofstream(dir_ / "real.ini", std::ios::binary) << settings;
             fs::create_symlink(dir_ / "real.ini", path);
         },
         false, found},
        {"a readable file read as another user", [&] { std::ofstream(path, std::ios::binary) << settings; }, true,
         found},
    };
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0); // the unprivileged child looks inside
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Each row needs a free path: mkfifo and create_symlink fail on an existing name, and a
        // stream would write through a link left by the row before. For a link, remove_all deletes
        // the link and not its target.
        fs::remove_all(path, ignored);
        c.make();
        const ChildRead child = ReadInChild(path.string(), c.asNobody);
        if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == kCannotDropPrivileges) {
            ADD_FAILURE() << "cannot drop root privileges to check this";
            continue;
        }
        // Checked apart from the value, so that a crash or time-out is reported as such. A child
        // ended by the alarm has status 14 on Linux.
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
            << "child status " << child.status << (WIFSIGNALED(child.status) ? " (killed by a signal)" : "");
        EXPECT_EQ(child.value, c.expected);
    }
}

TEST_F(IniFileTest, ReadFloatUsesThePointUnderC) {
    ScopedLcAll locale("C.UTF-8");
    struct Case {
        const char* value;
        double expected;
    };
    // The whole value must be a number: "2,5" gives the default 20, not the 2 before the comma.
    // Quotes and outer blanks do not count, so " 1E2 " is 100.
    const Case cases[] = {{"2.5", 2.5},     {"2,5", 20},    {"", 20},  {"abc", 20},
                          {"\"2.5\"", 2.5}, {" 1E2 ", 100}, {"-3", -3}};
    for (const Case& c : cases) {
        const TIniFile ini(Write(std::string("[Basic]\nTimeout=") + c.value + "\n"));
        EXPECT_EQ(ini.ReadFloat("Basic", "Timeout", 20), c.expected) << c.value;
    }
    EXPECT_EQ(TIniFile(Write("[Basic]\n")).ReadFloat("Basic", "Timeout", 20), 20);
}

TEST_F(IniFileTest, ReadFloatUsesTheCommaOfACommaLocale) {
    // Has to stand before the reads, since the decimal sign comes from the locale in force. The
    // answers for "2,5" and "2.5" swap compared with the C locale, while "1E2" has no decimal sign
    // and stays 100.
    ScopedLcAll locale("cs_CZ.UTF-8");
    EXPECT_EQ(TIniFile(Write("[Basic]\nTimeout=2,5\n")).ReadFloat("Basic", "Timeout", 20), 2.5)
        << "is the cs_CZ.UTF-8 locale installed (scripts/install-deps)?";
    EXPECT_EQ(TIniFile(Write("[Basic]\nTimeout=2.5\n")).ReadFloat("Basic", "Timeout", 20), 20);
    EXPECT_EQ(TIniFile(Write("[Basic]\nTimeout=1E2\n")).ReadFloat("Basic", "Timeout", 20), 100);
}

#endif

} // namespace
