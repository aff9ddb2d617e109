// One picture of the window for each state of the last transaction, the ones
// in docs/: each state reached through the window's own fields and buttons
// against a terminal played on 127.0.0.1 with fixed answers, in a fresh
// window each. Written only when ULK_WINDOW_PICTURES names a folder
// (scripts/window-picture); the states themselves are tested on their own.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/status_texts.h"
#include "qt/form_window.h"
#include "shared/cp1250.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "support/window_states.h"
#include "tests/qt/window_fixture.h"

namespace {

using window_states::kPictures;
using window_states::ShownFor;
using window_states::State;

// The picture's file.
std::string FileOf(const window_states::Picture& picture) { return std::string("window") + picture.suffix + ".png"; }

} // namespace

using WindowStatePictures = WindowTest;

TEST_F(WindowStatePictures, EachStateOfTheLastTransaction) {
    // Taken before the working directory moves to the log's temporary one.
    const char* folder = std::getenv("ULK_WINDOW_PICTURES");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "ULK_WINDOW_PICTURES names no folder";
    const std::filesystem::path target = std::filesystem::absolute(folder);
    std::filesystem::create_directories(target);
    ScopedWorkDir dir;
    for (const auto& picture : kPictures) {
        SCOPED_TRACE(FileOf(picture));
        form.reset();
        form = std::make_unique<TForm1>();
        window = dynamic_cast<QtFormWindow*>(form->Window())->Widget();
        // Created as the program creates it: each state's window names its run in the
        // log, so the journal reads each one apart, as it reads the program's.
        form->DoCreate();
        // Past its time-out only the state "in doubt" is reached.
        form->UnattendedTimeout = picture.state == State::InDoubt ? 1 : 60;
        LoopbackPeer terminal;
        ShowConnectingTo(terminal.Port());
        auto* amount = Find<QLineEdit>("EditCena");
        amount->selectAll();
        TypeText(amount, picture.state == State::NotSent ? "-25" : "25");
        // As a mouse click leaves it: the focus on the button, no caret blinking in a field.
        FocusOn("Button1");
        Find<QPushButton>("Button1")->click();
        const std::string ack = AckFrame("TERM0001");
        if (picture.state != State::NotSent) {
            ASSERT_TRUE(terminal.Accept());
            ASSERT_FALSE(terminal.ReadAcceptedFrame().empty());
        }
        switch (picture.state) {
        case State::Approved:
            terminal.Send(ack + AnswerFrame("TERM0001", "000", "A1B2C3", true));
            ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
            break;
        case State::Declined: terminal.Send(ack + AnswerFrame("TERM0001", "051")); break;
        case State::Waiting:
        case State::InDoubt: terminal.Send(ack); break;
        case State::NotSent: break;
        case State::Reversed:
            // Approved, then reset before the confirmation could go out: the
            // window reverses it on a new connection, which approves.
            terminal.Send(ack + AnswerFrame("TERM0001", "000", "A1B2C3", true));
            test_sockets::ResetOnClose(terminal.AcceptedFd());
            terminal.CloseAccepted();
            ASSERT_TRUE(PumpUntil([&] { return test_sockets::PollReadable(terminal.ListenerFd(), 0) > 0; }));
            ASSERT_TRUE(terminal.Accept());
            ASSERT_FALSE(terminal.ReadAcceptedFrame().empty());
            terminal.Send(ack + AnswerFrame("TERM0001", "000", "900001", true));
            break;
        }
        const QString shown = QString::fromStdString(Cp1250ToUtf8(ShownFor(picture.state)));
        auto* view = Find<QPlainTextEdit>("RichEdit2");
        // Every received frame in the view, and the view's batch in the widget.
        ASSERT_TRUE(PumpUntil([&] {
            std::size_t received = 0;
            for (std::size_t i = 0; i < form->RichEdit2.Count(); ++i) {
                const auto line = ReadTrafficLine(form->RichEdit2.Line(i));
                if (line && !line->sent) ++received;
            }
            const int inWidget = view->toPlainText().isEmpty() ? 0 : view->blockCount();
            return Find<QLineEdit>("EditVysl")->text() == shown && received == picture.framesReceived &&
                   static_cast<std::size_t>(inWidget) == form->RichEdit2.Count();
        })) << Find<QLineEdit>("EditVysl")->text().toStdString();
        // The peer's port is the system's choice: the picture shows the default.
        form->EditPort.SetText("2050");
        const QImage image = window->grab().toImage();
        EXPECT_EQ(image.size(), QSize(1005, 532));
        EXPECT_TRUE(image.save(QString::fromStdString((target / FileOf(picture)).string()), "PNG"));
    }
}
