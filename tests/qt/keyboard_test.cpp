// The keyboard: Tab moves through the controls in the window's order and
// skips disabled fields, read-only fields refuse typing but allow selecting
// and copying, and Enter and Esc start no command anywhere.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "tests/qt/window_fixture.h"

namespace {

const QStringList kTabOrder = {"EditIP",       "EditPort", "ButtonOpen", "ButtonZas", "ButtonHB",
                               "ButtonClose",  "EditZas",  "EditVysl",   "EditErr",   "ButtonDel",
                               "RichEdit2",    "Button1",  "EditCena",   "EditVS",    "EditBack",
                               "ButtonRefund", "Button2",  "EditF",      "ListBox1"};

struct TabCase {
    const char* what;
    bool addressFieldsEnabled;
};

void PrintTo(const TabCase& c, std::ostream* os) { *os << c.what; }

class WindowKeyboard : public WindowTest, public ::testing::WithParamInterface<TabCase> {};

// Presses Tab (or Shift+Tab) once per control and notes where the focus goes.
QStringList WalkFocus(int presses, bool backwards) {
    QStringList visited;
    for (int i = 0; i < presses; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) break;
        if (backwards)
            PressKey(focused, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            PressKey(focused, Qt::Key_Tab);
        visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    return visited;
}

} // namespace

TEST_P(WindowKeyboard, TabAndShiftTabFollowTheWindowOrderSkippingDisabledFields) {
    const TabCase& c = GetParam();
    QStringList expected = kTabOrder;
    if (!c.addressFieldsEnabled) {
        // What a first connection attempt leaves behind.
        form->EditIP.SetEnabled(false);
        form->EditPort.SetEnabled(false);
        expected.removeAll("EditIP");
        expected.removeAll("EditPort");
    }
    ShowActive();
    ASSERT_NE(FocusOn(expected.front().toLatin1().constData()), nullptr);

    // Forward round: every control once, then back to the first.
    QStringList forward = expected.mid(1);
    forward << expected.front();
    EXPECT_EQ(WalkFocus(static_cast<int>(expected.size()), false), forward);

    QStringList backward;
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) backward << *it;
    EXPECT_EQ(WalkFocus(static_cast<int>(expected.size()), true), backward);
}

INSTANTIATE_TEST_SUITE_P(Fields, WindowKeyboard,
                         ::testing::Values(TabCase{"AllEnabled", true}, TabCase{"AddressDisabled", false}),
                         [](const auto& info) { return std::string(info.param.what); });

using WindowReadOnly = WindowTest;

TEST_F(WindowReadOnly, StatusFieldsRefuseTypingButCanBeSelectedAndCopied) {
    form->EditErr.SetText("10061");
    ShowActive();
    for (const char* name : {"EditVysl", "EditErr"}) {
        SCOPED_TRACE(name);
        auto* edit = Find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr);
        const QString before = edit->text();
        ASSERT_FALSE(before.isEmpty());
        ASSERT_NE(FocusOn(name), nullptr);

        TypeText(edit, "abc");
        PressKey(edit, Qt::Key_Backspace);
        PressKey(edit, Qt::Key_Home);
        PressKey(edit, Qt::Key_Delete);
        PressKey(edit, Qt::Key_V, Qt::ControlModifier); // paste
        EXPECT_EQ(edit->text(), before);

        PressKey(edit, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(edit->selectedText(), before);
        PressKey(edit, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
        PressKey(edit, Qt::Key_X, Qt::ControlModifier); // cut must not remove
        EXPECT_EQ(edit->text(), before);
    }
    EXPECT_EQ(form->EditVysl.Text(), Cp("Nepřipojeno"));
    EXPECT_EQ(form->EditErr.Text(), "10061");
}

TEST_F(WindowReadOnly, ReceivedViewRefusesTypingButCanBeSelectedAndCopied) {
    form->RichEdit2.Add("<STX>B001TERM0001<ETX>");
    form->RichEdit2.FlushToWidget();
    ShowActive();
    auto* view = Find<QPlainTextEdit>("RichEdit2");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(FocusOn("RichEdit2"), nullptr);

    TypeText(view, "xyz");
    PressKey(view, Qt::Key_Return);
    PressKey(view, Qt::Key_Backspace);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("<STX>B001TERM0001<ETX>"));

    PressKey(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("<STX>B001TERM0001<ETX>"));
    PressKey(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<STX>B001TERM0001<ETX>"));
    EXPECT_EQ(form->RichEdit2.Count(), 1u);
}

using WindowEnterEsc = WindowTest;

TEST_F(WindowEnterEsc, EnterAndEscStartNoCommandOnAnyControl) {
    ScopedWorkDir dir;
    // Any connection attempt would fail at once on the empty address, and
    // leave its marks: a status text, the code 1110, disabled address fields.
    form->EditIP.SetText("");
    form->EditF.SetText("123456"); // so that a reversal would be built
    form->RichEdit2.Add("line");
    form->RichEdit2.FlushToWidget();
    const std::string sendText = form->EditZas.Text();
    ShowActive();

    for (const QString& name : kTabOrder) {
        SCOPED_TRACE(name.toStdString());
        QWidget* widget = FocusOn(name.toLatin1().constData());
        ASSERT_NE(widget, nullptr);
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) PressKey(widget, key);
        PumpFor(std::chrono::milliseconds(5));
        EXPECT_EQ(form->EditVysl.Text(), Cp("Nepřipojeno"));
        EXPECT_EQ(form->EditErr.Text(), "");
        EXPECT_EQ(form->EditZas.Text(), sendText);
        EXPECT_TRUE(form->EditIP.Enabled());
        EXPECT_EQ(form->RichEdit2.Count(), 1u);
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_TRUE(dir.LogFiles().empty());

    // The same keys do reach the controls: Space on a button is a click.
    QWidget* del = FocusOn("ButtonDel");
    ASSERT_NE(del, nullptr);
    PressKey(del, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(form->RichEdit2.Count(), 0u);
}
