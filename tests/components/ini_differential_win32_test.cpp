// Our settings reader against the system's profile reader: a generated table
// of files, each read by TIniFile and by GetPrivateProfileStringA in this
// process, every answer compared.
#include "components/ini_file.h"
#include "shared/cp1250.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <windows.h>

#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kDefault = "<default>";

std::string SystemRead(const std::string& path, const std::string& section, const std::string& key) {
    std::vector<char> buffer(TIniFile::kMaxValueBytes + 1);
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), kDefault.c_str(), buffer.data(),
                                             static_cast<DWORD>(buffer.size()), path.c_str());
    return std::string(buffer.data(), n);
}

// The bodies, written with "\n" as line end; each is also written with CR LF
// and with CR alone, and as it stands, with a UTF-8 byte-order mark, and as
// UTF-16 little- and big-endian with their marks.
const std::vector<std::string> kBodies = {
    "[Basic]\nTerminalIP=10.0.0.1\nTerminalPort=2051\nTimeout=5\n",
    "[basic]\nterminalip = 10.0.0.2 \n",
    "  [ Basic ]  \n  TerminalIP  =  10.0.0.3  \n",
    "\t[Basic]\t\n\tTerminalIP\t=\t10.0.0.4\t\n",
    "[Basic\nTerminalIP=no bracket\n",
    "[Basic] trailing\nTerminalIP=after the bracket\n",
    "[Basic]]\nTerminalIP=two brackets\n",
    "[]\nTerminalIP=empty section\n[Basic]\nTerminalIP=real\n",
    "[Basic]\nTerminalIP\nTerminalIP=after a line without equals\n",
    "[Basic]\n=no name\nTerminalIP=x=y\n",
    "[Basic]\nTerminalIP=\n",
    "[Basic]\nTerminalIP=\"  quoted  \"\n",
    "[Basic]\nTerminalIP='single'\n",
    "[Basic]\nTerminalIP=\"mismatched'\n",
    "[Basic]\nTerminalIP=\"\n",
    "[Basic]\nTerminalIP=a ; not a comment\n",
    "[Basic]\n;TerminalIP=commented\nTerminalIP=uncommented\n",
    "[Basic]\n  ;TerminalIP=indented comment\n",
    "[Basic]\n#TerminalIP=hash\nTerminalIP=after hash\n",
    "[Basic]\nTerminalIP=first\nTerminalIP=second\n",
    "[Basic]\nTerminalIP=one\n[Other]\nk=v\n[Basic]\nTerminalIP=two\nTimeout=7\n",
    "TerminalIP=before any section\n[Basic]\nTimeout=1\n",
    "\n\n   \n[Basic]\n\n\nTerminalIP=after blanks\n\n",
    "[Basic]\nTerminalIP=\xE8\xE1st \x8A\x9E\n",
    "[Z\xE1kladn\xED]\nKl\xED\xE8=hodnota\n",
    "[Basic]\nTerminalIP=no line end at the end",
    "[Basic]\nTerminalIP=a\x01"
    "b\x7F"
    "c\n",
    "[Basic]\nTerminalIP=" + std::string(3000, 'L') + "\n",
    "[Basic]\n" + std::string(5000, 'x') + "\nTerminalIP=after a long line\n",
    "[Basic]\nTerminalIP=\xEF\xBB\xBFinner mark\n",
    "[Basic]\nTerminalIP=a\0b\n"s,
    "[Ba\0sic]\nTerminalIP=nul in section\n"s,
    "[Basic]\nTermi\0nalIP=nul in key\n"s,
    "[Basic]\r\r\nTerminalIP=doubled CR\r\r\n",
    "[Basic]\nTerminalIP=trailing CR\r",
    "[Basic]\nTerminalIP=\v\f\x1A"
    "control bytes around\v\f\x1A\n",
};

// Bodies with characters that Windows-1250 lacks, as UTF-16 only: what the
// 8-bit call makes of them (best fit or '?') in values, and in names.
const std::vector<std::u16string> kUtf16Bodies = {
    u"[Basic]\nTerminalIP=\u00E0\u00C5\u2010\u4E2D\u0416\u2002x\n",
    u"[Basic]\nTerminalIP=\U0001F600\n",
    u"[Basic]\nTerm\u00CCnalIP=best fit in a name\nTerminalIP=y\n",
    u"[Basic]\nTerminalIP\uFF1Dfull-width equals\nTerminalIP=y\n",
    u"[B\u00E0sic]\nTerminalIP=best fit in a section\n[Basic]\nTerminalIP=z\n",
    u"[Basic]\nTerminalIP=\u2002\uFF02full-width quotes\uFF02\u3000\n",
};

enum class Encoding { Bytes, Utf8Mark, Utf16Le, Utf16Be };

std::string Utf16File(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

std::u16string Utf16Of(const std::string& cp1250) {
    std::u16string text;
    for (const char c : cp1250) text += Cp1250ToUnicode(static_cast<unsigned char>(c));
    return text;
}

std::string Encoded(const std::string& cp1250, Encoding encoding) {
    switch (encoding) {
    case Encoding::Bytes: return cp1250;
    case Encoding::Utf8Mark: return "\xEF\xBB\xBF" + cp1250;
    case Encoding::Utf16Le: return Utf16File(Utf16Of(cp1250), false);
    case Encoding::Utf16Be: return Utf16File(Utf16Of(cp1250), true);
    }
    return cp1250;
}

std::string WithLineEnds(const std::string& body, const std::string& end) {
    std::string out;
    for (char c : body) {
        if (c == '\n')
            out += end;
        else
            out += c;
    }
    return out;
}

struct Query {
    std::string section;
    std::string key;
};

const std::vector<Query> kQueries = {
    {"Basic", "TerminalIP"}, {"BASIC", "terminalip"}, {"Basic", "TerminalPort"}, {"Basic", "Timeout"},
    {"Basic", "Missing"},    {"Other", "k"},          {"", "TerminalIP"},        {"Z\xE1kladn\xED", "Kl\xED\xE8"},
    {"Basic", "=no name"},   {"Ba", "TerminalIP"},    {"Basic", "Termi"},
};

class IniDifferential : public ::testing::Test {
protected:
    void SetUp() override { dir_ = scratch_.Path(); }
    ScratchDir scratch_{"ini-diff"};
    fs::path dir_;
};

// Files on which Wine's profile reader answers otherwise than ours, where
// what Windows itself answers has not been checked: their answers are
// printed, not compared, so that Wine's reading is not taken for Windows'.
// Wine reads "[Basic" without "]" and "[Basic]]" differently, lets a line
// without "=" hide the key after it, answers for the section "" from the
// lines before the first section and from "[]", and drops VT, FF and Ctrl+Z
// around a value as blanks.
const char* WineDiffersOn(const std::string& content) {
    if (content.find("control bytes around") != std::string::npos) return "control bytes around a value";
    if (content.find("[Basic\n") != std::string::npos || content.find("[Basic\r") != std::string::npos)
        return "a section line without ]";
    if (content.find("]]") != std::string::npos) return "a section line with ]]";
    if (content.find("TerminalIP\n") != std::string::npos || content.find("TerminalIP\r") != std::string::npos)
        return "a key line without =";
    if (content.find("[]") != std::string::npos) return "an empty section name";
    if (content.find("before any section") != std::string::npos) return "keys before the first section";
    return nullptr;
}

// The 8-bit call converts a UTF-16 file's texts by the ANSI code page, and
// the names asked for too: only under 1250 (the Czech entry of
// tests/CMakeLists.txt) are its answers for non-ASCII texts Windows-1250.
bool AnsiIsCp1250() { return GetACP() == 1250; }

bool IsAscii(const std::string& s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) > 127) return false;
    return true;
}

class Comparer {
public:
    explicit Comparer(const fs::path& dir) : dir_(dir) {}

    // Writes the file and compares every query's answer. A UTF-16 file
    // under another code page than 1250 is compared only where its text
    // and the query are ASCII.
    // `plain`: the text as Windows-1250 bytes, for WineDiffersOn.
    void Compare(const std::string& content, const std::string& plain, bool utf16, bool asciiText) {
        const std::string path = (dir_ / ("f" + std::to_string(file_++) + ".ini")).string();
        std::ofstream(path, std::ios::binary) << content;
        const TIniFile ours(path);
        const char* differs = WineDiffersOn(plain);
        for (const Query& q : kQueries) {
            const std::string answer = ours.ReadString(q.section, q.key, kDefault);
            const std::string system = SystemRead(path, q.section, q.key);
            const char* skip = differs;
            if (skip == nullptr && utf16 && !AnsiIsCp1250() && !(asciiText && IsAscii(q.section) && IsAscii(q.key)))
                skip = "UTF-16 read under another ANSI code page";
            if (skip != nullptr) {
                if (answer != system)
                    std::printf("not compared (%s): [%s] %s: ours %s, Wine's %s\n", skip, q.section.c_str(),
                                q.key.c_str(), ::testing::PrintToString(answer).c_str(),
                                ::testing::PrintToString(system).c_str());
                continue;
            }
            EXPECT_EQ(answer, system) << "[" << q.section << "] " << q.key << " in "
                                      << ::testing::PrintToString(content);
            ++compared_;
        }
    }
    int Compared() const { return compared_; }

private:
    fs::path dir_;
    int file_ = 0;
    int compared_ = 0;
};

// Every body as bytes and with a UTF-8 mark in each line end; as UTF-16 the
// ASCII ones, little-endian with CR LF and big-endian with CR alone.
TEST_F(IniDifferential, EveryAnswerIsTheSystemsAnswer) {
    Comparer comparer(dir_);
    for (const std::string& body : kBodies) {
        for (const char* end : {"\n", "\r\n", "\r"}) {
            const std::string text = WithLineEnds(body, end);
            comparer.Compare(Encoded(text, Encoding::Bytes), text, false, true);
            comparer.Compare(Encoded(text, Encoding::Utf8Mark), text, false, true);
        }
        if (!IsAscii(body)) continue;
        const std::string crLf = WithLineEnds(body, "\r\n");
        const std::string cr = WithLineEnds(body, "\r");
        comparer.Compare(Encoded(crLf, Encoding::Utf16Le), crLf, true, true);
        comparer.Compare(Encoded(cr, Encoding::Utf16Be), cr, true, true);
    }
    std::printf("%d answers compared under ANSI code page %u\n", comparer.Compared(), GetACP());
}

// UTF-16 files with texts beyond ASCII, both byte orders: compared under the
// ANSI code page 1250 only (the Czech entry of tests/CMakeLists.txt).
TEST_F(IniDifferential, Utf16TextsAreTheSystemsUnderCodePage1250) {
    if (!AnsiIsCp1250()) GTEST_SKIP() << "the 8-bit call gives code page " << GetACP() << " texts here";
    Comparer comparer(dir_);
    // With the Windows-1250 text for WineDiffersOn (none for the UTF-16-only bodies).
    std::vector<std::pair<std::u16string, std::string>> texts;
    for (const std::u16string& body : kUtf16Bodies) texts.emplace_back(body, "");
    for (const std::string& body : kBodies)
        if (!IsAscii(body)) texts.emplace_back(Utf16Of(body), body);
    for (const auto& [body, plain] : texts) {
        std::u16string crLf;
        for (const char16_t c : body) crLf += c == u'\n' ? std::u16string(u"\r\n") : std::u16string(1, c);
        comparer.Compare(Utf16File(body, false), plain, true, false);
        comparer.Compare(Utf16File(crLf, true), WithLineEnds(plain, "\r\n"), true, false);
    }
    std::printf("%d answers compared under ANSI code page %u\n", comparer.Compared(), GetACP());
}

} // namespace
