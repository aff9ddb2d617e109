// Which rows a reversal links, and the command that undoes an approval in doubt.
#include "tools/report/reversals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/report/report_output.h"
#include "tools/report/undo_program.h"

namespace {

// Checks how reversals are tied to the approvals they undo, and when a row in doubt is given a
// command to undo it. Approval and Reversal build transactions by hand, and Linked sends them
// through a ReversalLinker and collects what it passes on, in order. The linker sets reversedBy
// and reverses on the two rows, and the outcome text, the CSV and JSON writers and the summary are
// then checked on rows carrying such links. The undo tests need no linker, as the command is
// worked out from the fields of a single transaction.
Transaction Approval(const std::string& time, const std::string& amount, const std::string& code,
                     bool confirmed = true) {
    Transaction t;
    t.date = "20261218";
    t.time = time;
    t.request.kind = RequestKind::Payment;
    t.request.amount = amount;
    t.responseCode = 0;
    t.authorization = code;
    t.confirmed = confirmed;
    return t;
}

// Two codes are involved: request.authorization names the approval to be undone, while
// authorization is the code the reversal itself was given. Answers below 50 count as approved
// here, so answer 0 is confirmed and gets code "999", and answer 51 is left unconfirmed and
// without one.
Transaction Reversal(const std::string& time, const std::string& amount, const std::string& code, int answer) {
    Transaction t;
    t.date = "20261218";
    t.time = time;
    t.request.kind = RequestKind::Reversal;
    t.request.amount = amount;
    t.request.authorization = code;
    t.responseCode = answer;
    t.confirmed = answer < 50;
    if (answer < 50) t.authorization = "999";
    return t;
}

std::vector<Transaction> Linked(const std::vector<Transaction>& in) {
    std::vector<Transaction> out;
    // The callback keeps a reference to out, so out is declared first and outlives the linker.
    ReversalLinker linker([&](const Transaction& t) { out.push_back(t); });
    for (const Transaction& t : in) linker.Add(t);
    // Approvals are held back while a reversal may still come. Finish hands over those still
    // waiting, and without it they would be missing from the result.
    linker.Finish();
    return out;
}

} // namespace

TEST(ReversalLinker, LinksTheLatestApprovalOfTheCodeAndAmountOnly) {
    const std::vector<Transaction> out = Linked({
        Approval("9:00:00", "1500", "777001"),
        Approval("9:01:00", "1500", "777001", false), // the same code again, in doubt
        Reversal("9:02:00", "1200", "777001", 0),     // another amount: reverses nothing
        Reversal("9:03:00", "1500", "777001", 51),    // declined: reverses nothing
        // clang-format off
        Reversal("9:04:00", "1500", "777001", 0),
        Reversal("9:05:00", "1500", "777001", 0), // the earlier approval
        Reversal("9:06:00", "1500", "777001", 0), // nothing left to undo
        // clang-format on
    });
    // The rows come out in the order they went in, so the indexes below are positions in the list
    // above; the size is asserted before they are used.
    ASSERT_EQ(out.size(), 7u);
    // The 9:04 reversal takes the 9:01 approval, the later of two with the same code and amount,
    // though it was never confirmed. That one is then used up, so the 9:05 reversal falls to the
    // 9:00 approval and the 9:06 one finds none.
    EXPECT_EQ(out[1].Result(), Outcome::Reversed);
    EXPECT_EQ(out[1].reversedBy, "2026-12-18 9:04:00");
    EXPECT_EQ(out[4].reverses, "2026-12-18 9:01:00");
    EXPECT_EQ(out[0].Result(), Outcome::Reversed);
    EXPECT_EQ(out[0].reversedBy, "2026-12-18 9:05:00");
    EXPECT_EQ(out[5].reverses, "2026-12-18 9:00:00");
    // This Linked takes one transaction and gives the text of its link, unlike the helper above
    // that takes a list. It is empty for the wrong amount, the declined reversal and the one too
    // many.
    for (const std::size_t k : {2u, 3u, 6u}) EXPECT_EQ(Linked(out[k]), "") << k;
    EXPECT_EQ(OutcomeText(out[0]), "reversed at 2026-12-18 9:05:00");
    EXPECT_EQ(OutcomeText(out[5]), "approved, reverses 2026-12-18 9:00:00");
}

TEST(ReversalLinker, KeepsTheOrderAndWaitsOnlySoLong) {
    std::vector<Transaction> in = {Approval("9:00:00", "1500", "777001")};
    // Declined reversals are used as filler because they link to nothing. A full window of them
    // pushes the approval out before its real reversal is added, so the two are no longer joined.
    for (std::size_t k = 0; k < ReversalLinker::kReversalWindow; ++k) in.push_back(Reversal("9:01:00", "100", "1", 51));
    in.push_back(Reversal("9:02:00", "1500", "777001", 0)); // too late to be linked
    std::vector<Transaction> out;
    ReversalLinker linker([&](const Transaction& t) { out.push_back(t); });
    for (std::size_t k = 0; k < in.size(); ++k) {
        linker.Add(in[k]);
        if (k == 0) {
            EXPECT_TRUE(out.empty()); // the approval waits for a reversal
        }
    }
    linker.Finish();
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out.front().time, "9:00:00");
    // Once handed over a row cannot be changed, so it stays approved, and the late reversal names
    // nothing it reverses.
    EXPECT_EQ(out.front().Result(), Outcome::Approved);
    EXPECT_EQ(out.back().reverses, "");
}

// A nightly job may run every undo the report offers: each one must undo
// money the till does not count as paid, of a certain code, amount and kind.
TEST(UndoCommand, OnlyWhereTheTillWasNotToldSuccessAndAllIsCertain) {
    struct Case {
        const char* name;
        Transaction t;
        std::string command; // empty: none
        std::string noUndo;  // why none, on a row in doubt
        std::string told;
    };
    // The three values are success, exit status and delivery. The last one is a success that did
    // not reach the till, so it is treated like a failure: the till does not count the money as
    // paid.
    const ToldOutcome failure{false, 1, true}, success{true, 0, true}, lost{true, 0, false};
    // A null pointer leaves told unset, which the table expects as "unknown". Unless asked
    // otherwise the approval is unconfirmed, so most rows start in doubt and then change one
    // thing.
    auto approval = [&](const ToldOutcome* told, bool confirmed = false) {
        Transaction t = Approval("9:00:00", "1200", "777001", confirmed);
        if (told) t.told = *told;
        return t;
    };
    // Takes the transaction by value and returns the changed copy, so no row of the table can
    // affect another.
    auto with = [&](Transaction t, auto change) {
        change(t);
        return t;
    };
    // Amounts are in hundredths and written with two decimals: "1200" becomes 12.00 and a cashback
    // of "5" becomes 0.05. A row has a command, or a reason for none, or neither when it is a
    // certain approval.
    const std::vector<Case> cases = {
        {"toldFailure", approval(&failure), "ulkprog --reverse 777001 12.00", "", "failure"},
        {"successNotDelivered", approval(&lost), "ulkprog --reverse 777001 12.00", "", "not delivered"},
        {"cashback", with(approval(&failure), [](Transaction& t) { t.request.cashback = "5"; }),
         "ulkprog --reverse 777001 12.00 0.05", "", "failure"},
        {"refund", with(approval(&failure), [](Transaction& t) { t.request.kind = RequestKind::Refund; }),
         "ulkprog --reverse 777001 12.00", "", "failure"},
        // Confirmed, and the till told it failed: in doubt, and undone.
        {"confirmedToldFailure", approval(&failure, true), "ulkprog --reverse 777001 12.00", "", "failure"},
        // Approved, then a decline in the same read: the till was told success.
        {"toldSuccess", with(approval(&success, true), [](Transaction& t) { t.notReadBack = "final answers differ"; }),
         "", "the till was told success", "success"},
        // Declined, then approved in the same read: the approval is undone by its own code.
        {"approvalAfterADecline",
         with(approval(&failure),
              [](Transaction& t) {
                  t.responseCode = 51;
                  // The first answer was a decline and left no code, so the command can take its
                  // code from laterApproval alone: 777002, not the 777001 that Approval put in.
                  t.authorization.reset();
                  t.laterApproval = "777002";
                  t.notReadBack = "final answers differ";
              }),
         "ulkprog --reverse 777002 12.00", "", "failure"},
        {"toldNothingKnown", approval(nullptr), "", "what the till was told is not known", "unknown"},
        {"certainApproval", with(approval(&success, true), [](Transaction&) {}), "", "", "success"},
        {"noCode", with(approval(&failure), [](Transaction& t) { t.authorization = ""; }), "", "no authorization code",
         "failure"},
        {"codeNoWord", with(approval(&failure), [](Transaction& t) { t.authorization = "a;rm"; }), "",
         "the code is no plain word", "failure"},
        {"ambiguous", with(approval(&failure), [](Transaction& t) { t.ambiguous = true; }), "",
         "the approval may be another request's", "failure"},
        {"mayAnswerAnother",
         with(approval(&success, true),
              [](Transaction& t) {
                  // The time given here is quoted in the reason. An earlier request without an
                  // answer blocks the undo whatever the till was told, as this row and the next
                  // show with success and failure.
                  t.after = Transaction::Unanswered{"8:59:00", "", false};
              }),
         "", "the approval may be the request's at 8:59:00", "success"},
        {"mayAnswerAnotherToldFailure",
         with(approval(&failure),
              [](Transaction& t) {
                  t.after = Transaction::Unanswered{"8:59:00", "", false};
              }),
         "", "the approval may be the request's at 8:59:00", "failure"},
        {"requestCut",
         with(approval(&failure),
              [](Transaction& t) {
                  // It is this flag that blocks the command. notReadBack does not do so by itself,
                  // as approvalAfterADecline sets it and is still undone.
                  t.requestCut = true;
                  t.notReadBack = "cut line";
              }),
         "", "the request's line is cut: its amount is not certain", "failure"},
        {"amountNoNumber", with(approval(&failure), [](Transaction& t) { t.request.amount = "12,00"; }), "",
         "the amount is no plain number", "failure"},
        {"reversal", with(Reversal("9:00:00", "1200", "777001", 0), [&](Transaction& t) { t.told = failure; }), "",
         "a reversal is not undone", "failure"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.t.UndoCommand(), c.command) << c.name;
        EXPECT_EQ(c.t.NoUndo(), c.noUndo) << c.name;
        EXPECT_EQ(c.t.Told(), c.told) << c.name;
    }
    // The program name is put in as it stands, with its quotes, so the caller has to quote it for
    // the shell. Left out, it is plain "ulkprog".
    EXPECT_EQ(approval(&failure).UndoCommand("\"C:\\Program Files\\ulkprog\\ulkprog.exe\""),
              "\"C:\\Program Files\\ulkprog\\ulkprog.exe\" --reverse 777001 12.00");
}

// The program as it can be run from where the report was run.
TEST(UndoProgram, NamesUlkprogSoThatItRunsFromAnyFolder) {
    // The first argument is the program's folder, the second the search path. A folder on the
    // search path gives the bare name, with or without a trailing slash; another gives the full
    // path, quoted when it holds a blank.
    EXPECT_EQ(UndoProgram("C:\\Program Files\\ulkprog\\", ""), "\"C:\\Program Files\\ulkprog\\ulkprog.exe\"");
    EXPECT_EQ(UndoProgram("/usr/bin/", "/usr/local/bin:/usr/bin:/bin"), "ulkprog");
    EXPECT_EQ(UndoProgram("/usr/bin/", "/usr/bin/"), "ulkprog");
    EXPECT_EQ(UndoProgram("/opt/ulkprog/bin/", "/usr/bin:/bin"), "/opt/ulkprog/bin/ulkprog");
    // Inside single quotes a POSIX shell has no escape, so the apostrophe closes the quotes,
    // follows as \' and opens them again.
    EXPECT_EQ(UndoProgram("/home/kasa/my prog's/", "/usr/bin"), "'/home/kasa/my prog'\\''s/ulkprog'");
    EXPECT_EQ(UndoProgram("", "/usr/bin"), "ulkprog");
}

// CSV and JSON carry the undo command and the link as fields of their own.
TEST(ReportWriters, CarryTheUndoCommandAndTheLink) {
    Transaction inDoubt = Approval("9:00:00", "1200", "777001", false);
    inDoubt.told = ToldOutcome{false, 2, true};
    Transaction reversed = Approval("9:01:00", "1500", "555", true);
    reversed.reversedBy = "2026-12-18 9:02:00";
    for (const ReportFormat format : {ReportFormat::Csv, ReportFormat::Json}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        {
            // The writer lives in a block of its own, so it is gone before the file is read back
            // and closed.
            const auto writer = MakeReportWriter(format, out);
            writer->Add(inDoubt);
            writer->Add(reversed);
            writer->Finish(ReportSummary{});
        }
        // C requires a repositioning between writing and reading the same stream; this also
        // returns to the start.
        std::rewind(out);
        std::string text;
        // c is an int so that EOF stays distinct from a byte of value 255.
        for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
        std::fclose(out);
        if (format == ReportFormat::Csv) {
            EXPECT_NE(text.find(",outcome,doubt,undo,linked,note,told,no_undo\r\n"), std::string::npos) << text;
            // The doubt text contains a comma and is therefore quoted. The empty fields after the
            // command are linked and note, and the one after failure is no_undo. JSON writes null
            // in those places.
            EXPECT_NE(text.find(",approved-not-confirmed,\"approved, not confirmed\",ulkprog --reverse 777001 "
                                "12.00,,,failure,\r\n"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find(",reversed,,,2026-12-18 9:02:00,,unknown,\r\n"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("\"undo\":\"ulkprog --reverse 777001 12.00\",\"linked\":null,\"note\":null,"
                                "\"told\":\"failure\",\"no_undo\":null}"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("\"outcome\":\"reversed\""), std::string::npos) << text;
            EXPECT_NE(
                text.find(
                    "\"in_doubt\":false,\"doubt\":null,\"undo\":null,\"linked\":\"2026-12-18 9:02:00\",\"note\":null,"
                    "\"told\":\"unknown\",\"no_undo\":null}"),
                std::string::npos)
                << text;
        }
    }
}

// A reversal of a refund takes money from the customer, one of a payment
// gives it back: the summary keeps them apart, and one whose approval is
// not in the record apart from both.
TEST(ReportSummary, TotalsReversalsOfPaymentsAndOfRefundsApart) {
    Transaction refund = Approval("9:01:00", "250", "222");
    refund.request.kind = RequestKind::Refund;
    ReportSummary summary;
    for (const Transaction& t :
         Linked({Approval("9:00:00", "1500", "111"), refund, Reversal("9:02:00", "1500", "111", 0),
                 Reversal("9:03:00", "250", "222", 0), Reversal("9:04:00", "700", "333", 0)}))
        summary.Add(t);
    EXPECT_EQ(summary.reversalsOfPayments.count, 1);
    EXPECT_EQ(summary.reversalsOfPayments.hundredths, 1500);
    EXPECT_EQ(summary.reversalsOfRefunds.count, 1);
    EXPECT_EQ(summary.reversalsOfRefunds.hundredths, 250);
    EXPECT_EQ(summary.reversalsUnlinked.count, 1);
    EXPECT_EQ(summary.reversalsUnlinked.hundredths, 700);
    // Counts the approvals that were undone, the payment and the refund; the unlinked reversal
    // adds nothing to it.
    EXPECT_EQ(summary.reversed, 2);
}
