// A terminal that floods the connection: every read event is a line of the
// view and of the log, the view keeps only its newest lines, and the window
// keeps up, because the view takes its lines in batches.
#include <fstream>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include "support/loopback_peer.h"
#include "tests/qt/window_fixture.h"

namespace {
constexpr int kChunks = 100000;
std::string Chunk(int i) { return "x" + std::to_string(i); }
} // namespace

using WindowFlood = WindowTest;

TEST_F(WindowFlood, HundredThousandReadEventsFillTheViewToItsLimitAndAllReachTheLog) {
    ScopedWorkDir dir;
    LoopbackPeer peer;
    ASSERT_TRUE(OpenConnectionTo(peer));

    // One chunk per read event: the next goes out once the last one was read,
    // so the stream never merges two of them.
    int readEvents = 0;
    auto handler = form->ClientSocket1.OnRead;
    form->ClientSocket1.OnRead = [&](TObject* sender, TCustomWinSocket* socket) {
        ++readEvents;
        handler(sender, socket);
    };
    // A guard against a read event that never comes, not a measure of
    // speed: each chunk has its own time, however slow the build or the
    // machine is overall.
    for (int i = 0; i < kChunks; ++i) {
        ASSERT_TRUE(peer.Send(Chunk(i)));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (readEvents <= i) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "stuck at chunk " << i;
            Application()->ProcessMessagesWaiting(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(readEvents, kChunks);

    auto* view = Find<QPlainTextEdit>("RichEdit2");
    ASSERT_NE(view, nullptr);
    // Each line is the time, the mark of a received piece and the chunk.
    const auto shownChunk = [](const QString& line) { return line.mid(15); };
    ASSERT_TRUE(PumpUntil([&] {
        return shownChunk(view->document()->lastBlock().text()) == QString::fromStdString(Chunk(kChunks - 1));
    }));
    EXPECT_EQ(form->RichEdit2.Count(), TRichEdit::kMaxLines);
    EXPECT_EQ(view->blockCount(), static_cast<int>(TRichEdit::kMaxLines));
    EXPECT_EQ(shownChunk(view->document()->firstBlock().text()),
              QString::fromStdString(Chunk(kChunks - static_cast<int>(TRichEdit::kMaxLines))));
    const auto oldest = ReadTrafficLine(form->RichEdit2.Line(0));
    ASSERT_TRUE(oldest) << form->RichEdit2.Line(0);
    EXPECT_FALSE(oldest->sent);
    EXPECT_EQ(oldest->text, Chunk(kChunks - static_cast<int>(TRichEdit::kMaxLines)));

    // Every chunk is in the log, once and in order.
    int next = 0;
    for (const auto& file : dir.LogFiles()) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            const auto at = line.find(" server> ");
            if (at == std::string::npos) continue;
            ASSERT_EQ(line.substr(at + 9), Chunk(next) + "\r") << "log line " << next;
            ++next;
        }
    }
    EXPECT_EQ(next, kChunks);
}
