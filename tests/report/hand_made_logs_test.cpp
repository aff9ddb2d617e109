// The report's rules on small logs written by hand: what each transaction's
// outcome is, how interleaved instances, fallback files, 12-hour times and
// cut lines are read, and what the exit status says.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/notation.h"
#include "tools/report/log_lines.h"
#include "tools/report/report_run.h"

namespace fs = std::filesystem;

namespace {

// Frame bytes with a correct length field and CRC.
std::string FrameBytes(const std::string& id, const std::string& data, const std::string& crc = "") {
    // The length and the checksum cover only the data between the header and the ETX. A given
    // `crc` replaces the computed one, which the frames without data use to carry a fixed value.
    return std::string{kSTX} + "B001" + id + "261218090507" + "0000" +
           HexField(static_cast<std::uint32_t>(data.size())) + (crc.empty() ? HexField(Crc16(data)) : crc) + data +
           kETX;
}

// The separator stands in front of its field, so fields are joined by plain concatenation, the
// first one included.
std::string Fs(const std::string& field) { return std::string{kFS} + field; }

// What the program logs after sending a request: the send text, header spaces literal.
std::string Request(const std::string& fields) {
    // Length and checksum are taken over the real bytes, while the line keeps the notation.
    // "<FS>B250<FS>T04" is 15 characters long but stands for 9 bytes.
    const std::string data = Dekonvert(fields);
    return "client> <STX>B001        2612180905070000" + HexField(static_cast<std::uint32_t>(data.size())) +
           HexField(Crc16(data)) + fields + "<ETX>";
}
// Amounts are in hundredths: B1500 is listed as 15.00 and B250 as 2.50. T00 is listed as a payment
// and T04 as a refund.
const std::string kPay1500 = Request("<FS>B1500<FS>T00<FS>S0123456789");
const std::string kRefund250 = Request("<FS>B250<FS>T04");
// Has no data, and unlike a request it names the terminal where the request has spaces. That makes
// it a confirmation of the answer and not a new transaction.
const std::string kConfirm = "client> <STX>B001TERM00012612180905070000"
                             "0000"
                             "A5A5<ETX>";

// Takes raw bytes and writes them in the log's notation, so a frame may also be passed in pieces.
std::string Received(const std::string& bytes) { return "server> " + Konvert(bytes); }
// Carries no result field, so it never settles a transaction: a request followed only by this one
// ends as no-final-answer.
const std::string kAck = Received(FrameBytes("TERM0001", "", "A5A5"));
// The code is listed as a number: R000 becomes 0, and R051 below becomes 51.
const std::string kApproved = Received(FrameBytes("TERM0001", Fs("R000") + Fs("F123456")));
const std::string kDeclined = Received(FrameBytes("TERM0001", Fs("R051")));

struct LogFileText {
    std::string name;
    std::vector<std::string> lines; // each written with CR LF
    bool lastLineCut = false;       // the last line without its CR LF
};

struct Case {
    const char* name;
    std::vector<LogFileText> files;
    // The parts are joined by single spaces, so an empty code leaves two in a row, as in "payment
    // 15.00  no-final-answer".
    std::vector<std::string> rows; // "kind amount code outcome", from the CSV
    // In the cases below it is 0 when each transaction is either declined or approved and
    // confirmed, and each line was understood. An open, ambiguous or unconfirmed transaction, or a
    // line not understood, makes it 1.
    int exitStatus;
    // Only the start of the message; the test adds the path of the case's first file and the line
    // end. A case with a bad line must therefore put that file first.
    std::string errors = ""; // expected standard error
};

// Found by the test framework, which then prints a failing case by its name instead of dumping its
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Rewinds first, because the report leaves the position at the end of what it wrote. It also
// closes the file, so each handle can be taken only once.
std::string Take(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Gives at least one part, and a separator at the end leaves an empty last one: "a\r\nb\r\n"
// becomes "a", "b" and "".
std::vector<std::string> Split(const std::string& s, const std::string& by) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t next; (next = s.find(by, at)) != std::string::npos; at = next + by.size())
        parts.push_back(s.substr(at, next - at));
    parts.push_back(s.substr(at));
    return parts;
}

class HandMadeLog : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // The process number keeps test programs running side by side apart. Within one program
        // the tests reuse the path in turn, so each must remove it when done.
        dir_ = fs::temp_directory_path() / ("ulk-report-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Result {
        int status;
        std::string out, err;
    };
    Result Run(ReportOptions options) {
        // The whole directory is the input, so the report itself has to find the files and put
        // them in order.
        options.inputs = {dir_.string()};
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = RunReport(options, out, err);
        return {status, Take(out), Take(err)};
    }
    void Write(const LogFileText& f) {
        // Binary, so that the CR LF written below reaches the file unchanged on any platform.
        std::ofstream file(dir_ / f.name, std::ios::binary);
        for (std::size_t k = 0; k < f.lines.size(); ++k) {
            file << f.lines[k];
            // Only the last line can lose its line end, and only when the case asks for it.
            if (!(f.lastLineCut && k + 1 == f.lines.size())) file << "\r\n";
        }
    }
    fs::path dir_;
};

} // namespace

TEST_P(HandMadeLog, ListsTheOutcomes) {
    const Case& c = GetParam();
    for (const LogFileText& f : c.files) Write(f);
    ReportOptions options;
    options.format = ReportFormat::Csv;
    const Result r = Run(options);

    std::vector<std::string> rows;
    const auto lines = Split(r.out, "\r\n");
    // The header with its CR LF already splits into two parts, so this holds even for a report
    // without transactions. Empty output would give one part and stop here.
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "date,time,kind,amount,vs,cashback,terminal,code,authorization,outcome");
    // Skips the header in front and the empty part behind the last CR LF.
    for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
        // A plain split at commas is enough as long as no cell contains one; the count of ten
        // catches a row that breaks this.
        const auto cells = Split(lines[k], ",");
        ASSERT_EQ(cells.size(), 10u) << lines[k];
        // Kind, amount, code and outcome; date, time and the remaining cells are not compared.
        rows.push_back(cells[2] + " " + cells[3] + " " + cells[7] + " " + cells[9]);
    }
    EXPECT_EQ(rows, c.rows) << r.out;
    EXPECT_EQ(r.status, c.exitStatus);
    const std::string expectedErrors =
        c.errors.empty() ? "" : c.errors + " in " + (dir_ / c.files.front().name).string() + "\n";
    EXPECT_EQ(r.err, expectedErrors);
}

// The name carries the day, 2026-12-18, while the lines in the file carry only the time.
const std::string kDay = "Komunikace20261218.log";

// A fallback file's name holds its time down to the millisecond: 20261218090508001 is
// 09:05:08.001, so its line falls between 9:05:07 and 9:05:09 of the daily file. The "-1" file has
// the same time and comes after the one without a suffix. In the split answer the first 20 bytes
// and the rest are separate log lines, which must be joined before the frame can be read. After
// the two interleaved requests, the payment at 9:07:00 is judged on its own again. Names become
// part of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, HandMadeLog,
    ::testing::Values(
        Case{"approvedAndConfirmed",
             {{kDay, {"9:05:07 " + kPay1500, "9:05:07 " + kAck, "9:05:08 " + kApproved, "9:05:08 " + kConfirm}}},
             {"payment 15.00 0 approved"},
             0},
        Case{"declined",
             {{kDay, {"9:05:07 " + kPay1500, "9:05:07 " + kAck, "9:05:08 " + kDeclined}}},
             {"payment 15.00 51 declined"},
             0},
        Case{"answerWithoutUsableCode",
             {{kDay, {"9:05:07 " + kPay1500, "9:05:08 " + Received(FrameBytes("TERM0001", Fs("Rxyz")))}}},
             {"payment 15.00 400 declined"},
             0},
        Case{"approvedButNotConfirmed",
             {{kDay, {"9:05:07 " + kPay1500, "9:05:08 " + kApproved, "9:06:00 " + kRefund250, "9:06:01 " + kDeclined}}},
             {"payment 15.00 0 approved-not-confirmed", "refund 2.50 51 declined"},
             1},
        Case{"finalAnswerSplitOverTwoReads",
             {{kDay,
               {"9:05:07 " + kPay1500,
                "9:05:08 " + Received(FrameBytes("TERM0001", Fs("R000") + Fs("F99")).substr(0, 20)),
                "9:05:08 " + Received(FrameBytes("TERM0001", Fs("R000") + Fs("F99")).substr(20)),
                "9:05:08 " + kConfirm}}},
             {"payment 15.00 0 approved"},
             0},
        Case{"nothingFinalBeforeTheNextRequestOrTheEnd",
             {{kDay, {"9:05:07 " + kPay1500, "9:05:07 " + kAck, "9:05:30 " + kRefund250}}},
             {"payment 15.00  no-final-answer", "refund 2.50  no-final-answer"},
             1},
        // Two instances at once: the answer after the second request may be either one's.
        Case{"interleavedInstancesAreAmbiguous",
             {{kDay,
               {"9:05:07 " + kPay1500, "9:05:07 " + kRefund250, "9:05:07 " + kAck, "9:05:08 " + kApproved,
                "9:05:08 " + kConfirm, "9:07:00 " + kPay1500, "9:07:01 " + kDeclined}}},
             {"payment 15.00  ambiguous", "refund 2.50  ambiguous", "payment 15.00 51 declined"},
             1},
        // The daily file could not be written for a moment: the answer went to
        // fallback files, which are read where their time falls.
        Case{"fallbackFilesAreReadInPlace",
             {{kDay,
               {"9:05:07 " + kPay1500, "garbled", "9:05:09 " + kConfirm, "9:06:00 " + kRefund250,
                "9:06:01 " + kDeclined}},
              {"Komunikace20261218090508001.log", {kAck}},
              {"Komunikace20261218090508001-1.log", {kApproved}}},
             {"payment 15.00 0 approved", "refund 2.50 51 declined"},
             1,
             "1 line not understood"},
        Case{"onlyFallbackFiles",
             {{"Komunikace20261218090507000.log", {kPay1500}}, {"Komunikace20261218090508000.log", {kDeclined}}},
             {"payment 15.00 51 declined"},
             0},
        // A 12-hour clock: the fallback at 21:05:08 lies between 9:05:07 PM and 9:05:09 PM.
        Case{"twelveHourTimes",
             {{kDay, {"9:05:07 PM " + kPay1500, "9:05:09 PM " + kConfirm, "9:05:10 PM " + kRefund250}},
              {"Komunikace20261218210508000.log", {kApproved}}},
             {"payment 15.00 0 approved", "refund 2.50  no-final-answer"},
             1},
        // The last line was cut while being written (its "<ETX>" is missing): counted, and
        // the request it holds is still listed.
        Case{"truncatedLastLine",
             {{kDay,
               {"9:05:07 " + kPay1500, "9:05:08 " + kApproved, "9:05:08 " + kConfirm,
                "9:06:00 " + kRefund250.substr(0, kRefund250.size() - 5)},
               true}},
             {"payment 15.00 0 approved", "refund 2.50  no-final-answer"},
             1,
             "1 line not understood"},
        // A request that was refused or never got a connection left no line.
        Case{"requestThatWasNotSentIsNotListed",
             {{kDay, {"9:05:07 " + kPay1500, "9:05:08 " + kDeclined, "9:05:09 server> " + Konvert("\xFF\xFF")}}},
             {"payment 15.00 51 declined"},
             0},
        Case{"linesNotUnderstood",
             {{kDay,
               {"9:05:07 " + kPay1500, "no direction here", "9:05:08 server> raw space is not notation",
                "9:05:08 " + kDeclined, std::string(kMaxLogLineBytes + 10, 'x')}}},
             {"payment 15.00 51 declined"},
             1,
             "3 lines not understood"}),
    [](const auto& info) { return std::string(info.param.name); });

// An input that cannot be read has an exit status of its own, checked here along with the exact
// shape of the message.
TEST(ReportRun, UnreadableInputIsNamedInOneLine) {
    ReportOptions options;
    options.inputs = {"/nonexistent/Komunikace20261218.log"};
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(RunReport(options, out, err), kExitBadInput);
    // The reason is the system's own text, in its words.
    const std::string message = Take(err);
    // Only the part up to the reason is fixed, as the system's wording differs between platforms.
    const std::string named = "ulkprog-report: cannot read /nonexistent/Komunikace20261218.log: ";
    ASSERT_EQ(message.rfind(named, 0), 0u) << message;
    // The extra 1 is the line end, so at least one character of the reason must be there.
    EXPECT_GT(message.size(), named.size() + 1) << "a reason follows";
    // The first line end being the last character proves that there is exactly one line.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line";
    // Nothing may reach the standard output, not even the header of a report.
    EXPECT_EQ(Take(out), "");
}
