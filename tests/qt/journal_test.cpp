// Today's journal in the Qt window: a payment in doubt, its row selected,
// fills the reversal's fields with its own code and amount, and "Reverse"
// sends exactly those; the payment so reversed, and a payment the window
// confirmed as a success, are rows that fill nothing and say why.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <string>

#include "app/journal_rows.h"
#include "shared/cp1250.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "tests/qt/window_fixture.h"

namespace {

bool Holds(const std::string& frame, const std::string& field) {
    return frame.find("\x1C" + field) != std::string::npos;
}

} // namespace

using WindowJournal = WindowTest;

TEST_F(WindowJournal, ARowInDoubtIsReversedWithItsOwnCodeAndAmountAndAPaidOrReversedRowFillsNothing) {
    ScopedWorkDir dir;
    LoopbackPeer peer;
    form->UnattendedTimeout = 60;
    form->ReverseUnconfirmed = false; // the approval in doubt stays for the journal to undo
    form->RefreshJournal();
    auto* list = Find<QListWidget>("ListBox1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 0) << list->item(0)->text().toStdString();

    // A decline and an approval in one write: the answers differ, the
    // approval is not confirmed, and its code is the one to undo.
    ShowConnectingTo(peer.Port());
    Find<QLineEdit>("EditCena")->setText("12.50");
    Find<QLineEdit>("EditBack")->setText("");
    Find<QPushButton>("Button1")->click();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(Holds(peer.ReadAcceptedFrame(), "B1250"));
    peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "051") + AnswerFrame("TERM0001", "000", "A1B2C3", true));
    ASSERT_TRUE(PumpUntil([&] { return list->count() == 1; }));
    // The report's verdict: in doubt ("!"), its answers not read back as one.
    EXPECT_TRUE(list->item(0)->text().startsWith("! ")) << list->item(0)->text().toStdString();
    EXPECT_TRUE(list->item(0)->text().endsWith(QString::fromUtf8("Platba  12.50  nejisté – nečitelné")))
        << list->item(0)->text().toStdString();

    // The fields are the operator's meanwhile: the row puts its own back.
    Find<QLineEdit>("EditCena")->setText("99");
    Find<QLineEdit>("EditBack")->setText("1");
    Find<QLineEdit>("EditF")->setText("");
    list->setCurrentRow(0);
    EXPECT_EQ(Find<QLineEdit>("EditCena")->text(), QString("12.50"));
    EXPECT_EQ(Find<QLineEdit>("EditBack")->text(), QString());
    EXPECT_EQ(Find<QLineEdit>("EditF")->text(), QString("A1B2C3"));
    EXPECT_TRUE(Find<QLineEdit>("EditVysl")->text().startsWith(QString::fromUtf8("Připraveno ke stornu: ")));

    Find<QPushButton>("Button2")->click();
    ASSERT_TRUE(peer.Accept());
    const std::string reversal = peer.ReadAcceptedFrame();
    EXPECT_TRUE(Holds(reversal, "T10")) << reversal;
    EXPECT_TRUE(Holds(reversal, "FA1B2C3")) << reversal;
    EXPECT_TRUE(Holds(reversal, "B1250")) << reversal;
    EXPECT_FALSE(Holds(reversal, "b")) << reversal;
    peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "900001", true));
    ASSERT_TRUE(PumpUntil([&] { return list->count() == 2; }));
    EXPECT_TRUE(list->item(0)->text().contains(QString::fromUtf8("Storno  12.50  schváleno")))
        << list->item(0)->text().toStdString();
    EXPECT_TRUE(list->item(1)->text().endsWith(QString::fromUtf8("Platba  12.50  stornováno")))
        << list->item(1)->text().toStdString();

    Find<QLineEdit>("EditCena")->setText("7");
    Find<QLineEdit>("EditF")->setText("");
    list->setCurrentRow(1);
    EXPECT_EQ(Find<QLineEdit>("EditCena")->text(), QString("7"));
    EXPECT_EQ(Find<QLineEdit>("EditF")->text(), QString());
    EXPECT_EQ(Find<QLineEdit>("EditVysl")->text().toStdString(),
              Cp1250ToUtf8(JournalNoUndoText(JournalNoUndo::AlreadyReversed)));

    // A payment approved and confirmed: the window told its till success.
    Find<QLineEdit>("EditCena")->setText("3");
    Find<QPushButton>("Button1")->click();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(Holds(peer.ReadAcceptedFrame(), "B300"));
    peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "C3D4E5", true));
    ASSERT_TRUE(PumpUntil([&] { return list->count() == 3; }));
    ASSERT_FALSE(peer.ReadAcceptedFrame().empty()); // the confirmation, logged before the list was read
    EXPECT_TRUE(list->item(0)->text().endsWith(QString::fromUtf8("Platba  3.00  schváleno")))
        << list->item(0)->text().toStdString();

    Find<QLineEdit>("EditCena")->setText("7");
    Find<QLineEdit>("EditF")->setText("");
    list->setCurrentRow(0);
    EXPECT_EQ(Find<QLineEdit>("EditCena")->text(), QString("7"));
    EXPECT_EQ(Find<QLineEdit>("EditF")->text(), QString());
    EXPECT_EQ(Find<QLineEdit>("EditVysl")->text().toStdString(),
              Cp1250ToUtf8(JournalNoUndoText(JournalNoUndo::ConfirmedSuccess)));
}
