// A payment through the native window against a loopback peer: the traffic
// view's control shows each frame on a line of its own, with its time and
// direction, what was sent as well as what came, and the bytes outside
// frames on a line between them.
#include <regex>

#include "app/Unit1.h"
#include "components/application.h"
#include "protocol/notation.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "support/scratch_dir.h"
#include "tests/win32/native_window_fixture.h"
#include "win32/window_system.h"

namespace {

// Tests the condition before each turn of the message loop, so one that already holds returns true
// without processing anything. Each turn is given 5 ms, which keeps the window working while the
// test waits.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Application()->ProcessMessagesWaiting(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    }
    return true;
}

// Splits at each CR LF and keeps empty pieces: "a\r\nb" gives two lines, and empty text gives one
// empty line, not none. For the last piece the length passed to substr is huge, and substr cuts it
// to what remains.
std::vector<std::wstring> LinesOf(const std::wstring& text) {
    std::vector<std::wstring> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(L"\r\n", start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::wstring::npos) break;
        start = end + 2;
    }
    return lines;
}

// The frames a peer read, each up to its ETX.
std::vector<std::string> FramesOf(const std::string& bytes) {
    // Bytes after the last ETX are left out, so a frame still arriving is not counted and the test
    // can wait for a number of whole frames.
    std::vector<std::string> frames;
    std::size_t start = 0;
    for (std::size_t end = bytes.find(kETX); end != std::string::npos; end = bytes.find(kETX, start)) {
        frames.push_back(bytes.substr(start, end + 1 - start));
        start = end + 1;
    }
    return frames;
}

TEST(NativeTraffic, EachFrameOfAPaymentIsALineWithItsTimeAndDirection) {
    ScratchDir dir("native-traffic");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path()); // the communication log goes here
    {
        // The inner block makes the form, the application and the window system end before the
        // working directory changes back.
        Win32WindowSystem windows;
        TApplication app(windows);
        app.SetTitle("ULK client");
        std::vector<std::string> errors;
        app.SetExceptionHandlerForTesting([&](const std::string& text) { errors.push_back(text); });
        auto form = std::make_unique<TForm1>();
        auto* built = dynamic_cast<Win32FormWindow*>(form->Window());
        ASSERT_NE(built, nullptr);

        const std::string noise("\xFF\xFF", 2);
        const std::string ack = AckFrame("TERM0001");
        const std::string answer = AnswerFrame("TERM0001", "000", "A1B2C3", true);
        LoopbackPeer peer([&](LoopbackPeer& p, int fd) {
            if (p.ReadFrame(fd).empty()) return;
            LoopbackPeer::Write(fd, noise + ack + answer); // one write: one read, three lines
            p.ReadFrame(fd);                               // the confirmation
        });
        form->EditIP.SetText("127.0.0.1");
        form->EditPort.SetText(peer.PortText());
        form->DoShow();
        SendMessageW(built->Child("Button1"), BM_CLICK, 0, 0);
        // Both conditions are needed: Finished tells that the window handled the answer, and the
        // second frame that the confirmation reached the peer. Only then can sent[0] and sent[1]
        // be read below.
        ASSERT_TRUE(PumpUntil([&] { return form->Finished && FramesOf(peer.Received()).size() == 2; }))
            << "no answer handled, or no confirmation came";
        const std::vector<std::string> sent = FramesOf(peer.Received());
        // The lines in the order expected in the view. What the window sent is taken from the
        // bytes the peer received, so the view is compared with the real traffic.
        const struct {
            const char* mark;
            std::string bytes;
        } expected[] = {{"»", sent[0]}, {"«", noise}, {"«", ack}, {"«", answer}, {"»", sent[1]}};
        // The control's text may follow the form's state later, so it gets a wait of its own. Five
        // lines also keep the index into expected within range.
        ASSERT_TRUE(PumpUntil([&] { return LinesOf(TextOf(built->Child("RichEdit2"))).size() == 5; }))
            << Narrow(TextOf(built->Child("RichEdit2")));

        const std::vector<std::wstring> lines = LinesOf(TextOf(built->Child("RichEdit2")));
        // A time such as "12:34:56.789 " is 13 characters with its space, hence the 13 in the
        // checks below.
        const std::regex time("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3} ");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            const std::string line = Narrow(lines[i]);
            ASSERT_GT(line.size(), 13u) << line;
            EXPECT_TRUE(std::regex_match(line.substr(0, 13), time)) << line;
            EXPECT_EQ(line.substr(13), std::string(expected[i].mark) + " " + Cp1250ToUtf8(Konvert(expected[i].bytes)));
        }
        EXPECT_TRUE(errors.empty()) << errors.front();
        form.reset();
    }
    // Done while dir still exists, because Windows does not remove a directory that is a process's
    // current one.
    std::filesystem::current_path(previous);
}

} // namespace
