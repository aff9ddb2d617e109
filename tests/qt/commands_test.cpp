// The buttons run their handlers with themselves as sender: the three
// transaction buttons send their requests over a fresh connection, the clear
// button empties the view alone, and texts cross the widgets in Windows-1250.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include "protocol/frame.h"
#include "shared/cp1250.h"
#include "support/loopback_peer.h"
#include "tests/qt/window_fixture.h"

namespace {

// Each test sets texts through the form's fields, drives the real widgets with clicks or key
// presses, and then compares what the form holds, what the widget shows and, where a connection is
// involved, what the loopback peer received. Form texts are Windows-1250 bytes and widget texts
// Unicode, so both sides are checked separately. The peer must be listening before the form is
// shown with its port, and fields that shape a request must be filled before the click.
struct RequestCase {
    const char* button;
    const char* cashback;
    const char* authorization;
    // Every field begins with the separator 0x1C. The rows end the literal right after \x1C
    // because B, F and b are hex digits and would be read as part of the escape. Amounts travel in
    // hundredths without a decimal sign: 15 becomes B1500 and a cashback of 2,5 becomes b250.
    std::string data; // the frame's data block, as it must arrive
};

// Amount "15" and variable symbol "0123456789" are the window's initial texts.
const RequestCase kRequests[] = {
    {"Button1", "", "",
     "\x1C"
     "B1500"
     "\x1C"
     "T00"
     "\x1C"
     "S0123456789"},
    {"Button1", "2,5", "",
     "\x1C"
     "B1500"
     "\x1C"
     "T00"
     "\x1C"
     "S0123456789"
     "\x1C"
     "b250"},
    // The refund differs from the payment only by the button's name, and never carries the cashback.
    {"ButtonRefund", "2,5", "",
     "\x1C"
     "B1500"
     "\x1C"
     "T04"
     "\x1C"
     "S0123456789"},
    {"Button2", "2,5", "654321",
     "\x1C"
     "B1500"
     "\x1C"
     "F654321"
     "\x1C"
     "T10"
     "\x1C"
     "b250"},
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of RequestCase; a
// failing case then prints as Button1 cashback '2,5'.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.button << " cashback '" << c.cashback << "'"; }

class WindowRequest : public WindowTest, public ::testing::WithParamInterface<RequestCase> {};

// A null button records a fatal failure but returns from this helper only; the calling test goes
// on to its next assertion.
void Click(QPushButton* button) {
    ASSERT_NE(button, nullptr);
    button->click();
}

} // namespace

TEST_P(WindowRequest, ClickSendsItsRequestToTheTerminal) {
    const RequestCase& c = GetParam();
    ScopedWorkDir dir;
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Listening());
    form->EditBack.SetText(c.cashback);
    form->EditF.SetText(c.authorization);
    ShowConnectingTo(peer.Port());

    Click(Find<QPushButton>(c.button));
    // A listening socket completes the handshake from its backlog, so the click can connect before
    // Accept is called on this same thread.
    ASSERT_TRUE(peer.Accept()) << "no connection came";
    const std::string frame = peer.ReadAcceptedFrame();
    const FrameView view(frame);
    // This has to stop the test: front() and back() below are undefined on an empty string.
    ASSERT_TRUE(view.HoldsHeader()) << "no frame came";

    EXPECT_EQ(frame.front(), '\x02');
    EXPECT_EQ(view.Tag(), "B001");
    EXPECT_EQ(view.TerminalId(), "        ");
    const std::string data(view.Data());
    EXPECT_EQ(data, c.data);
    // Length and checksum cover the data block alone, separators included. The first row has 6 + 4
    // + 12 = 22 bytes, hex 16.
    EXPECT_EQ(view.LengthField(), HexField(static_cast<std::uint32_t>(c.data.size())));
    EXPECT_EQ(view.CrcField(), HexField(Crc16(c.data)));
    EXPECT_EQ(frame.back(), '\x03');

    // The window shows what went out, as it went out.
    EXPECT_EQ(Find<QLineEdit>("EditZas")->text().toStdString(), Cp1250ToUtf8(form->EditZas.Text()));
    // Out, it waits for the terminal's answer.
    EXPECT_EQ(Find<QLineEdit>("EditVysl")->text(), QString::fromUtf8("Čekám na odpověď terminálu – 0 s"));
    // The one request leaves one log file in the scoped directory; the clear test below expects
    // none.
    EXPECT_EQ(dir.LogFiles().size(), 1u);
}

// Two rows share Button1, so the suffix keeps the test names unique, as GoogleTest requires:
// Button1 and Button1WithCashback. A further row with the same button and a cashback would clash.
INSTANTIATE_TEST_SUITE_P(Buttons, WindowRequest, ::testing::ValuesIn(kRequests), [](const auto& info) {
    return std::string(info.param.button) + (info.param.cashback[0] ? "WithCashback" : "");
});

using WindowClear = WindowTest;

TEST_F(WindowClear, ClearEmptiesTheViewAndNothingElse) {
    ScopedWorkDir dir;
    form->RichEdit2.Add("<STX>first<ETX>");
    form->RichEdit2.Add("<STX>second<ETX>");
    // Added lines reach the widget in a later batch; flushing puts both there before the block
    // count is asserted.
    form->RichEdit2.FlushToWidget();
    form->EditVysl.SetText(Cp("Transakce úspěšná"));
    form->EditErr.SetText("0");
    form->EditF.SetText("123456");
    form->ConnState = kConnConnected;
    form->RespCode = 0;
    form->TermId = "TERM0001";
    form->Finished = true;
    ShowActive();

    std::vector<std::pair<QLineEdit*, QString>> edits;
    // Taken after the window is shown, so a text that showing might change is not blamed on the
    // click.
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) edits.emplace_back(edit, edit->text());
    auto* view = Find<QPlainTextEdit>("RichEdit2");
    auto* clear = Find<QPushButton>("ButtonDel");
    ASSERT_TRUE(view != nullptr && clear != nullptr);
    ASSERT_EQ(view->blockCount(), 2);

    for (int round = 0; round < 2; ++round) { // the second on an empty view
        SCOPED_TRACE(round);
        clear->click();
        // Gives a batch still pending time to land: a line left in the queue would reappear in the
        // widget here.
        PumpFor(std::chrono::milliseconds(60));
        EXPECT_TRUE(view->toPlainText().isEmpty());
        EXPECT_EQ(form->RichEdit2.Count(), 0u);
        for (const auto& [edit, text] : edits) EXPECT_EQ(edit->text(), text) << edit->objectName().toStdString();
        EXPECT_EQ(form->ConnState, kConnConnected);
        EXPECT_EQ(form->RespCode, 0);
        EXPECT_EQ(form->TermId, "TERM0001");
        EXPECT_TRUE(form->Finished);
        EXPECT_TRUE(form->EditIP.Enabled());
        EXPECT_TRUE(dir.LogFiles().empty());
    }

    form->RichEdit2.Add("<STX>third<ETX>");
    PumpUntil([view] { return !view->toPlainText().isEmpty(); }, std::chrono::milliseconds(2000));
    // An empty document also has one block, so this rules out a blank line above the new one,
    // while the text check below is what fails if the line never came.
    EXPECT_EQ(view->blockCount(), 1);
    EXPECT_EQ(view->document()->firstBlock().text(), QStringLiteral("<STX>third<ETX>"));
}

using WindowClose = WindowTest;

TEST_F(WindowClose, ClosingTheWindowClosesTheConnection) {
    LoopbackPeer peer;
    ASSERT_TRUE(OpenConnectionTo(peer));

    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(form->ClientSocket1.Active());
    EXPECT_TRUE(peer.ReadAcceptedFrame(1000).empty()) << "the peer sees the end, not data";
    // Closing ends the socket only: the state and the status text stay as the connection left
    // them.
    EXPECT_EQ(form->ConnState, kConnConnected);
    EXPECT_EQ(form->EditVysl.Text(), Cp("Připojení úspěšné"));
}

using WindowTexts = WindowTest;

TEST_F(WindowTexts, CzechStatusFromAHandlerShowsAsUnicode) {
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Listening());
    ShowConnectingTo(peer.Port());

    // Nothing is pumped or accepted before the checks, so the handler must have connected and set
    // its status by the time click() returns.
    Find<QPushButton>("ButtonOpen")->click();
    EXPECT_EQ(Find<QLineEdit>("EditVysl")->text(), QString::fromUtf8("Připojení úspěšné"));
    EXPECT_EQ(form->EditVysl.Text(), "P\xF8ipojen\xED \xFAsp\xEC\x9A"
                                     "n\xE9"); // the same in Windows-1250
    // The attempt disables the address fields, in the window too.
    EXPECT_FALSE(Find("EditIP")->isEnabled());
    EXPECT_FALSE(Find("EditPort")->isEnabled());
    EXPECT_TRUE(form->ClientSocket1.Active());
}

TEST_F(WindowTexts, TypedTextIsStoredAsWindows1250) {
    ShowActive();
    auto* edit = Find<QLineEdit>("EditVS");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(FocusOn("EditVS"), nullptr);
    edit->clear();
    TypeText(edit, QString::fromUtf8("č"));
    EXPECT_EQ(form->EditVS.Text(), "\xE8");
    // A character that Windows-1250 lacks does not enter the field; the
    // others typed with it do.
    TypeText(edit, QString::fromUtf8("ñŽ日€"));
    EXPECT_EQ(edit->text(), QString::fromUtf8("čŽ€"));
    EXPECT_EQ(form->EditVS.Text(), "\xE8\x8E\x80");
}

// Pasted text that holds such a character does not enter at all: the field
// keeps its text, and a request sends what the field shows.
TEST_F(WindowTexts, PasteWithoutAWindows1250FormLeavesTheFieldAsItWas) {
    ScopedWorkDir dir;
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Listening());
    form->EditVS.SetText("42");
    ShowConnectingTo(peer.Port());
    for (const char* name : {"EditCena", "EditVS", "EditZas"}) {
        SCOPED_TRACE(name);
        auto* edit = Find<QLineEdit>(name);
        ASSERT_NE(FocusOn(name), nullptr);
        const QString before = edit->text();
        // End drops any selection and puts the cursor last; otherwise a paste could replace the
        // text instead of extending it.
        PressKey(edit, Qt::Key_End);
        for (const char* pasted : {"5日", "\xF0\x9F\x92\xB3", "ñ"}) { // CJK, a card emoji, n with tilde
            QGuiApplication::clipboard()->setText(QString::fromUtf8(pasted));
            PressKey(edit, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(edit->text(), before) << pasted;
        }
        // The counterpart that must succeed: it shows that clipboard and shortcut work, so the
        // refusals above mean something. The two Backspaces then restore the text that the request
        // at the end relies on.
        QGuiApplication::clipboard()->setText(QString::fromUtf8("Čě"));
        PressKey(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), before + QString::fromUtf8("Čě"));
        PressKey(edit, Qt::Key_Backspace);
        PressKey(edit, Qt::Key_Backspace);
        EXPECT_EQ(edit->text(), before);
    }
    // Č alone would fit, but one unfit character refuses the whole paste, so the request still
    // carries S42.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("Č日"));
    ASSERT_NE(FocusOn("EditVS"), nullptr);
    PressKey(Find<QLineEdit>("EditVS"), Qt::Key_V, Qt::ControlModifier);
    Find<QPushButton>("Button1")->click();
    ASSERT_TRUE(peer.Accept()) << "no connection came";
    const std::string frame = peer.ReadAcceptedFrame();
    EXPECT_EQ(std::string(FrameView(frame).Data()), "\x1C"
                                                    "B1500\x1CT00\x1CS42");
}

TEST_F(WindowTexts, SendFieldKeepsTextsLongerThanALineEditsUsualLimit) {
    // QLineEdit cuts texts at 32767 characters unless its limit is raised; this one has 40010.
    const std::string longText = "<STX>" + std::string(40000, 'A') + "<ETX>";
    form->EditZas.SetText(longText);
    EXPECT_EQ(form->EditZas.Text(), longText);
    EXPECT_EQ(Find<QLineEdit>("EditZas")->text().size(), static_cast<qsizetype>(longText.size()));
}
