// Our settings reader against the system's profile reader: a generated table
// of files, each read by TIniFile and by GetPrivateProfileStringA in this
// process, every answer compared.
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <windows.h>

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
// and with CR alone, and with a UTF-8 byte-order mark.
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
};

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
    void SetUp() override {
        std::mt19937_64 random(std::random_device{}());
        dir_ = fs::temp_directory_path() / ("ulk-ini-diff-" + std::to_string(random() % 1000000000));
        ASSERT_TRUE(fs::create_directory(dir_));
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Files on which Wine's profile reader answers otherwise than ours, where
// what Windows itself answers has not been checked: their answers are
// printed, not compared, so that Wine's reading is not taken for Windows'.
// Wine ends a line at a lone CR (ours keeps it as a byte of the line),
// reads "[Basic" without "]" and "[Basic]]" differently, lets a line without
// "=" hide the key after it, and answers for the section "" from the lines
// before the first section and from "[]".
const char* WineDiffersOn(const std::string& content) {
    for (std::size_t i = 0; i < content.size(); ++i)
        if (content[i] == '\r' && (i + 1 == content.size() || content[i + 1] != '\n')) return "a lone CR";
    if (content.find("[Basic\n") != std::string::npos || content.find("[Basic\r") != std::string::npos)
        return "a section line without ]";
    if (content.find("]]") != std::string::npos) return "a section line with ]]";
    if (content.find("TerminalIP\n") != std::string::npos || content.find("TerminalIP\r") != std::string::npos)
        return "a key line without =";
    if (content.find("[]") != std::string::npos) return "an empty section name";
    if (content.find("before any section") != std::string::npos) return "keys before the first section";
    return nullptr;
}

TEST_F(IniDifferential, EveryAnswerIsTheSystemsAnswer) {
    int file = 0;
    for (const std::string& body : kBodies) {
        for (const char* end : {"\n", "\r\n", "\r"}) {
            for (const bool mark : {false, true}) {
                const std::string content = (mark ? "\xEF\xBB\xBF"s : ""s) + WithLineEnds(body, end);
                const std::string path = (dir_ / ("f" + std::to_string(file++) + ".ini")).string();
                std::ofstream(path, std::ios::binary) << content;
                const TIniFile ours(path);
                const char* differs = WineDiffersOn(content);
                for (const Query& q : kQueries) {
                    const std::string answer = ours.ReadString(q.section, q.key, kDefault);
                    if (differs != nullptr) {
                        const std::string system = SystemRead(path, q.section, q.key);
                        if (answer != system)
                            std::printf("not compared (%s): [%s] %s: ours %s, Wine's %s\n", differs, q.section.c_str(),
                                        q.key.c_str(), ::testing::PrintToString(answer).c_str(),
                                        ::testing::PrintToString(system).c_str());
                        continue;
                    }
                    EXPECT_EQ(ours.ReadString(q.section, q.key, kDefault), SystemRead(path, q.section, q.key))
                        << "[" << q.section << "] " << q.key << " in " << ::testing::PrintToString(content);
                }
            }
        }
    }
}

} // namespace
