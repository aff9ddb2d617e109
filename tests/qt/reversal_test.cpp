// An approval whose confirmation could not go out, as the operator sees it in
// the Qt window: the window reverses it on a new connection with the
// payment's own code and amount, even after the amount was typed over, and
// says how that ended, also when the reversal's answer comes after its
// time-out. A reversal nobody answers leaves the payment in doubt with
// "Částka", "Cashback" and "Autorizace" filled for "Reverse". A second,
// different approval after the one that decided is reversed by its own code.
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "app/status_texts.h"
#include "protocol/frame_layout.h"
#include "shared/cp1250.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "tests/qt/window_fixture.h"

namespace {

QString Shown(const std::string& cp1250) { return QString::fromStdString(Cp1250ToUtf8(cp1250)); }

} // namespace

using WindowReversal = WindowTest;

TEST_F(WindowReversal, AnApprovalThatCouldNotBeConfirmedIsReversedThroughTheWindow) {
    const struct {
        const char* name;
        std::string answer; // to the reversal; empty: none comes
        double timeout;     // seconds the window waits for the reversal's answer
        bool late;          // the answer comes once the window shows the payment in doubt
        const std::string& shown;
        const char* error; // "Kód chyby" afterwards
        // What "Částka", "Cashback" and "Autorizace" hold afterwards: the
        // payment's amounts, and its code or, once reversed, the reversal's.
        const char* amount;
        const char* cashback;
        const char* authorization;
    } rows[] = {
        {"reversed", AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "654321", true), 60, false,
         texts::UnconfirmedReversed(), "0", "15", "2,5", "654321"},
        {"unanswered", "", 1, false, texts::TransactionInDoubt(), "", "15", "2,5", "123456"},
        // After the time-out the reversal's connection still brings the
        // reversal's answer, never a new approval of the payment.
        {"reversed after its time-out", AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "654321", true), 1, true,
         texts::UnconfirmedReversed(), "0", "15", "2,5", "654321"},
        {"reversal declined after its time-out", AckFrame("TERM0001") + AnswerFrame("TERM0001", "051"), 1, true,
         texts::TransactionInDoubt(), "51", "15", "2,5", "123456"},
    };
    ScopedWorkDir dir;
    ShowActive();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        form->UnattendedTimeout = row.timeout;
        LoopbackPeer peer;
        form->EditIP.SetText("127.0.0.1");
        form->EditPort.SetText(peer.PortText());
        auto* amount = Find<QLineEdit>("EditCena");
        auto* cashback = Find<QLineEdit>("EditBack");
        amount->selectAll();
        TypeText(amount, "15");
        cashback->selectAll();
        TypeText(cashback, "2,5");
        Find<QPushButton>("Button1")->click();
        ASSERT_TRUE(peer.Accept());
        ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
        // The operator types another amount while the payment waits.
        amount->selectAll();
        TypeText(amount, "99");
        // Approved, then the connection is reset before the window has read
        // it: its confirmation cannot go out.
        peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "123456", true));
        test_sockets::ResetOnClose(peer.AcceptedFd());
        peer.CloseAccepted();

        ASSERT_TRUE(PumpUntil([&] { return test_sockets::PollReadable(peer.ListenerFd(), 0) > 0; }))
            << "no reversal; the window shows " << Find<QLineEdit>("EditVysl")->text().toStdString();
        ASSERT_TRUE(peer.Accept());
        // Within its time-out the window says it is reversing, with the
        // seconds once one has passed (on a slow machine it may have); the
        // short time-out of the other rows may have passed by now.
        if (!row.answer.empty() && !row.late) {
            const QString shown = Find<QLineEdit>("EditVysl")->text();
            bool reversing = shown == Shown(texts::ReversingUnconfirmed());
            for (int s = 1; s < 60 && !reversing; ++s) reversing = shown == Shown(texts::ReversingFor(s));
            EXPECT_TRUE(reversing) << shown.toStdString();
        }
        const std::string reversal = peer.ReadAcceptedFrame();
        // The payment's code, amount and cashback, not the amount typed since.
        // clang-format off
        EXPECT_EQ(std::string(FrameView(reversal).Data()), "\x1C" "B1500\x1C" "F123456\x1C" "T10\x1C" "b250");
        // clang-format on
        if (row.late) {
            ASSERT_TRUE(PumpUntil([&] {
                return Find<QLineEdit>("EditVysl")->text() == Shown(texts::TransactionInDoubt());
            })) << Find<QLineEdit>("EditVysl")->text().toStdString();
        }
        if (!row.answer.empty()) peer.Send(row.answer);
        const QString shown = Shown(row.shown);
        // The answer read shows its code, so a state already shown is not taken for the answer's.
        EXPECT_TRUE(PumpUntil([&] {
            return Find<QLineEdit>("EditVysl")->text() == shown &&
                   Find<QLineEdit>("EditErr")->text() == QString::fromUtf8(row.error);
        })) << Find<QLineEdit>("EditVysl")->text().toStdString()
            << " " << Find<QLineEdit>("EditErr")->text().toStdString();
        EXPECT_EQ(amount->text(), QString::fromUtf8(row.amount));
        EXPECT_EQ(cashback->text(), QString::fromUtf8(row.cashback));
        EXPECT_EQ(Find<QLineEdit>("EditF")->text(), QString::fromUtf8(row.authorization));
        EXPECT_FALSE(peer.Accept(300)) << "a second reversal";
    }
}

// After the approval that decided (A), a second, different one (B) in the
// same write: B is reversed on a new connection by its own code with the
// payment's amount and cashback. Reversed, the payment stands with A's code;
// unanswered, it is in doubt with B's code ready for "Reverse", never A's.
TEST_F(WindowReversal, ASecondApprovalIsReversedByItsOwnCode) {
    const struct {
        const char* name;
        std::string answer; // to the reversal; empty: none comes
        double timeout;
        const std::string& shown;
        const char* authorization;
    } rows[] = {
        {"reversed", AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "777003", true), 60, texts::TransactionOk(),
         "123456"},
        {"unanswered", "", 1, texts::TransactionInDoubt(), "654321"},
    };
    ScopedWorkDir dir;
    ShowActive();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        form->UnattendedTimeout = row.timeout;
        LoopbackPeer peer;
        form->EditIP.SetText("127.0.0.1");
        form->EditPort.SetText(peer.PortText());
        auto* amount = Find<QLineEdit>("EditCena");
        auto* cashback = Find<QLineEdit>("EditBack");
        amount->selectAll();
        TypeText(amount, "15");
        cashback->selectAll();
        TypeText(cashback, "2,5");
        Find<QPushButton>("Button1")->click();
        ASSERT_TRUE(peer.Accept());
        ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
        peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "123456", true) +
                  AnswerFrame("TERM0001", "000", "654321", true));

        ASSERT_TRUE(PumpUntil([&] { return test_sockets::PollReadable(peer.ListenerFd(), 0) > 0; }))
            << "no reversal; the window shows " << Find<QLineEdit>("EditVysl")->text().toStdString();
        ASSERT_TRUE(peer.Accept());
        // clang-format off
        EXPECT_EQ(std::string(FrameView(peer.ReadAcceptedFrame()).Data()), "\x1C" "B1500\x1C" "F654321\x1C" "T10\x1C" "b250");
        // clang-format on
        if (!row.answer.empty()) peer.Send(row.answer);
        ASSERT_TRUE(PumpUntil([&] { return form->LastTransaction.Phase() == TransactionPhase::Done; }));
        EXPECT_EQ(Find<QLineEdit>("EditVysl")->text(), Shown(row.shown));
        EXPECT_EQ(Find<QLineEdit>("EditErr")->text(), QString("0"));
        EXPECT_EQ(Find<QLineEdit>("EditF")->text(), QString::fromUtf8(row.authorization));
        EXPECT_EQ(amount->text(), QString("15"));
        EXPECT_EQ(cashback->text(), QString("2,5"));
        EXPECT_FALSE(peer.Accept(300)) << "a second reversal";
    }
}
