// Today's journal of the window read from small logs: each row's outcome as
// the report judges it, and the reversal it is offered, or why none is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/notation.h"
#include "support/scratch_dir.h"
#include "tools/report/journal.h"

namespace {

// Builds one day's communication log from literal and computed frames, has ReadJournal read it
// back, and compares the journal's rows with expected text. The frame helpers make the payloads,
// the line helpers put a time, a run tag and mostly a terminal address before them, and WriteDay
// joins the lines into a file in a scratch folder. Each row that comes back is flattened by
// Written to one string, so a case reads as log lines in and row strings out. Two plain tests at
// the end cover a bounded read of a long file and a day without a file.
std::string FrameBytes(const std::string& id, const std::string& data) {
    return std::string{kSTX} + "B001" + id + "261218090507" + "0000" +
           HexField(static_cast<std::uint32_t>(data.size())) + HexField(Crc16(data)) + data + kETX;
}
std::string Fs(const std::string& field) { return std::string{kFS} + field; }
// The send text, header blanks literal, as the program logs a request.
std::string Frame(const std::string& fields) {
    // The length and CRC come from what Dekonvert returns, not from the printed fields, because
    // FrameBytes computes them from raw data too. If fields were measured as printed, each <FS>
    // would count as four characters and the header would no longer describe the frame.
    const std::string data = Dekonvert(fields);
    return "<STX>B001        2612180905070000" + HexField(static_cast<std::uint32_t>(data.size())) +
           HexField(Crc16(data)) + fields + "<ETX>";
}
std::string Received(const std::string& data) { return "server> " + Konvert(FrameBytes("TERM0001", data)); }

// Amounts are in hundredths without a separator: B1500 is shown as 15.00 in the rows below.
const std::string kPay1500 = "client> " + Frame("<FS>B1500<FS>T00<FS>S0123456789");
const std::string kPay2000 = "client> " + Frame("<FS>B2000<FS>T00");
// The lower-case b field is the cashback, again in hundredths: b500 becomes the "+5.00" of the row
// and the last word of its undo.
const std::string kPayWithCashback = "client> " + Frame("<FS>B1500<FS>T00<FS>b500");
// F123456 repeats the code of kApproved and B1500 the amount of kPay1500. Both must stay equal to
// those for the case with a reversal to mark the payment as reversed.
const std::string kReverse1500 = "client> " + Frame("<FS>B1500<FS>F123456<FS>T10");
const std::string kUnsent = "unsent> [10054 Connection reset by peer] " + Frame("<FS>B1500<FS>T00");
const std::string kConfirm = "client> <STX>B001TERM000126121809050700000000A5A5<ETX>";
// The frame has the same header, zero length and A5A5 as kConfirm. What tells the two apart in the
// log is the direction, "server> " here and "client> " there.
const std::string kAck =
    "server> " + Konvert(std::string{kSTX} + "B001TERM0001261218090507" + "0000" + "0000" + "A5A5" + std::string{kETX});
const std::string kApproved = Received(Fs("R000") + Fs("F123456"));
const std::string kDeclined = Received(Fs("R051"));
// A decline and then an approval in one read: the answers differ, and the
// approval, never confirmed, is the money to undo.
const std::string kDeclinedThenApproved =
    "server> " + Konvert(FrameBytes("TERM0001", Fs("R051")) + FrameBytes("TERM0001", Fs("R000") + Fs("F654321")));
const std::string kReversalApproved = Received(Fs("R000") + Fs("F900001"));
const std::string kToldSuccess = "result> success (1, 0) exit 0, delivered: datagram taken";

// The lines of a window session (pid 3) and of an unattended run (pid 1),
// each naming itself as the program does.
std::string Id(int pid) { return std::to_string(pid) + "@2026121809000" + std::to_string(pid) + "000"; }
// Cut out of Id, so the start named in a run> line always equals the one in the tag. Id(3) is
// "3@20261218090003000", which gives 20261218090003000. The 17 digits come out right for a
// one-digit pid; a pid of 10 would make 18.
std::string Started(int pid) { return Id(pid).substr(Id(pid).find('@') + 1); }
// The word "window" at the end, where Run has "args 1:", is the difference between the two kinds
// of run> line. Expected reasons depend on it: an approval without a confirmation is offered an
// undo in a window session, but is till-not-known in an unattended run.
std::string Window(const std::string& time) {
    return time + " [" + Id(3) + "] run> pid 3 started " + Started(3) + " window";
}
std::string Run(const std::string& time) {
    return time + " [" + Id(1) + "] run> pid 1 started " + Started(1) + " args 1: \"15\"";
}
std::string On(int pid, const std::string& time, const std::string& line) {
    return time + " [" + Id(pid) + " 127.0.0.1:2050] " + line;
}
// Like On but with no terminal address in the tag; the result> line is written this way.
std::string Of(int pid, const std::string& time, const std::string& line) {
    return time + " [" + Id(pid) + "] " + line;
}

// A row as the test writes it: "time kind amount outcome!" (! when in
// doubt), then the reversal's "code amount cashback" or the reason.
std::string Kind(const JournalRow& row) {
    // Tested before the kind is looked at, so a row whose kind was not recognised is written as
    // "?" and not as whatever value the field holds.
    if (!row.kindKnown) return "?";
    return row.kind == RequestKind::Payment ? "payment" : row.kind == RequestKind::Refund ? "refund" : "reversal";
}
std::string OutcomeWord(JournalOutcome o) {
    switch (o) {
    case JournalOutcome::Approved: return "approved";
    case JournalOutcome::Declined: return "declined";
    case JournalOutcome::NotSent: return "not-sent";
    case JournalOutcome::Reversed: return "reversed";
    case JournalOutcome::NoFinalAnswer: return "no-final-answer";
    case JournalOutcome::NotConfirmed: return "not-confirmed";
    case JournalOutcome::Ambiguous: return "ambiguous";
    case JournalOutcome::NotReadBack: return "not-read-back";
    case JournalOutcome::Disagrees: return "disagrees";
    }
    // The switch has no default, so a compiler that checks enum switches can point out an outcome
    // added later. Until it is given a word it is written as "?", which matches no expected row.
    return "?";
}
std::string ReasonWord(JournalNoUndo why) {
    switch (why) {
    case JournalNoUndo::None: return "none";
    case JournalNoUndo::NotApproved: return "not-approved";
    case JournalNoUndo::AlreadyReversed: return "already-reversed";
    case JournalNoUndo::IsReversal: return "is-reversal";
    case JournalNoUndo::NoCode: return "no-code";
    case JournalNoUndo::TillToldSuccess: return "till-told-success";
    case JournalNoUndo::ConfirmedSuccess: return "confirmed-success";
    case JournalNoUndo::TillNotKnown: return "till-not-known";
    case JournalNoUndo::AmountUncertain: return "amount-uncertain";
    case JournalNoUndo::MayBeAnother: return "may-be-another";
    }
    return "?";
}
// A payment of 15.00 with 5.00 cashback, approved but not confirmed, is written "9:05:07 payment
// 15.00+5.00 not-confirmed! undo 123456 15.00 5.00". The doubt mark comes from inDoubt and not
// from the outcome, so a wrong flag fails the comparison even when the outcome is right.
std::string Written(const JournalRow& row) {
    std::string text = row.time + " " + Kind(row) + " " + row.amount +
                       (row.cashback.empty() ? "" : "+" + row.cashback) + " " + OutcomeWord(row.outcome) +
                       (row.inDoubt ? "!" : "");
    // The blank before the cashback is written even when there is none, which is why expected rows
    // such as "undo 123456 15.00 " end in a blank.
    if (row.undo) return text + " undo " + row.undo->authorization + " " + row.undo->amount + " " + row.undo->cashback;
    return text + " no undo: " + ReasonWord(row.noUndo);
}

// The same date stands in the file name that WriteDay uses and in the tags made by Id; change them
// together.
const char* const kDay = "20261218";

struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> rows;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of Case. A
// failing case is then printed by name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class JournalOfADay : public ::testing::TestWithParam<Case> {
protected:
    std::string WriteDay(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        return dir_.Write("Komunikace20261218.log", text).string();
    }
    // GoogleTest makes a new fixture object for each case, so no case sees another's log. The
    // folder has to outlive ReadJournal, which is given a path and not the text.
    ScratchDir dir_{"journal"};
};

} // namespace

TEST_P(JournalOfADay, ListsEachRowWithItsSafeReversal) {
    const Case& c = GetParam();
    const Journal journal = ReadJournal(WriteDay(c.lines), kDay, 20);
    std::vector<std::string> rows;
    for (const JournalRow& row : journal.rows) rows.push_back(Written(row));
    EXPECT_EQ(rows, c.rows);
    EXPECT_FALSE(journal.cut);
    EXPECT_FALSE(journal.unreadable);
}

// Several cases differ in one thing, and the pair shows the rule. approvedInTheWindow and
// approvedNotConfirmed differ in the confirmation (and an acknowledgement): with it there is no
// undo, without it the undo is offered. approvedNotConfirmed and unattendedRunWithoutItsResult
// have the same exchange under a different run> line, which turns the offer into till-not-known.
INSTANTIATE_TEST_SUITE_P(
    Rows, JournalOfADay,
    ::testing::Values(
        Case{"approvedInTheWindow",
             {Window("9:00:00"), On(3, "9:05:07", kPay1500), On(3, "9:05:07", kAck), On(3, "9:05:08", kApproved),
              On(3, "9:05:08", kConfirm)},
             {"9:05:07 payment 15.00 approved no undo: confirmed-success"}},
        // Confirmed, though it may answer the unanswered request before it: in
        // doubt, yet the window told its till success.
        Case{"confirmedAfterAnUnansweredRequest",
             {Window("9:00:00"), On(3, "9:05:07", kPay1500), On(3, "9:05:07", kAck), On(3, "9:06:00", kPay2000),
              On(3, "9:06:00", kAck), On(3, "9:06:01", kApproved), On(3, "9:06:01", kConfirm)},
             {"9:05:07 payment 15.00 no-final-answer! no undo: not-approved",
              "9:06:00 payment 20.00 ambiguous! no undo: confirmed-success"}},
        Case{"declinedThenApprovedInOneRead",
             {Window("9:00:00"), On(3, "9:05:07", kPay1500), On(3, "9:05:07", kAck),
              On(3, "9:05:08", kDeclinedThenApproved)},
             {"9:05:07 payment 15.00 not-read-back! undo 654321 15.00 "}},
        Case{"withItsCashback",
             {Window("9:00:00"), On(3, "9:05:07", kPayWithCashback), On(3, "9:05:08", kApproved)},
             {"9:05:07 payment 15.00+5.00 not-confirmed! undo 123456 15.00 5.00"}},
        Case{"declined",
             {Window("9:00:00"), On(3, "9:05:07", kPay1500), On(3, "9:05:08", kDeclined)},
             {"9:05:07 payment 15.00 declined no undo: not-approved"}},
        Case{"noFinalAnswer",
             {Window("9:00:00"), On(3, "9:05:07", kPay1500), On(3, "9:05:07", kAck)},
             {"9:05:07 payment 15.00 no-final-answer! no undo: not-approved"}},
        // Not confirmed, so never shown as a success: the operator's to undo.
        Case{"approvedNotConfirmed",
             {Window("9:00:00"), On(3, "9:05:07", kPay1500), On(3, "9:05:08", kApproved)},
             {"9:05:07 payment 15.00 not-confirmed! undo 123456 15.00 "}},
        Case{"notSent",
             {Window("9:00:00"), On(3, "9:05:07", kUnsent)},
             {"9:05:07 payment 15.00 not-sent no undo: not-approved"}},
        Case{"reversedAndItsReversal",
             {Window("9:00:00"), On(3, "9:05:07", kPay1500), On(3, "9:05:08", kApproved), On(3, "9:05:08", kConfirm),
              On(3, "9:06:00", kReverse1500), On(3, "9:06:01", kReversalApproved), On(3, "9:06:01", kConfirm)},
             {"9:05:07 payment 15.00 reversed no undo: already-reversed",
              "9:06:00 reversal 15.00 approved no undo: is-reversal"}},
        // The till counts it as paid: never undone from the window.
        Case{"unattendedRunToldSuccess",
             {Run("9:05:07"), On(1, "9:05:07", kPay1500), On(1, "9:05:07", kAck), On(1, "9:05:08", kApproved),
              On(1, "9:05:08", kConfirm), Of(1, "9:05:08", kToldSuccess)},
             {"9:05:07 payment 15.00 approved no undo: till-told-success"}},
        // A run that ended without its result> line: what its till heard is not known.
        Case{"unattendedRunWithoutItsResult",
             {Run("9:05:07"), On(1, "9:05:07", kPay1500), On(1, "9:05:08", kApproved)},
             {"9:05:07 payment 15.00 not-confirmed! no undo: till-not-known"}}));

TEST(Journal, OfAHugeFileOnlyTheEndIsReadAndTheListSaysItIsCut) {
    ScratchDir dir("journal");
    std::string early;
    for (int k = 0; k < 50; ++k) early += On(3, "9:00:01", kPay1500) + "\r\n" + On(3, "9:00:02", kDeclined) + "\r\n";
    const std::string last = On(3, "9:05:07", kPay1500) + "\r\n" + On(3, "9:05:08", kApproved) + "\r\n" +
                             On(3, "9:05:08", kConfirm) + "\r\n";
    // The run> line stands first in the file, so the bounded read below does not reach it, and the
    // last payment has to be judged from its own three lines.
    const std::string path = dir.Write("Komunikace20261218.log", Window("9:00:00") + "\r\n" + early + last).string();

    // The bound falls inside the line before the last request: that piece is skipped.
    const Journal journal = ReadJournal(path, kDay, 20, last.size() + 5);
    EXPECT_TRUE(journal.cut);
    // One row and not two: the tail of the declined answer before the bound must neither become a
    // row nor attach itself to the payment. The size is asserted because rows[0] is read next.
    ASSERT_EQ(journal.rows.size(), 1u);
    EXPECT_EQ(journal.rows[0].time, "9:05:07");
    EXPECT_EQ(journal.rows[0].outcome, JournalOutcome::Approved);

    // Without the fourth argument the whole file fits the bound: 50 declined payments and the
    // approved one make 51 rows. The 20 passed here is therefore no limit on the number of rows.
    const Journal whole = ReadJournal(path, kDay, 20);
    EXPECT_FALSE(whole.cut);
    EXPECT_EQ(whole.rows.size(), 51u);
}

TEST(Journal, NoFileIsAnEmptyDay) {
    ScratchDir dir("journal");
    // The path is only composed, and nothing is written there. A missing file must not set
    // unreadable, so a day with no traffic can be told from a log that could not be read.
    const Journal journal = ReadJournal((dir / "Komunikace20261218.log").string(), kDay, 20);
    EXPECT_TRUE(journal.rows.empty());
    EXPECT_FALSE(journal.unreadable);
    EXPECT_FALSE(journal.cut);
}
