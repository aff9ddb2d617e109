// Which rows a reversal links, and the command that undoes an approval in doubt.
#include "tools/report/reversals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/report/report_output.h"

namespace {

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
    ReversalLinker linker([&](const Transaction& t) { out.push_back(t); });
    for (const Transaction& t : in) linker.Add(t);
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
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[1].Result(), Outcome::Reversed);
    EXPECT_EQ(out[1].reversedBy, "2026-12-18 9:04:00");
    EXPECT_EQ(out[4].reverses, "2026-12-18 9:01:00");
    EXPECT_EQ(out[0].Result(), Outcome::Reversed);
    EXPECT_EQ(out[0].reversedBy, "2026-12-18 9:05:00");
    EXPECT_EQ(out[5].reverses, "2026-12-18 9:00:00");
    for (const std::size_t k : {2u, 3u, 6u}) EXPECT_EQ(Linked(out[k]), "") << k;
    EXPECT_EQ(OutcomeText(out[0]), "reversed at 2026-12-18 9:05:00");
    EXPECT_EQ(OutcomeText(out[5]), "approved, reverses 2026-12-18 9:00:00");
}

TEST(ReversalLinker, KeepsTheOrderAndWaitsOnlySoLong) {
    std::vector<Transaction> in = {Approval("9:00:00", "1500", "777001")};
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
    EXPECT_EQ(out.front().Result(), Outcome::Approved);
    EXPECT_EQ(out.back().reverses, "");
}

TEST(UndoCommand, OnlyForAnApprovalInDoubtWithAPlainCode) {
    struct Case {
        Transaction t;
        std::string command;
    };
    Transaction withCashback = Approval("9:00:00", "1200", "777001", false);
    withCashback.request.cashback = "5";
    Transaction refund = Approval("9:00:00", "250", "R1", false);
    refund.request.kind = RequestKind::Refund;
    Transaction ambiguous = Approval("9:00:00", "1200", "777001", false);
    ambiguous.ambiguous = true;
    const std::vector<Case> cases = {
        {Approval("9:00:00", "1200", "777001", false), "ulkprog --reverse 777001 12.00"},
        {withCashback, "ulkprog --reverse 777001 12.00 0.05"},
        {refund, "ulkprog --reverse R1 2.50"},
        {Approval("9:00:00", "1200", "777001", true), ""}, // confirmed: not in doubt
        {Approval("9:00:00", "1200", "", false), ""},      // no code to name it by
        {Approval("9:00:00", "1200", "77 01", false), ""}, // no plain word for a command line
        {Approval("9:00:00", "1200", "a;rm", false), ""},
        {ambiguous, ""},
        {Reversal("9:00:00", "1200", "777001", 0), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.t.UndoCommand(), c.command) << *c.t.authorization;
}

// CSV and JSON carry the undo command and the link as fields of their own.
TEST(ReportWriters, CarryTheUndoCommandAndTheLink) {
    Transaction inDoubt = Approval("9:00:00", "1200", "777001", false);
    Transaction reversed = Approval("9:01:00", "1500", "555", true);
    reversed.reversedBy = "2026-12-18 9:02:00";
    for (const ReportFormat format : {ReportFormat::Csv, ReportFormat::Json}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        {
            const auto writer = MakeReportWriter(format, out);
            writer->Add(inDoubt);
            writer->Add(reversed);
            writer->Finish(ReportSummary{});
        }
        std::rewind(out);
        std::string text;
        for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
        std::fclose(out);
        if (format == ReportFormat::Csv) {
            EXPECT_NE(text.find(",outcome,doubt,undo,linked,note\r\n"), std::string::npos) << text;
            EXPECT_NE(
                text.find(",approved-not-confirmed,\"approved, not confirmed\",ulkprog --reverse 777001 12.00,,\r\n"),
                std::string::npos)
                << text;
            EXPECT_NE(text.find(",reversed,,,2026-12-18 9:02:00,\r\n"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("\"undo\":\"ulkprog --reverse 777001 12.00\",\"linked\":null,\"note\":null}"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("\"outcome\":\"reversed\""), std::string::npos) << text;
            EXPECT_NE(
                text.find(
                    "\"in_doubt\":false,\"doubt\":null,\"undo\":null,\"linked\":\"2026-12-18 9:02:00\",\"note\":null}"),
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
    EXPECT_EQ(summary.reversed, 2);
}
