// The last transaction as the operator sees it in the Qt window: the status
// field names the outcome in its own words, the fields of the last answer
// are cleared as a request goes out, and a second request while one waits
// is asked about in a real question box whose answer decides.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/status_texts.h"
#include "components/operator_question.h"
#include "shared/cp1250.h"
#include "support/child_process.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "tests/qt/window_fixture.h"

namespace {

// The simulator on a free port of 127.0.0.1 with the given options, stopped
// with the test. Started by the tests' own fork and exec, not QProcess: under
// the thread sanitizer QProcess's start left this process marked as a forked
// child, and its next thread ended it.
class Simulator {
public:
    explicit Simulator(const QStringList& options) {
        std::vector<std::string> argv = {ULK_BINARY_DIR "/tools/ulkprog-termsim",
                                         "--port",
                                         "0",
                                         "--confirm-wait-ms",
                                         "1000",
                                         "--auth-code",
                                         "A1B2C3"};
        for (const QString& option : options) argv.push_back(option.toStdString());
        process_ = std::make_unique<ChildProcess>(argv);
        const std::string prefix = "listening on 127.0.0.1:";
        if (const auto line = process_->WaitForLine(prefix, std::chrono::milliseconds(10000)))
            port_ = std::atoi(line->substr(line->find(prefix) + prefix.size()).c_str());
    }
    int Port() const { return port_; }

private:
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

// Answers the next question box with `button` as soon as it is up.
void AnswerTheQuestionWith(QMessageBox::StandardButton button, QString& asked) {
    QTimer::singleShot(20, [button, &asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return AnswerTheQuestionWith(button, asked);
        asked = box->text();
        box->button(button)->click();
    });
}

std::string LogText(const ScopedWorkDir& dir) {
    std::string all;
    for (const auto& path : dir.LogFiles()) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

} // namespace

using WindowTransaction = WindowTest;

TEST_F(WindowTransaction, TheStatusFieldNamesTheOutcome) {
    const struct {
        const char* name;
        QStringList options;
        const char* shown;
        const char* code;
        const char* authorization;
    } rows[] = {
        {"approved", {}, "Transakce úspěšná", "0", "A1B2C3"},
        {"declined", {"--scenario", "decline"}, "Neúspěšná transakce", "51", ""},
        {"no answer", {"--scenario", "no-answer"}, "Nejistý výsledek – ověřte na terminálu", "", ""},
    };
    ScopedWorkDir dir;
    form->UnattendedTimeout = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Simulator terminal(row.options);
        ASSERT_NE(terminal.Port(), 0);
        form->EditErr.SetText("0");
        form->EditF.SetText("123456");
        ShowConnectingTo(terminal.Port());
        Find<QPushButton>("Button1")->click(); // returns once the payment went out
        EXPECT_EQ(Find<QLineEdit>("EditVysl")->text(), QString::fromUtf8("Čekám na odpověď terminálu – 0 s"));
        EXPECT_EQ(Find<QLineEdit>("EditErr")->text(), QString());
        EXPECT_EQ(Find<QLineEdit>("EditF")->text(), QString());
        const QString shown = QString::fromUtf8(row.shown);
        EXPECT_TRUE(PumpUntil([&] { return Find<QLineEdit>("EditVysl")->text() == shown; }))
            << Find<QLineEdit>("EditVysl")->text().toStdString();
        EXPECT_EQ(Find<QLineEdit>("EditErr")->text(), QString::fromLatin1(row.code));
        EXPECT_EQ(Find<QLineEdit>("EditF")->text(), QString::fromLatin1(row.authorization));
    }
    EXPECT_TRUE(OperatorErrors().empty());
}

// "Platba" again while the first waits: the box asks; "No" sends nothing and
// the first keeps waiting, "Yes" gives it up as in doubt in the log and sends the second.
TEST_F(WindowTransaction, ASecondPaymentWhileOneWaitsIsAskedInABox) {
    ScopedWorkDir dir;
    LoopbackPeer peer;
    SetOperatorAnswerForTesting({}); // the window system's own box
    form->UnattendedTimeout = 60;
    ShowConnectingTo(peer.Port());
    Find<QPushButton>("Button1")->click();
    ASSERT_TRUE(peer.Accept());
    ASSERT_FALSE(peer.ReadAcceptedFrame().empty());

    QString asked;
    AnswerTheQuestionWith(QMessageBox::No, asked);
    Find<QPushButton>("Button1")->click();
    EXPECT_EQ(asked.toStdString(), Cp1250ToUtf8(texts::AbandonQuestion()));
    EXPECT_FALSE(peer.Accept(300)) << "sent although the operator said no";
    EXPECT_TRUE(form->LastTransaction.AwaitsAnswer());

    asked.clear();
    AnswerTheQuestionWith(QMessageBox::Yes, asked);
    Find<QPushButton>("Button1")->click();
    EXPECT_FALSE(asked.isEmpty());
    ASSERT_TRUE(peer.Accept());
    ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
    EXPECT_NE(LogText(dir).find("reason: abandoned before a final answer"), std::string::npos) << LogText(dir);
    EXPECT_EQ(Find<QLineEdit>("EditVysl")->text(), QString::fromUtf8("Čekám na odpověď terminálu – 0 s"));
    EXPECT_TRUE(OperatorErrors().empty());
}
