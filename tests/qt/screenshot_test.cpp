// A payment against the terminal simulator, start to finish, through the
// window, and the window drawn at its size afterwards. The pictures in docs/
// are made by scripts/window-picture (state_pictures_test.cpp).
#include <filesystem>

#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include "tests/qt/window_fixture.h"

namespace {

// The simulator, started on a free port of 127.0.0.1 and stopped with the test.
class Simulator {
public:
    Simulator() {
        const QString program = QStringLiteral(ULK_BINARY_DIR "/tools/ulkprog-termsim");
        if (!std::filesystem::exists(program.toStdString())) return;
        process_.start(program,
                       {"--port", "0", "--idle-ms", "10000", "--confirm-wait-ms", "2000", "--auth-code", "A1B2C3"});
        if (!process_.waitForStarted(2000)) return;
        // The first line is "listening on 127.0.0.1:PORT".
        while (!process_.canReadLine() && process_.waitForReadyRead(2000)) {}
        const QString line = QString::fromLatin1(process_.readLine()).trimmed();
        const QString prefix = QStringLiteral("listening on 127.0.0.1:");
        if (line.startsWith(prefix)) port_ = line.mid(prefix.size()).toInt();
    }
    ~Simulator() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(2000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    bool Built() const { return std::filesystem::exists(ULK_BINARY_DIR "/tools/ulkprog-termsim"); }
    int Port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

} // namespace

using WindowPicture = WindowTest;

TEST_F(WindowPicture, PaymentAgainstTheSimulatorShowsTrafficAndTheOutcome) {
    ScopedWorkDir dir;
    Simulator simulator;
    if (!simulator.Built()) GTEST_SKIP() << "ulkprog-termsim is not built";
    ASSERT_GT(simulator.Port(), 0) << "the simulator did not start";
    form->EditIP.SetText("127.0.0.1");
    form->EditPort.SetText(std::to_string(simulator.Port()));
    ShowActive();

    Find<QPushButton>("Button1")->click();
    ASSERT_TRUE(PumpUntil([this] { return form->Finished; })) << "no final answer came";
    PumpFor(std::chrono::milliseconds(100)); // the view's batch and the repaint

    EXPECT_EQ(Find<QLineEdit>("EditVysl")->text(), QString::fromUtf8("Transakce úspěšná"));
    EXPECT_EQ(Find<QLineEdit>("EditErr")->text(), QStringLiteral("0"));
    EXPECT_EQ(form->RespCode, 0);
    EXPECT_EQ(Find<QLineEdit>("EditF")->text(), QStringLiteral("A1B2C3"));
    // Request, acknowledgement, final answer and confirmation, each on a line of its own.
    const QString shown = Find<QPlainTextEdit>("RichEdit2")->toPlainText();
    const QStringList lines = shown.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << shown.toStdString();
    const char* marks[] = {"» <STX>", "« <STX>", "« <STX>", "» <STX>"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i].mid(13, 7), QString::fromUtf8(marks[i])) << i;
    EXPECT_TRUE(lines[2].contains("<FS>R000")) << shown.toStdString();

    const QImage picture = window->grab().toImage();
    EXPECT_EQ(picture.size(), QSize(1005, 532));
}
