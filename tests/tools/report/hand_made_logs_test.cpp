// The report's rules on small logs written by hand: what each transaction's
// outcome is, how interleaved instances, runs, fallback files, 12-hour times,
// cut lines and lines that cannot be read back for certain are read, how the
// terminal's verdict is held against what the dispatcher was told, and what
// the exit status says.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/notation.h"
#include "support/csv_cells.h"
#include "support/scratch_dir.h"
#include "tools/report/log_lines.h"
#include "tools/report/report_run.h"

namespace fs = std::filesystem;

namespace {

// Frame bytes with a correct length field (or one overstated by `extra`) and CRC.
std::string FrameBytes(const std::string& id, const std::string& data, const std::string& crc = "", int extra = 0) {
    return std::string{kSTX} + "B001" + id + "261218090507" + "0000" +
           HexField(static_cast<std::uint32_t>(data.size() + extra)) + (crc.empty() ? HexField(Crc16(data)) : crc) +
           data + kETX;
}

std::string Fs(const std::string& field) { return std::string{kFS} + field; }

// What the program logs after sending a request: the send text, header spaces literal.
std::string Request(const std::string& fields) {
    const std::string data = Dekonvert(fields);
    return "client> <STX>B001        2612180905070000" + HexField(static_cast<std::uint32_t>(data.size())) +
           HexField(Crc16(data)) + fields + "<ETX>";
}
const std::string kPay1500 = Request("<FS>B1500<FS>T00<FS>S0123456789");
const std::string kPay99900 = Request("<FS>B99900<FS>T00");
const std::string kRun = "run> pid 4242 args 2: \"15\" \"0123456789\"";
const std::string kMarkedRun = "run> pid 4242 started 20261218090507000 args 2: \"15\" \"0123456789\"";
const std::string kMarkedRun2 = "run> pid 4250 started 20261218090508000 args 1: \"15\"";
const std::string kToldSuccess = "result> success (1, 0) exit 0, delivered: datagram taken";
const std::string kToldFailure = "result> failure (0, 1) exit 1, delivered: datagram taken";
const std::string kToldUnknown = "result> failure (0, 1) exit 2, delivered: datagram taken";
const std::string kRefund250 = Request("<FS>B250<FS>T04");
const std::string kReverse1500 = Request("<FS>B1500<FS>F123456<FS>T10");
const std::string kConfirm = "client> <STX>B001TERM00012612180905070000"
                             "0000"
                             "A5A5<ETX>";

std::string Received(const std::string& bytes) { return "server> " + Konvert(bytes); }
const std::string kAck = Received(FrameBytes("TERM0001", "", "A5A5"));
const std::string kApproved = Received(FrameBytes("TERM0001", Fs("R000") + Fs("F123456")));
const std::string kDeclined = Received(FrameBytes("TERM0001", Fs("R051")));
// A reversal's approval names a code of its own.
const std::string kReversalApproved = Received(FrameBytes("TERM0001", Fs("R000") + Fs("F900001")));

// A writer that names its run on every line: "[PID@MOMENT] " and, on the
// lines about the terminal, "[PID@MOMENT 127.0.0.1:PORT] ".
std::string Id(int pid) { return std::to_string(pid) + "@20261218090500" + std::to_string(100 + pid); }
std::string RunOf(int pid) {
    return "[" + Id(pid) + "] run> pid " + std::to_string(pid) + " started " + Id(pid).substr(Id(pid).find('@') + 1) +
           " args 1: \"15\"";
}
std::string WindowOf(int pid) {
    return "[" + Id(pid) + "] run> pid " + std::to_string(pid) + " started " + Id(pid).substr(Id(pid).find('@') + 1) +
           " window";
}
std::string On(int pid, int port, const std::string& line) {
    return "[" + Id(pid) + " 127.0.0.1:" + std::to_string(port) + "] " + line;
}
std::string Of(int pid, const std::string& line) { return "[" + Id(pid) + "] " + line; }
const std::string kRefused = "result> failure (0, 1) exit 1, not delivered: no dispatcher; reason: terminal busy";

struct LogFileText {
    std::string name;
    std::vector<std::string> lines; // each written with CR LF
    bool lastLineCut = false;       // the last line without its CR LF
};

struct Case {
    const char* name;
    std::vector<LogFileText> files;
    // "kind amount code outcome", from the CSV; an outcome that says why it is
    // in doubt is followed by ": " and the reason
    std::vector<std::string> rows;
    int exitStatus;
    std::string errors = ""; // expected standard error
    double timeout = 20;     // the runs' Timeout
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Take(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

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
    struct Result {
        int status;
        std::string out, err;
    };
    Result Run(ReportOptions options) {
        options.inputs = {dir_.Path().string()};
        options.userFolder = false; // whatever this machine's user has there is not the test's
        std::FILE* out = dir_.NewStream();
        std::FILE* err = dir_.NewStream();
        const int status = RunReport(options, out, err);
        return {status, Take(out), Take(err)};
    }
    void Write(const LogFileText& f) {
        std::ofstream file(dir_ / f.name, std::ios::binary);
        for (std::size_t k = 0; k < f.lines.size(); ++k) {
            file << f.lines[k];
            if (!(f.lastLineCut && k + 1 == f.lines.size())) file << "\r\n";
        }
    }
    ScratchDir dir_{"report"};
};

} // namespace

TEST_P(HandMadeLog, ListsTheOutcomes) {
    const Case& c = GetParam();
    for (const LogFileText& f : c.files) Write(f);
    ReportOptions options;
    options.format = ReportFormat::Csv;
    options.timeout = c.timeout;
    const Result r = Run(options);

    std::vector<std::string> rows;
    const auto lines = Split(r.out, "\r\n");
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "date,time,kind,amount,vs,cashback,terminal,code,authorization,outcome,doubt,undo,linked,note,"
                        "told,no_undo");
    for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
        const auto cells = CsvCells(lines[k]);
        ASSERT_EQ(cells.size(), 16u) << lines[k];
        const bool saysWhy = cells[9] == "not-read-back" || cells[9] == "not-as-told" ||
                             (cells[9] == "ambiguous" && cells[10] != "ambiguous");
        rows.push_back(cells[2] + " " + cells[3] + " " + cells[7] + " " + cells[9] + (saysWhy ? ": " + cells[10] : "") +
                       (cells[13].empty() ? "" : " (" + cells[13] + ")"));
    }
    EXPECT_EQ(rows, c.rows) << r.out;
    EXPECT_EQ(r.status, c.exitStatus);
    const std::string expectedErrors =
        c.errors.empty() ? "" : c.errors + " in " + (dir_ / c.files.front().name).string() + "\n";
    EXPECT_EQ(r.err, expectedErrors);
}

const std::string kDay = "Komunikace20261218.log";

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
             {"payment 15.00  not-read-back: answer without a code"},
             1},
        // A frame without a response code field is no verdict, as for the program.
        Case{"frameWithoutCodeFieldIsNoVerdict",
             {{kDay, {"9:05:07 " + kPay1500, "9:05:08 " + Received(FrameBytes("TERM0001", Fs("F123456")))}}},
             {"payment 15.00  no-final-answer"},
             1},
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
             {{kDay, {"9:05:07 " + kPay1500, "9:05:09 " + kConfirm, "9:06:00 " + kRefund250, "9:06:01 " + kDeclined}},
              {"Komunikace20261218090508001.log", {kAck}},
              {"Komunikace20261218090508001-1.log", {kApproved}}},
             {"payment 15.00 0 approved", "refund 2.50 51 declined"},
             0},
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
             {"payment 15.00 0 approved", "refund 2.50  not-read-back: cut line"},
             1,
             "1 line not understood"},
        // A request that was refused or never got a connection left no line.
        Case{"requestThatWasNotSentIsNotListed",
             {{kDay, {"9:05:07 " + kPay1500, "9:05:08 " + kDeclined, "9:05:09 server> " + Konvert("\xFF\xFF")}}},
             {"payment 15.00 51 declined"},
             0},
        // What cannot be read may have been the answer: the payment is in doubt.
        Case{"linesNotUnderstood",
             {{kDay,
               {"9:05:07 " + kPay1500, "no direction here", "9:05:08 server> raw space is not notation",
                "9:05:08 " + kDeclined, std::string(kMaxLogLineBytes + 10, 'x'), "9:07:00 " + kRefund250,
                "9:07:01 " + kDeclined}}},
             {"payment 15.00 51 not-read-back: line not understood", "refund 2.50 51 declined"},
             1,
             "3 lines not understood"},
        // A line that names its run is of the log's notation, whether or not
        // a run> line came before it: a byte that notation always writes as
        // a token, raw in its request (here NUL, then 0xFF), makes it no
        // request, though the send notation would read one. The request open
        // before it is in doubt; with none open, the line is counted.
        Case{"rawBytesInALineThatNamesItsRun",
             {{kDay,
               {"9:05:07 [1@20261218090507000 127.0.0.1:2050] " + kPay1500,
                "9:05:07 [1@20261218090507000 127.0.0.1:2050] " + kAck,
                "9:05:08 [1@20261218090507000 127.0.0.1:2050] " + kPay99900.substr(0, 20) + std::string(1, '\0') +
                    kPay99900.substr(20),
                "9:05:08 [1@20261218090507000 127.0.0.1:2050] " + kApproved,
                "9:05:08 [1@20261218090507000 127.0.0.1:2050] " + kConfirm,
                "9:05:09 [2@20261218090509000 127.0.0.1:2050] " + kPay99900.substr(0, 20) + "\xFF" +
                    kPay99900.substr(20)}}},
             {"payment 15.00 0 not-read-back: line not understood"},
             1,
             "2 lines not understood"},
        // An earlier writer appended the next run's line to a cut one: the
        // 999.00 payment is still listed, and the cut one is in doubt.
        Case{"cutLineWithTheNextOneAppended",
             {{kDay,
               {"14:18:10 " + kPay1500, "14:18:10 " + kAck,
                "14:18:15 " + kApproved.substr(0, 40) + "14:19:17 " + kPay99900, "14:19:17 " + kAck,
                "14:19:18 " + kApproved, "14:19:18 " + kConfirm}}},
             {"payment 15.00  not-read-back: cut line", "payment 999.00 0 approved"},
             1,
             "1 line not understood"},
        // So in a window session, the appended line tagged with its run and
        // another terminal connection: the cut decline leaves its request in
        // doubt, and the next request keeps its own answer, whether the cut
        // fell in the text or before the kind.
        Case{"windowLineCutInItsTextWithTheNextOneAppended",
             {{kDay,
               {"9:00:00 " + WindowOf(3), "9:05:00 " + On(3, 2050, kPay1500), "9:05:00 " + On(3, 2050, kAck),
                "9:05:01 " + On(3, 2050, kDeclined).substr(0, 70) + "9:05:10 " + On(3, 2051, kPay99900),
                "9:05:10 " + On(3, 2051, kAck), "9:05:11 " + On(3, 2051, kApproved),
                "9:05:11 " + On(3, 2051, kConfirm)}}},
             {"payment 15.00  not-read-back: cut line", "payment 999.00 0 approved"},
             1,
             "1 line not understood"},
        Case{
            "windowLineCutBeforeItsKindWithTheNextOneAppended",
            {{kDay,
              {"9:00:00 " + WindowOf(3), "9:05:00 " + On(3, 2050, kPay1500), "9:05:00 " + On(3, 2050, kAck),
               "9:05:01 " + On(3, 2050, "server") + "9:05:10 " + On(3, 2051, kPay99900), "9:05:10 " + On(3, 2051, kAck),
               "9:05:11 " + On(3, 2051, kApproved), "9:05:11 " + On(3, 2051, kConfirm)}}},
            {"payment 15.00  not-read-back: cut line", "payment 999.00 0 approved"},
            1,
            "1 line not understood"},
        // The writer now ends a cut line with LF alone and starts the next afresh.
        Case{"cutLineMarkedByItsBareLf",
             {{kDay,
               {"14:18:10 " + kPay1500, "14:18:10 " + kAck,
                "14:18:15 " + kApproved.substr(0, 40) + "\n14:19:17 " + kPay99900, "14:19:17 " + kAck,
                "14:19:18 " + kApproved, "14:19:18 " + kConfirm}}},
             {"payment 15.00  not-read-back: cut line", "payment 999.00 0 approved"},
             1,
             "1 line not understood"},
        // The cut line's whole text went to a fallback file: that one counts.
        Case{"cutLineWithItsWholeTextInAFallback",
             {{kDay,
               {"9:05:07 " + kPay1500.substr(0, 60) + "\n9:05:08 " + kAck, "9:05:08 " + kApproved,
                "9:05:08 " + kConfirm}},
              {"Komunikace20261218090507123.log", {kPay1500}}},
             {"payment 15.00 0 approved"},
             0},
        // A request cut before its type field is still a transaction, of a kind not known.
        Case{"requestCutBeforeItsType",
             {{kDay,
               {"9:05:07 " + kPay1500.substr(0, 30) + "\n9:05:07 " + kAck, "9:05:08 " + kApproved,
                "9:05:08 " + kConfirm}}},
             {"unknown  0 not-read-back: cut line"},
             1,
             "1 line not understood"},
        // The first payment timed out; the cashier's retry a minute and a half
        // later was approved: the first run had ended long before. The
        // approval may be the first one's late answer, which charges the same.
        Case{"timedOutPaymentAndItsRetry",
             {{kDay,
               {"9:05:07 " + kPay1500, "9:05:07 " + kAck, "9:06:30 " + kPay1500, "9:06:30 " + kAck,
                "9:06:31 " + kApproved, "9:06:31 " + kConfirm}}},
             {"payment 15.00  no-final-answer",
              "payment 15.00 0 approved (may also answer the request at 9:05:07, in doubt)"},
             1},
        // After an unanswered 20.50, a 35.00 gets only a final answer: it may
        // be the 20.50's, and the two move different money.
        Case{"leftoverAfterAnUnansweredRunOfAnotherAmount",
             {{kDay,
               {"12:03:40 " + kMarkedRun, "12:03:40 " + Request("<FS>B2050<FS>T00"), "12:03:40 " + kAck,
                "12:04:00 " + kToldUnknown, "12:04:31 " + kMarkedRun2, "12:04:31 " + Request("<FS>B3500<FS>T00"),
                "12:04:32 " + Received(FrameBytes("TERM0001", Fs("R000") + Fs("FOLD001"))), "12:04:32 " + kConfirm,
                "12:04:32 " + kToldSuccess}}},
             {"payment 20.50  no-final-answer", "payment 35.00 0 ambiguous: may answer the request at 12:03:40"},
             1},
        // A declined run between them: the terminal answered the one before.
        Case{"noLeftoverRuleAfterAnAnsweredRun",
             {{kDay,
               {"12:03:40 " + kMarkedRun, "12:03:40 " + Request("<FS>B2050<FS>T00"), "12:03:40 " + kDeclined,
                "12:03:41 " + kToldFailure, "12:04:31 " + kMarkedRun2, "12:04:31 " + Request("<FS>B3500<FS>T00"),
                "12:04:32 " + kApproved, "12:04:32 " + kConfirm, "12:04:32 " + kToldSuccess}}},
             {"payment 20.50 51 declined", "payment 35.00 0 approved"},
             0},
        // With a Timeout of 60 s a run lasts up to 100 s: the answer may be either's.
        Case{"retryWithinTheLongestRun",
             {{kDay,
               {"9:05:07 " + kPay1500, "9:05:07 " + kAck, "9:06:30 " + kPay1500, "9:06:30 " + kAck,
                "9:06:31 " + kApproved, "9:06:31 " + kConfirm}}},
             {"payment 15.00  ambiguous", "payment 15.00  ambiguous"},
             1,
             "",
             60},
        // An older log wrote "<FS>R051" sent as plain characters exactly like
        // the byte: the one reading the length field and CRC agree with counts.
        Case{"olderLogAnswerHoldingTokenTextAsCharacters",
             {{kDay,
               {"9:05:07 " + kPay1500, "9:05:08 " + Received(FrameBytes("TERM0001", Fs("F<FS>R051") + Fs("R000"))),
                "9:05:08 " + kConfirm}}},
             {"payment 15.00 0 approved"},
             0},
        // The token text before the real field, with a length field one or
        // two short: no reading agrees, so the answer is not known (the
        // program approved it; the report once said "declined").
        Case{"olderLogTokenTextAndALengthFieldOneShort",
             {{kDay,
               {"9:05:07 " + kPay1500,
                "9:05:08 " + Received(FrameBytes("TERM0001", "<FS>R051" + Fs("R000") + Fs("F123456"), "", -1)),
                "9:05:08 " + kConfirm}}},
             {"payment 15.00  not-read-back: answer not read back for certain"},
             1},
        Case{"olderLogTokenTextAndALengthFieldTwoShort",
             {{kDay,
               {"9:05:07 " + kPay1500,
                "9:05:08 " + Received(FrameBytes("TERM0001", "<FS>R051" + Fs("R000") + Fs("F123456"), "", -2)),
                "9:05:08 " + kConfirm}}},
             {"payment 15.00  not-read-back: answer not read back for certain"},
             1},
        // Without the one-to-one notation, a length field that does not agree
        // leaves no reading that is certain.
        Case{"olderLogLengthFieldOffByOne",
             {{kDay,
               {"9:05:07 " + kPay1500, "9:05:08 " + Received(FrameBytes("TERM0001", Fs("R000") + Fs("F123456"), "", 1)),
                "9:05:08 " + kConfirm}}},
             {"payment 15.00  not-read-back: answer not read back for certain"},
             1},
        // A run of this version marks its lines: they read back one way, token
        // text written as "<LT>..." and the length field not needed.
        Case{"markedLogReadsTokenTextOneWay",
             {{kDay,
               {"9:05:07 " + kMarkedRun, "9:05:07 " + kPay1500,
                "9:05:08 server> " +
                    KonvertOneToOne(FrameBytes("TERM0001", "<FS>R051" + Fs("R000") + Fs("F123456"), "", -1)),
                "9:05:08 " + kConfirm, "9:05:08 " + kToldSuccess}}},
             {"payment 15.00 0 approved"},
             0},
        // Noise beyond the writer's bound was only counted: the line says so
        // and holds no bytes.
        Case{"markedLogWithNoiseLeftOut",
             {{kDay,
               {"9:05:07 " + kMarkedRun, "9:05:07 " + kPay1500, "9:05:07 server> " + KonvertOneToOne("\xFF\xFF"),
                "9:05:08 server> (4194304 bytes outside frames not logged)", "9:05:08 " + kApproved,
                "9:05:08 " + kConfirm, "9:05:08 " + kToldSuccess}}},
             {"payment 15.00 0 approved"},
             0},
        // The operator window names itself and tells no dispatcher: its
        // payment is held to nothing it did not write.
        Case{"windowRunAndItsPayments",
             {{kDay,
               {"9:05:07 run> pid 4300 started 20261218090500000 window", "9:05:07 " + kPay1500, "9:05:07 " + kAck,
                "9:05:08 " + kApproved, "9:05:08 " + kConfirm, "9:06:00 " + kRefund250, "9:06:01 " + kDeclined}},
              {"Komunikace20261218090608000.log", {"run> pid 4300 started 20261218090500000 window", kPay99900}},
              {"Komunikace20261218090609000.log", {"run> pid 4300 started 20261218090500000 window", kApproved}},
              {"Komunikace20261218090609500.log", {"run> pid 4300 started 20261218090500000 window", kConfirm}}},
             {"payment 15.00 0 approved", "refund 2.50 51 declined", "payment 999.00 0 approved"},
             0},
        Case{"markedLogTokenTextIsNoField",
             {{kDay,
               {"9:05:07 " + kMarkedRun, "9:05:07 " + kPay1500,
                "9:05:08 server> " + KonvertOneToOne(FrameBytes("TERM0001", Fs("F<FS>R000") + Fs("R051"))),
                "9:05:08 " + kToldFailure}}},
             {"payment 15.00 51 declined"},
             0},
        // One confirmation after two approvals may be either one's.
        Case{"oneConfirmationAfterTwoApprovals",
             {{kDay,
               {"9:05:07 " + kPay1500, "9:05:08 " + kApproved, "9:05:08 " + kRefund250, "9:05:09 " + kApproved,
                "9:05:09 " + kConfirm}}},
             {"payment 15.00  ambiguous", "refund 2.50  ambiguous"},
             1},
        // Runs with their result> lines: a run ends there, whatever the clock says.
        Case{"runsAgreeingWithWhatWasTold",
             {{kDay,
               {"9:05:00 " + kRun, "9:05:00 " + kPay1500, "9:05:00 " + kAck, "9:05:20 " + kToldUnknown,
                "9:05:21 " + kRun, "9:05:21 " + kPay1500, "9:05:21 " + kAck, "9:05:22 " + kApproved,
                "9:05:22 " + kConfirm, "9:05:22 " + kToldSuccess, "9:05:30 " + kRun, "9:05:30 " + kPay1500,
                "9:05:31 " + kDeclined, "9:05:31 " + kToldFailure}}},
             {"payment 15.00  no-final-answer",
              "payment 15.00 0 approved (may also answer the request at 9:05:00, in doubt)",
              "payment 15.00 51 declined"},
             1},
        Case{"approvedButDispatcherToldFailure",
             {{kDay,
               {"9:05:00 " + kRun, "9:05:00 " + kPay1500, "9:05:01 " + kApproved, "9:05:01 " + kConfirm,
                "9:05:01 " + kToldFailure}}},
             {"payment 15.00 0 not-as-told: approved, dispatcher told failure"},
             1},
        Case{"approvedButDispatcherNotReached",
             {{kDay,
               {"9:05:00 " + kRun, "9:05:00 " + kPay1500, "9:05:01 " + kApproved, "9:05:01 " + kConfirm,
                "9:05:01 result> success (1, 0) exit 0, not delivered: no dispatcher socket \"/run/x\" of this user"}}},
             {"payment 15.00 0 not-as-told: approved, dispatcher not reached"},
             1},
        Case{"declinedButDispatcherToldSuccess",
             {{kDay, {"9:05:00 " + kRun, "9:05:00 " + kPay1500, "9:05:01 " + kDeclined, "9:05:01 " + kToldSuccess}}},
             {"payment 15.00 51 not-as-told: declined, dispatcher told success"},
             1},
        Case{"approvedRunThatNeverToldItsOutcome",
             {{kDay, {"9:05:00 " + kRun, "9:05:00 " + kPay1500, "9:05:01 " + kApproved, "9:05:01 " + kConfirm}}},
             {"payment 15.00 0 not-as-told: approved, outcome told not logged"},
             1},
        // A final answer after the first that says the opposite: the terminal said both.
        Case{"laterFinalAnswerSaysTheOpposite",
             {{kDay,
               {"9:05:00 " + kRun, "9:05:00 " + kPay1500, "9:05:01 " + kApproved, "9:05:01 " + kConfirm,
                "9:05:01 " + kAck, "9:05:02 " + kDeclined, "9:05:02 " + kToldSuccess}}},
             {"payment 15.00 0 not-read-back: final answers differ"},
             1},
        Case{"laterFinalAnswerSayingTheSame",
             {{kDay,
               {"9:05:00 " + kRun, "9:05:00 " + kPay1500, "9:05:01 " + kApproved, "9:05:01 " + kConfirm,
                "9:05:02 " + kApproved, "9:05:02 " + kToldSuccess}}},
             {"payment 15.00 0 approved"},
             0},
        // A confirmation the system did not take wholly confirms nothing.
        Case{"unsentConfirmation",
             {{kDay,
               {"9:05:00 " + kRun, "9:05:00 " + kPay1500, "9:05:01 " + kApproved,
                "9:05:01 unsent> [32 Broken pipe] " + kConfirm.substr(8),
                "9:05:01 result> failure (0, 1) exit 2, delivered: datagram taken"}}},
             {"payment 15.00 0 approved-not-confirmed"},
             1},
        // The run reverses the approval it could not confirm: both rows say
        // what settled it, and nothing is in doubt.
        Case{"unconfirmedApprovalReversedInItsRun",
             {{kDay,
               {"9:05:00 " + kRun, "9:05:00 " + kPay1500, "9:05:01 " + kApproved,
                "9:05:01 unsent> [32 Broken pipe] " + kConfirm.substr(8), "9:05:02 " + kReverse1500, "9:05:02 " + kAck,
                "9:05:03 " + kReversalApproved, "9:05:03 " + kConfirm,
                "9:05:03 result> failure (0, 1) exit 1, delivered: datagram taken; reason: confirmation not "
                "written, reversed"}}},
             {"payment 15.00 0 reversed", "reversal 15.00 0 approved"},
             0},
        Case{"unconfirmedApprovalWhoseReversalWasDeclined",
             {{kDay,
               {"9:05:00 " + kRun, "9:05:00 " + kPay1500, "9:05:01 " + kApproved,
                "9:05:01 unsent> [32 Broken pipe] " + kConfirm.substr(8), "9:05:02 " + kReverse1500,
                "9:05:03 " + kDeclined,
                "9:05:03 result> failure (0, 1) exit 2, delivered: datagram taken; reason: confirmation not "
                "written, reversal declined 51"}}},
             {"payment 15.00 0 approved-not-confirmed", "reversal 15.00 51 declined"},
             1},
        // A later run's --reverse undoes an approval too, as long as its code
        // and amount are the approval's.
        Case{"approvalReversedByALaterRun",
             {{kDay,
               {"9:05:00 " + kPay1500, "9:05:01 " + kApproved, "9:05:01 " + kConfirm, "9:06:00 " + kReverse1500,
                "9:06:01 " + kReversalApproved, "9:06:01 " + kConfirm,
                "9:07:00 " + Request("<FS>B2000<FS>F123456<FS>T10"), "9:07:01 " + kReversalApproved,
                "9:07:01 " + kConfirm}}},
             {"payment 15.00 0 reversed", "reversal 15.00 0 approved", "reversal 20.00 0 approved"},
             0},
        Case{"unsentRequest",
             {{kDay,
               {"9:05:00 " + kRun, "9:05:00 unsent> [104 Connection reset by peer] " + kPay1500.substr(8),
                "9:05:00 result> failure (0, 1) exit 1, delivered: datagram taken"}}},
             {"payment 15.00  not-sent"},
             0},
        // Runs that name themselves on every line are read apart, however
        // their lines interleave: a run refused by the terminal's lock (it
        // sends nothing) leaves the verdict of the run holding the lock alone.
        Case{"refusedRunLeavesTheLockHolderAlone",
             {{kDay,
               {"9:05:00 " + RunOf(1), "9:05:00 " + On(1, 2050, kPay1500), "9:05:00 " + On(1, 2050, kAck),
                "9:05:00 " + RunOf(2), "9:05:00 " + Of(2, kRefused), "9:05:01 " + On(1, 2050, kApproved),
                "9:05:01 " + On(1, 2050, kConfirm), "9:05:01 " + Of(1, kToldSuccess)}}},
             {"payment 15.00 0 approved"},
             0},
        // The same lines from a writer that names no run read as before.
        Case{"refusedRunOfAnOlderWriterBlursTheOther",
             {{kDay,
               {"9:05:00 " + kMarkedRun, "9:05:00 " + kPay1500, "9:05:00 " + kAck, "9:05:00 " + kMarkedRun2,
                "9:05:00 " + kRefused, "9:05:01 " + kApproved, "9:05:01 " + kConfirm, "9:05:01 " + kToldSuccess}}},
             {"payment 15.00 0 not-as-told: approved, outcome told not logged"},
             1},
        Case{"twoTerminalsPayingAtOnce",
             {{kDay,
               {"9:05:00 " + RunOf(1), "9:05:00 " + On(1, 2050, kPay1500), "9:05:00 " + RunOf(2),
                "9:05:00 " + On(2, 2051, kRefund250), "9:05:00 " + On(1, 2050, kAck), "9:05:00 " + On(2, 2051, kAck),
                "9:05:01 " + On(2, 2051, kDeclined), "9:05:01 " + On(1, 2050, kApproved),
                "9:05:01 " + Of(2, kToldFailure), "9:05:01 " + On(1, 2050, kConfirm),
                "9:05:01 " + Of(1, kToldSuccess)}}},
             {"payment 15.00 0 approved", "refund 2.50 51 declined"},
             0},
        Case{"windowBesideAnUnattendedRun",
             {{kDay,
               {"9:00:00 " + WindowOf(3), "9:05:00 " + On(3, 2050, kRefund250), "9:05:00 " + RunOf(1),
                "9:05:00 " + On(1, 2051, kPay1500), "9:05:01 " + On(3, 2050, kAck), "9:05:01 " + On(1, 2051, kAck),
                "9:05:01 " + On(1, 2051, kApproved), "9:05:01 " + On(3, 2050, kDeclined),
                "9:05:01 " + On(1, 2051, kConfirm), "9:05:01 " + Of(1, kToldSuccess)}}},
             {"refund 2.50 51 declined", "payment 15.00 0 approved"},
             0},
        // A late answer can only come from the terminal the unanswered
        // request went to.
        Case{"leftoverOnTheSameTerminal",
             {{kDay,
               {"9:05:00 " + RunOf(1), "9:05:00 " + On(1, 2050, kPay99900), "9:05:20 " + Of(1, kToldUnknown),
                "9:06:00 " + RunOf(2), "9:06:00 " + On(2, 2050, kPay1500), "9:06:01 " + On(2, 2050, kApproved),
                "9:06:01 " + On(2, 2050, kConfirm), "9:06:01 " + Of(2, kToldSuccess)}}},
             {"payment 999.00  no-final-answer", "payment 15.00 0 ambiguous: may answer the request at 9:05:00"},
             1},
        Case{"leftoverOnAnotherTerminalIsNone",
             {{kDay,
               {"9:05:00 " + RunOf(1), "9:05:00 " + On(1, 2050, kPay99900), "9:05:20 " + Of(1, kToldUnknown),
                "9:06:00 " + RunOf(2), "9:06:00 " + On(2, 2051, kPay1500), "9:06:01 " + On(2, 2051, kApproved),
                "9:06:01 " + On(2, 2051, kConfirm), "9:06:01 " + Of(2, kToldSuccess)}}},
             {"payment 999.00  no-final-answer", "payment 15.00 0 approved"},
             1},
        // A window session is judged request by request: each answer is the
        // latest request's, and one after a request left unanswered may be
        // that one's.
        Case{"windowSessionRequestByRequest",
             {{kDay,
               {"9:00:00 " + WindowOf(3), "9:05:00 " + On(3, 2050, kRefund250), "9:05:01 " + On(3, 2050, kDeclined),
                "9:05:10 " + On(3, 2050, kPay1500), "9:05:11 " + On(3, 2050, kApproved),
                "9:05:11 " + On(3, 2050, kConfirm), "9:05:20 " + On(3, 2050, kPay99900),
                "9:05:50 " + On(3, 2050, kRefund250), "9:05:51 " + On(3, 2050, kApproved),
                "9:05:51 " + On(3, 2050, kConfirm)}}},
             {"refund 2.50 51 declined", "payment 15.00 0 approved", "payment 999.00  no-final-answer",
              "refund 2.50 0 ambiguous: may answer the request at 9:05:20"},
             1},
        // The window reverses an approval it could not confirm on a new
        // connection: the confirmation after the reversal's approval is the
        // reversal's, as in an unattended run, also when that approval comes
        // after the reversal's time-out, and in a log whose lines name no run.
        Case{"windowReversesItsUnconfirmedApproval",
             {{kDay,
               {"9:00:00 run> pid 4300 started 20261218090000000 window", "9:05:00 " + kPay1500, "9:05:01 " + kAck,
                "9:05:01 " + kApproved, "9:05:01 unsent> [32 Broken pipe] " + kConfirm.substr(8),
                "9:05:02 " + kReverse1500, "9:05:02 " + kAck, "9:05:03 " + kReversalApproved, "9:05:03 " + kConfirm}}},
             {"payment 15.00 0 reversed", "reversal 15.00 0 approved"},
             0},
        Case{"windowReversalApprovedAfterItsTimeOut",
             {{kDay,
               {"9:05:00 " + kPay1500, "9:05:01 " + kAck, "9:05:01 " + kApproved,
                "9:05:01 unsent> [32 Broken pipe] " + kConfirm.substr(8), "9:05:02 " + kReverse1500, "9:05:30 " + kAck,
                "9:05:30 " + kReversalApproved, "9:05:30 " + kConfirm}}},
             {"payment 15.00 0 reversed", "reversal 15.00 0 approved"},
             0},
        Case{"windowNamingItselfReversesItsUnconfirmedApproval",
             {{kDay,
               {"9:00:00 " + WindowOf(3), "9:05:00 " + On(3, 2050, kPay1500), "9:05:01 " + On(3, 2050, kAck),
                "9:05:01 " + On(3, 2050, kApproved),
                "9:05:01 " + On(3, 2050, "unsent> [104 Connection reset by peer] " + kConfirm.substr(8)),
                "9:05:02 " + On(3, 2050, kReverse1500), "9:05:30 " + On(3, 2050, kAck),
                "9:05:30 " + On(3, 2050, kReversalApproved), "9:05:30 " + On(3, 2050, kConfirm)}}},
             {"payment 15.00 0 reversed", "reversal 15.00 0 approved"},
             0},
        Case{"unreadableRunLines",
             {{kDay,
               {"9:05:00 " + kRun, "9:05:00 " + kPay1500, "9:05:01 " + kDeclined, "9:05:01 result> maybe",
                "9:05:02 unsent> no brackets"}}},
             {"payment 15.00 51 not-read-back: result line not understood"},
             1,
             "2 lines not understood"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportRun, UnreadableInputIsNamedInOneLine) {
    ReportOptions options;
    options.inputs = {"/nonexistent/Komunikace20261218.log"};
    ScratchDir streams("report");
    std::FILE* out = streams.NewStream();
    std::FILE* err = streams.NewStream();
    EXPECT_EQ(RunReport(options, out, err), kExitBadInput);
    // The reason is the system's own text, in its words.
    const std::string message = Take(err);
    const std::string named = "ulkprog-report: cannot read /nonexistent/Komunikace20261218.log: ";
    ASSERT_EQ(message.rfind(named, 0), 0u) << message;
    EXPECT_GT(message.size(), named.size() + 1) << "a reason follows";
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line";
    EXPECT_EQ(Take(out), "");
}

// Lines the program could not write in its working directory went to the
// per-user folder: the report reads it beside the directory it is given,
// as a record of its own, unless told not to.
TEST(ReportRun, ReadsThePerUserFolderTooUnlessToldNot) {
#ifdef _WIN32
    const char* variable = "LOCALAPPDATA";
#else
    const char* variable = "XDG_STATE_HOME";
#endif
    ScratchDir scratch("report-user");
    const fs::path& root = scratch.Path();
    fs::create_directories(root / "work");
    fs::create_directories(root / "base" / "ulkprog");
    std::ofstream(root / "work" / kDay, std::ios::binary)
        << "9:05:07 " << kRefund250 << "\r\n9:05:08 " << kDeclined << "\r\n";
    std::ofstream(root / "base" / "ulkprog" / kDay, std::ios::binary)
        << "9:10:07 " << kPay1500 << "\r\n9:10:08 " << kApproved << "\r\n9:10:08 " << kConfirm << "\r\n";
    const char* old = std::getenv(variable);
    const std::string saved = old ? old : "";
#ifdef _WIN32
    _putenv_s(variable, (root / "base").string().c_str());
#else
    setenv(variable, (root / "base").c_str(), 1);
#endif
    auto report = [&](bool userFolder, std::vector<std::string> inputs) {
        ReportOptions options;
        options.format = ReportFormat::Csv;
        options.inputs = std::move(inputs);
        options.userFolder = userFolder;
        std::FILE* out = scratch.NewStream();
        std::FILE* err = scratch.NewStream();
        const int status = RunReport(options, out, err);
        Take(err);
        std::vector<std::string> rows;
        for (const std::string& line : Split(Take(out), "\r\n")) {
            const auto cells = CsvCells(line);
            if (cells.size() == 16 && cells[2] != "kind") rows.push_back(cells[2] + " " + cells[9]);
        }
        return std::make_pair(status, rows);
    };
    const auto both = report(true, {(root / "work").string()});
    const auto given = report(false, {(root / "work").string()});
    // The working directory read by default may hold none of them.
    const fs::path cwd = fs::current_path();
    fs::current_path(root / "base");
    const auto onlyUser = report(true, {});
    fs::current_path(cwd);
#ifdef _WIN32
    _putenv_s(variable, saved.c_str());
#else
    if (old)
        setenv(variable, saved.c_str(), 1);
    else
        unsetenv(variable);
#endif

    EXPECT_EQ(both.first, 0);
    EXPECT_EQ(both.second, (std::vector<std::string>{"refund declined", "payment approved"}));
    EXPECT_EQ(given.second, (std::vector<std::string>{"refund declined"}));
    EXPECT_EQ(onlyUser.first, 0);
    EXPECT_EQ(onlyUser.second, (std::vector<std::string>{"payment approved"}));
}

// A run begun before midnight: its request counts for the day it was sent,
// with the lines it wrote after midnight in the next day's file.
TEST(ReportRun, DateListsTheRunThatCrossedMidnightWithItsLinesOfTheNextDay) {
    ScratchDir scratch("report-midnight");
    const fs::path dir = scratch.Path();
    const std::string run = "run> pid 77 started 20261218235958000 args 1: \"15\"";
    std::ofstream(dir / "Komunikace20261218.log", std::ios::binary)
        << "23:59:58 " << run << "\r\n23:59:59 " << kPay1500 << "\r\n23:59:59 " << kAck << "\r\n";
    std::ofstream(dir / "Komunikace20261219.log", std::ios::binary)
        << "0:00:00 " << run << "\r\n0:00:00 " << kApproved << "\r\n0:00:00 " << kConfirm << "\r\n0:00:00 "
        << kToldSuccess << "\r\n0:10:00 " << kRun << "\r\n0:10:00 " << kRefund250 << "\r\n0:10:01 " << kDeclined
        << "\r\n0:10:01 " << kToldFailure << "\r\n";
    auto rows = [&](const std::string& date) {
        ReportOptions options;
        options.format = ReportFormat::Csv;
        options.inputs = {dir.string()};
        options.userFolder = false;
        options.date = date;
        std::FILE* out = scratch.NewStream();
        std::FILE* err = scratch.NewStream();
        const int status = RunReport(options, out, err);
        EXPECT_EQ(Take(err), "");
        std::vector<std::string> found;
        for (const std::string& line : Split(Take(out), "\r\n")) {
            const auto cells = CsvCells(line);
            if (cells.size() == 16 && cells[2] != "kind") found.push_back(cells[2] + " " + cells[9] + " " + cells[10]);
        }
        return std::make_pair(status, found);
    };
    const auto first = rows("20261218");
    const auto second = rows("20261219");
    EXPECT_EQ(first.first, 0);
    EXPECT_EQ(first.second, (std::vector<std::string>{"payment approved "}));
    EXPECT_EQ(second.first, 0);
    EXPECT_EQ(second.second, (std::vector<std::string>{"refund declined "}));
}
