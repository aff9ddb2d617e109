// An approval whose confirmation could not go out, as the operator sees it in
// the Qt window: the window reverses it on a new connection with the
// payment's own code and amount, even after the amount was typed over, and
// says how that ended. A reversal nobody answers leaves the payment in doubt
// with "Částka", "Cashback" and "Autorizace" filled for "Reverse".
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
        const std::string& shown;
        // What "Částka", "Cashback" and "Autorizace" hold afterwards: the
        // payment's amounts, and its code or, once reversed, the reversal's.
        const char* amount;
        const char* cashback;
        const char* authorization;
    } rows[] = {
        {"reversed", AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "654321", true), 60,
         texts::UnconfirmedReversed(), "15", "2,5", "654321"},
        {"unanswered", "", 1, texts::TransactionInDoubt(), "15", "2,5", "123456"},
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
        // Within its time-out the window says it is reversing; the short one
        // of the unanswered row may have passed by now on a slow machine.
        if (!row.answer.empty()) {
            EXPECT_EQ(Find<QLineEdit>("EditVysl")->text(), Shown(texts::ReversingUnconfirmed()));
        }
        const std::string reversal = peer.ReadAcceptedFrame();
        // The payment's code, amount and cashback, not the amount typed since.
        // clang-format off
        EXPECT_EQ(std::string(FrameView(reversal).Data()), "\x1C" "B1500\x1C" "F123456\x1C" "T10\x1C" "b250");
        // clang-format on
        if (!row.answer.empty()) peer.Send(row.answer);
        const QString shown = Shown(row.shown);
        EXPECT_TRUE(PumpUntil([&] { return Find<QLineEdit>("EditVysl")->text() == shown; }))
            << Find<QLineEdit>("EditVysl")->text().toStdString();
        EXPECT_EQ(amount->text(), QString::fromUtf8(row.amount));
        EXPECT_EQ(cashback->text(), QString::fromUtf8(row.cashback));
        EXPECT_EQ(Find<QLineEdit>("EditF")->text(), QString::fromUtf8(row.authorization));
        EXPECT_FALSE(peer.Accept(300)) << "a second reversal";
    }
}
