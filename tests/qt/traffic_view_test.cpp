// The traffic view as the operator reads it: both directions, one frame a
// line with its time and direction, the bytes outside frames on lines of
// their own; and its own menu in Czech, which copies and saves.
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include "protocol/notation.h"
#include "shared/cp1250.h"
#include "support/frames.h"
#include "tests/qt/window_fixture.h"

namespace {

using WindowTraffic = WindowTest;

// The frames a payment's peer read, each up to its ETX.
std::vector<std::string> FramesOf(const std::string& bytes) {
    std::vector<std::string> frames;
    std::size_t start = 0;
    // Each search starts just past the previous ETX. With ETX at offsets 9 and 19, the slices are
    // substr(0, 10) and substr(10, 10), each keeping its own ETX. Bytes after the last ETX are
    // left out, so a frame that is still arriving is not counted.
    for (std::size_t end = bytes.find(kETX); end != std::string::npos; end = bytes.find(kETX, start)) {
        frames.push_back(bytes.substr(start, end + 1 - start));
        start = end + 1;
    }
    return frames;
}

TEST_F(WindowTraffic, EachFrameOfAPaymentIsALineWithItsTimeAndDirection) {
    // The communication log goes to the working directory, so the payment below must run inside a
    // scratch one.
    ScopedWorkDir dir;
    const std::string noise("\xFF\xFF", 2);
    const std::string ack = AckFrame("TERM0001");
    const std::string answer = AnswerFrame("TERM0001", "000", "A1B2C3", true);
    // The script holds noise, ack and answer by reference. They are declared before the peer and
    // so outlive it.
    LoopbackPeer peer([&](LoopbackPeer& p, int fd) {
        if (p.ReadFrame(fd).empty()) return;
        // A heartbeat and two frames in one write: one read, three lines.
        LoopbackPeer::Write(fd, noise + ack + answer);
        p.ReadFrame(fd); // the confirmation
    });
    ShowConnectingTo(peer.Port());
    Find<QPushButton>("Button1")->click();
    // Five lines are due: request, noise, acknowledgement, answer, confirmation. Waiting for at
    // least five lets a surplus line end the wait and fail at the exact count below, instead of
    // looking like a timeout.
    ASSERT_TRUE(PumpUntil([&] { return form->Finished && form->RichEdit2.Count() >= 5; }))
        << form->RichEdit2.Count() << " lines";
    // The form can list the confirmation before the peer has read it. Without this wait sent[1]
    // could lie past the end of the vector.
    ASSERT_TRUE(PumpUntil([&] { return FramesOf(peer.Received()).size() == 2; })) << "no confirmation came";

    const std::vector<std::string> sent = FramesOf(peer.Received());
    // The two sent frames are taken from what the peer received, so the view is compared with the
    // bytes on the wire and not with a second construction of the request.
    const struct {
        bool sent;
        std::string bytes;
    } expected[] = {{true, sent[0]}, {false, noise}, {false, ack}, {false, answer}, {true, sent[1]}};
    ASSERT_EQ(form->RichEdit2.Count(), std::size(expected));
    auto* view = Find<QPlainTextEdit>("RichEdit2");
    ASSERT_NE(view, nullptr);
    // The form's own list of lines can be ahead of the widget, so the widget is waited for
    // separately. Equal counts also keep the block iterator below valid for every index.
    ASSERT_TRUE(PumpUntil([&] { return view->blockCount() == static_cast<int>(std::size(expected)); }));
    QTextBlock block = view->document()->firstBlock();
    for (std::size_t i = 0; i < std::size(expected); ++i, block = block.next()) {
        SCOPED_TRACE(i);
        const std::string& line = form->RichEdit2.Line(i);
        const auto read = ReadTrafficLine(line);
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(read->sent, expected[i].sent);
        EXPECT_EQ(read->text, Konvert(expected[i].bytes));
        // The list holds Windows-1250 and the widget Unicode, so both sides are compared as UTF-8.
        EXPECT_EQ(block.text().toStdString(), Cp1250ToUtf8(line)) << "the widget shows what the view holds";
    }
}

// Opens the view's menu as a right click does and hands it to `use`, which
// may trigger one of its actions; the menu is closed afterwards.
void WithViewMenu(QPlainTextEdit* view, const std::function<void(QMenu&)>& use) {
    bool seen = false;
    // Queued before the click is sent, because the menu runs while that event is still being
    // handled. Code placed after sendEvent would find it already gone.
    QTimer::singleShot(0, view, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        seen = true;
        use(*menu);
        // Closing the menu lets sendEvent return, also when `use` triggered nothing.
        menu->close();
    });
    const QPoint at(20, 20);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &click);
    EXPECT_TRUE(seen) << "no menu opened";
}

// Compares the whole text including the "&" of the shortcut. A missing item fails the test without
// stopping it and gives null, so callers check the pointer.
QAction* ActionNamed(QMenu& menu, const char* utf8) {
    for (QAction* action : menu.actions())
        if (action->text() == QString::fromUtf8(utf8)) return action;
    ADD_FAILURE() << "no item " << utf8;
    return nullptr;
}

TEST_F(WindowTraffic, TheViewsMenuIsCzechAndCopiesAndSavesWhatItShows) {
    ScopedWorkDir dir;
    ShowActive();
    // Written in UTF-8 here and converted, since the view takes Windows-1250 lines.
    const std::vector<std::string> lines = {Cp("10:00:00.000 » <STX>první<ETX>"), Cp("10:00:00.250 « žluťoučký kůň")};
    for (const auto& line : lines) form->RichEdit2.Add(line);
    // Puts the lines into the widget at once instead of waiting for the batch timer.
    form->RichEdit2.FlushToWidget();
    auto* view = Find<QPlainTextEdit>("RichEdit2");
    ASSERT_NE(view, nullptr);

    // The first opening finds nothing selected, so copying must be disabled. Its "select all"
    // leaves the selection that the second opening copies.
    WithViewMenu(view, [](QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) texts << action->text();
        EXPECT_EQ(texts, QStringList({QString::fromUtf8("&Kopírovat"), QString::fromUtf8("&Vybrat vše"),
                                      QString::fromUtf8("&Uložit do souboru…")}));
        if (QAction* copy = ActionNamed(menu, "&Kopírovat")) {
            EXPECT_FALSE(copy->isEnabled()) << "nothing is selected";
        }
        if (QAction* all = ActionNamed(menu, "&Vybrat vše")) all->trigger();
    });
    // Emptied first, so that the text compared below can only come from the copy action.
    QApplication::clipboard()->clear();
    WithViewMenu(view, [](QMenu& menu) {
        QAction* copy = ActionNamed(menu, "&Kopírovat");
        // A failed assertion here leaves only the lambda; the test itself goes on to the clipboard
        // check.
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isEnabled());
        copy->trigger();
    });
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(Cp1250ToUtf8(lines[0])) + QLatin1Char('\n') +
                                                     QString::fromStdString(Cp1250ToUtf8(lines[1])));

    // Inside the scratch directory, so the saved file disappears with it.
    const std::filesystem::path file = dir.Path() / "provoz.txt";
    bool dialogSeen = false;
    WithViewMenu(view, [&](QMenu& menu) {
        QAction* save = ActionNamed(menu, "&Uložit do souboru…");
        ASSERT_NE(save, nullptr);
        // The save dialog runs inside the action: it is answered from the loop it runs.
        QTimer::singleShot(0, view, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            dialogSeen = true;
            dialog->selectFile(QString::fromStdString(file.string()));
            static_cast<QDialog*>(dialog)->accept(); // accept() is public in QDialog
        });
        save->trigger();
    });
    EXPECT_TRUE(dialogSeen) << "no save dialog opened";
    // Read as binary so that the line ends are compared exactly as stored. Unlike the copied text,
    // the saved one ends its last line too.
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, lines[0] + "\r\n" + lines[1] + "\r\n") << "Windows-1250 with CR LF, as the log";
}

} // namespace
