// The window's last transaction against the terminal simulator and a peer:
// the fields of the last answer are cleared as a request goes out, the wait
// is counted, the time-out makes doubt, a late answer still decides, and a
// second request while one waits is asked for first.
#include "app/quiet_after_connect.h"
#include "support/child_process.h"
#include "support/form_fixture.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "support/test_clock.h"

namespace {

class WindowTransactionTest : public FormTest {
protected:
    // The simulator with its own options; the form pointed at it, with the
    // fields of an earlier approval still showing.
    std::unique_ptr<ChildProcess> StartSimulator(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {
            ToolPath("ulkprog-termsim"), "--port", "0", "--confirm-wait-ms", "800", "--auth-code", "A7B7C7"};
        argv.insert(argv.end(), options.begin(), options.end());
        auto sim = std::make_unique<ChildProcess>(argv);
        const auto listening = sim->WaitForLine("listening on");
        EXPECT_TRUE(listening.has_value()) << sim->Stderr();
        if (listening) form->EditPort.SetText(listening->substr(listening->rfind(':') + 1));
        form->EditErr.SetText("0");
        form->EditF.SetText("123456");
        return sim;
    }

    // For the command about to be clicked: once its connection is up, the
    // clock is moved by exactly the quiet time after connecting, and later
    // by a millisecond more. `quietAtItsEnd` says whether the request still
    // waited after the first move. "Later" is counted in passes of the
    // loop: more than one call into it runs (each runs a bounded number), so
    // the wait has looked at the clock in between.
    void PassTheQuietTime(TestClock& clock, bool& quietAtItsEnd) {
        EventLoop& loop = Application()->Loop();
        auto connectedFor = [this](int passes) {
            return [this, passes, seen = 0]() mutable {
                return form->EditVysl.Text() == texts::Connected() && ++seen > passes;
            };
        };
        clock.AdvanceWhen(loop, connectedFor(0), kQuietAfterConnect, [&clock, &loop, &quietAtItsEnd, connectedFor] {
            clock.AdvanceWhen(loop, connectedFor(kPassesAcrossCalls), std::chrono::milliseconds(1),
                              [&quietAtItsEnd] { quietAtItsEnd = true; });
        });
    }

    static constexpr int kPassesAcrossCalls = 1000;
};

} // namespace

TEST_F(WindowTransactionTest, TheFinalAnswerIsShownPlainly) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        const std::string& shown;
        const char* code;
        const char* authorization;
    } rows[] = {
        {"approved", {}, texts::TransactionOk(), "0", "A7B7C7"},
        {"declined", {"--scenario", "decline", "--code", "055"}, texts::TransactionFailed(), "55", ""},
        {"code not readable", {"--scenario", "bad-code"}, texts::TransactionInDoubt(), "400", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto sim = StartSimulator(row.options);
        form->Button1Click(&form->Button1);
        ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
        EXPECT_EQ(form->EditVysl.Text(), row.shown);
        EXPECT_EQ(form->EditErr.Text(), row.code);
        EXPECT_EQ(form->EditF.Text(), row.authorization);
        EXPECT_TRUE(questions.empty());
    }
}

// Nothing answers: the old approval's fields are gone at once, the wait is
// counted in seconds, and at the time-out of 20 s the state is in doubt.
// The loops' clock moves only as the test moves it: first past the quiet
// time after connecting, then a second at a time.
TEST_F(WindowTransactionTest, NoAnswerUntilTheTimeOutIsInDoubt) {
    using std::chrono::milliseconds;
    TestClock clock;
    const auto sim = StartSimulator({"--scenario", "no-answer"});
    form->UnattendedTimeout = 20;
    bool quietAtItsEnd = false;
    PassTheQuietTime(clock, quietAtItsEnd);
    form->Button1Click(&form->Button1);
    EXPECT_TRUE(quietAtItsEnd) << "the request went out before the quiet time was over";
    EXPECT_EQ(form->EditVysl.Text(), texts::WaitingForAnswer(0));
    EXPECT_EQ(form->EditErr.Text(), "");
    EXPECT_EQ(form->EditF.Text(), "");
    for (int second = 1; second < 20; ++second) {
        clock.Advance(milliseconds(999));
        Application()->ProcessMessages();
        ASSERT_EQ(form->EditVysl.Text(), texts::WaitingForAnswer(second - 1)) << "counted before its second";
        clock.Advance(milliseconds(1));
        Application()->ProcessMessages();
        ASSERT_EQ(form->EditVysl.Text(), texts::WaitingForAnswer(second));
    }
    EXPECT_NE(form->LastTransaction.Outcome(), TransactionOutcome::InDoubt);
    clock.Advance(milliseconds(1000));
    Application()->ProcessMessages();
    EXPECT_EQ(form->EditVysl.Text(), texts::TransactionInDoubt());
    EXPECT_EQ(form->LastTransaction.Outcome(), TransactionOutcome::InDoubt);
    EXPECT_FALSE(form->Finished);
    EXPECT_EQ(form->EditErr.Text(), "");
    EXPECT_EQ(form->EditF.Text(), "");
}

// A reversal without an answer: in doubt, and ready to be sent again as it was.
TEST_F(WindowTransactionTest, AnUnansweredReversalStaysReadyToBeSentAgain) {
    const auto sim = StartSimulator({"--scenario", "no-answer"});
    form->UnattendedTimeout = 1;
    form->EditF.SetText("654321");
    form->EditCena.SetText("12");
    form->Button2Click(&form->Button2);
    EXPECT_EQ(form->EditF.Text(), "");
    ASSERT_TRUE(PumpUntil([&] { return form->EditVysl.Text() == texts::TransactionInDoubt(); }));
    EXPECT_EQ(form->EditF.Text(), "654321");
    EXPECT_EQ(form->EditCena.Text(), "12");
}

// The approval comes after the time-out: judged and shown then, and confirmed.
TEST_F(WindowTransactionTest, ALateApprovalIsJudgedWhenItComes) {
    const auto sim = StartSimulator({"--delay-ms", "1500"});
    form->UnattendedTimeout = 0.5;
    form->Button1Click(&form->Button1);
    ASSERT_TRUE(PumpUntil([&] { return form->EditVysl.Text() == texts::TransactionInDoubt(); }));
    EXPECT_FALSE(form->Finished);
    ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
    EXPECT_EQ(form->EditVysl.Text(), texts::TransactionOk());
    EXPECT_EQ(form->EditErr.Text(), "0");
    EXPECT_EQ(form->EditF.Text(), "A7B7C7");
    const auto verdict = sim->WaitForLine("confirmation", std::chrono::milliseconds(2000));
    ASSERT_TRUE(verdict.has_value());
    EXPECT_NE(verdict->find("confirmation received"), std::string::npos) << *verdict;
}

// The connection ends before a final answer: no answer can come, so the
// state is in doubt without waiting out the time-out.
TEST_F(WindowTransactionTest, AConnectionEndedBeforeTheAnswerIsInDoubt) {
    LoopbackPeer peer;
    form->EditPort.SetText(peer.PortText());
    form->UnattendedTimeout = 60;
    form->Button1Click(&form->Button1);
    ASSERT_TRUE(peer.Accept());
    ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
    peer.CloseAccepted();
    ASSERT_TRUE(PumpUntil([&] { return form->EditVysl.Text() == texts::TransactionInDoubt(); }));
    EXPECT_EQ(form->LastTransaction.Phase(), TransactionPhase::Done);
}

// The approval comes and the connection is reset before its confirmation
// can go out: the window reverses it on a new connection with its code and
// amount, and says how that ended. Unanswered, the payment stays in doubt
// with its code and amount ready for "Reverse".
TEST_F(WindowTransactionTest, AnApprovalThatCouldNotBeConfirmedIsReversed) {
    const struct {
        const char* name;
        std::string answer; // to the reversal; empty: none
        const std::string& shown;
    } rows[] = {
        {"reversed", AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "654321", true),
         texts::UnconfirmedReversed()},
        {"declined", AckFrame("TERM0001") + AnswerFrame("TERM0001", "051"), texts::TransactionInDoubt()},
        {"unanswered", "", texts::TransactionInDoubt()},
    };
    form->UnattendedTimeout = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackPeer peer;
        form->EditPort.SetText(peer.PortText());
        form->EditCena.SetText("15");
        form->EditBack.SetText("2,5");
        form->Button1Click(&form->Button1);
        ASSERT_TRUE(peer.Accept());
        ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
        // Once the operator edits the amount, the reversal still undoes the payment's.
        form->EditCena.SetText("99");
        peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "123456", true));
        test_sockets::ResetOnClose(peer.AcceptedFd());
        peer.CloseAccepted();

        ASSERT_TRUE(PumpUntil([&] { return test_sockets::PollReadable(peer.ListenerFd(), 0) > 0; })) << "no reversal";
        ASSERT_TRUE(peer.Accept());
        EXPECT_EQ(form->EditVysl.Text(), texts::ReversingUnconfirmed());
        const std::string reversal = peer.ReadAcceptedFrame();
        // clang-format off
        EXPECT_EQ(std::string(FrameView(reversal).Data()), "\x1C" "B1500\x1C" "F123456\x1C" "T10\x1C" "b250");
        // clang-format on
        if (!row.answer.empty()) peer.Send(row.answer);
        ASSERT_TRUE(PumpUntil([&] { return form->LastTransaction.Phase() == TransactionPhase::Done; }));
        EXPECT_EQ(form->EditVysl.Text(), row.shown);
        EXPECT_EQ(form->LastTransaction.Reversed(), &row.shown == &texts::UnconfirmedReversed());
        if (!form->LastTransaction.Reversed()) {
            EXPECT_EQ(form->EditF.Text(), "123456");
            EXPECT_EQ(form->EditCena.Text(), "15");
            EXPECT_EQ(form->EditBack.Text(), "2,5");
        }
        Settle();                       // what the end queued has run
        EXPECT_FALSE(peer.Accept(200)); // one reversal, no more
    }
}

// A second, different approval after the one that decided, in its write or
// a later one: the first stands, confirmed once; the second is not confirmed
// and is reversed on a new connection with its own code and the payment's
// amount and cashback, the seconds counted while it waits. Not reversed, it
// is in doubt with its own code ready for "Reverse".
TEST_F(WindowTransactionTest, ASecondApprovalIsReversed) {
    const struct {
        const char* name;
        bool oneWrite;
        std::string answer; // to the reversal; empty: none
        bool reversed;
    } rows[] = {
        {"one write, reversed", true, AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "777003", true), true},
        {"a later write, reversal declined", false, AckFrame("TERM0001") + AnswerFrame("TERM0001", "051"), false},
        {"one write, unanswered", true, "", false},
    };
    form->UnattendedTimeout = 2;
    const std::string first = AnswerFrame("TERM0001", "000", "123456", true);
    const std::string second = AnswerFrame("TERM0001", "000", "654321", true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackPeer peer;
        form->EditPort.SetText(peer.PortText());
        form->EditCena.SetText("15");
        form->EditBack.SetText("2,5");
        form->Button1Click(&form->Button1);
        ASSERT_TRUE(peer.Accept());
        ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
        if (row.oneWrite) {
            peer.Send(AckFrame("TERM0001") + first + second);
        } else {
            peer.Send(AckFrame("TERM0001") + first);
            ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
            EXPECT_EQ(form->EditVysl.Text(), texts::TransactionOk());
            peer.Send(second);
        }
        ASSERT_TRUE(PumpUntil([&] { return test_sockets::PollReadable(peer.ListenerFd(), 0) > 0; })) << "no reversal";
        // The payment's connection, closed for the reversal, got one confirmation: the first approval's.
        EXPECT_EQ(peer.ReadAtLeast(peer.AcceptedFd(), std::size_t{1} << 20, 2000).size(), 38u);
        ASSERT_TRUE(peer.Accept());
        // clang-format off
        EXPECT_EQ(std::string(FrameView(peer.ReadAcceptedFrame()).Data()), "\x1C" "B1500\x1C" "F654321\x1C" "T10\x1C" "b250");
        // clang-format on
        if (row.answer.empty())
            ASSERT_TRUE(PumpUntil([&] { return form->EditVysl.Text() == texts::ReversingFor(1); }));
        else
            peer.Send(row.answer);
        ASSERT_TRUE(PumpUntil([&] { return form->LastTransaction.Phase() == TransactionPhase::Done; }));
        EXPECT_EQ(form->LastTransaction.Reversed(), row.reversed);
        EXPECT_EQ(form->LastTransaction.Outcome(), TransactionOutcome::Approved);
        EXPECT_EQ(form->EditVysl.Text(), row.reversed ? texts::TransactionOk() : texts::TransactionInDoubt());
        if (!row.reversed) {
            EXPECT_EQ(form->EditF.Text(), "654321");
            EXPECT_EQ(form->EditCena.Text(), "15");
        }
        Settle();                       // what the end queued has run
        EXPECT_FALSE(peer.Accept(200)); // one reversal, no more
    }
}

// Not to be reversed by the program: the approval stays in doubt, ready for "Reverse".
TEST_F(WindowTransactionTest, WithoutTheReversalTheUnconfirmedApprovalWaitsForTheOperator) {
    LoopbackPeer peer;
    form->ReverseUnconfirmed = false;
    form->EditPort.SetText(peer.PortText());
    form->Button1Click(&form->Button1);
    ASSERT_TRUE(peer.Accept());
    ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
    form->EditCena.SetText("99");
    peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "123456", true));
    test_sockets::ResetOnClose(peer.AcceptedFd());
    peer.CloseAccepted();
    ASSERT_TRUE(PumpUntil([&] { return form->EditVysl.Text() == texts::TransactionInDoubt(); }));
    EXPECT_EQ(form->EditF.Text(), "123456");
    EXPECT_EQ(form->EditCena.Text(), "15");
    Settle(); // what the doubt queued has run
    EXPECT_FALSE(peer.Accept(200));
}

// A second payment while the first waits: the operator is asked. No sends
// nothing and the first keeps waiting; yes gives the first up as in doubt,
// in the log too, and the second goes out.
TEST_F(WindowTransactionTest, ASecondRequestWhileOneWaitsIsAskedFirst) {
    LoopbackPeer peer;
    form->EditPort.SetText(peer.PortText());
    form->UnattendedTimeout = 60;
    form->Button1Click(&form->Button1);
    ASSERT_TRUE(peer.Accept());
    ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
    const std::string firstFrame = form->EditZas.Text();

    goOnWhenAsked = false;
    for (TButton* button : {&form->Button1, &form->ButtonRefund}) button->Click();
    form->EditF.SetText("654321");
    form->Button2.Click();
    EXPECT_EQ(questions, std::vector<std::string>(3, texts::AbandonQuestion()));
    EXPECT_FALSE(peer.Accept(300)) << "a request went out although the operator said no";
    EXPECT_TRUE(form->LastTransaction.AwaitsAnswer());
    EXPECT_EQ(form->EditZas.Text(), firstFrame);
    EXPECT_EQ(LogText().find("abandoned"), std::string::npos);

    goOnWhenAsked = true;
    form->Button1.Click();
    EXPECT_EQ(questions.size(), 4u);
    ASSERT_TRUE(peer.Accept());
    ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
    EXPECT_NE(LogText().find("result> failure (0, 1) exit 2, not delivered: operator window; reason: abandoned "
                             "before a final answer: another request started"),
              std::string::npos)
        << LogText();
    EXPECT_TRUE(form->LastTransaction.AwaitsAnswer()); // the second one

    // Once the answer is in, nothing waits: the next request is not asked about.
    peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "051"));
    ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
    form->Button1.Click();
    EXPECT_EQ(questions.size(), 4u);
    EXPECT_TRUE(peer.Accept());
}
