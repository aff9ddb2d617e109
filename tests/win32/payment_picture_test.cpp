// A payment through the native window, start to finish, against the terminal
// simulator that ULK_TERMSIM_PORT names on 127.0.0.1 (the Linux one, started
// beside Wine: see the README); skipped when no simulator is named. And one
// picture of the window's client area for each state of the last
// transaction, the ones in docs/, written only when ULK_WINDOW_PICTURES names
// a folder (scripts/window-picture-windows): each state reached through the
// window's own fields and buttons against a terminal played on 127.0.0.1
// with fixed answers, in a fresh window each.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/Unit1.h"
#include "app/status_texts.h"
#include "components/application.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "support/window_states.h"
#include "tests/win32/native_window_fixture.h"
#include "win32/window_system.h"

namespace {

// The client area as a 24-bit BMP, as the screen shows it.
bool SaveClientArea(HWND window, const char* path) {
    RECT r{};
    GetClientRect(window, &r);
    const int width = r.right, height = r.bottom;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != FALSE;
    GdiFlush();
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + imageBytes),
                          0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char*>(bits), imageBytes);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return copied && out.good();
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Application()->ProcessMessagesWaiting(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    }
    return true;
}

std::wstring Wide(const std::string& cp1250) { return WideOfUtf8(Cp1250ToUtf8(cp1250).c_str()); }

// The view's lines as the control shows them.
std::size_t LinesShown(HWND view) {
    const std::wstring text = TextOf(view);
    if (text.empty()) return 0;
    std::size_t lines = 1;
    for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at + 2)) ++lines;
    return lines;
}

using window_states::kPictures;
using window_states::ShownFor;
using window_states::State;

// The picture's file.
std::string FileOf(const window_states::Picture& picture) {
    return std::string("window-windows") + picture.suffix + ".bmp";
}

} // namespace

TEST(NativePayment, PaymentAgainstTheSimulatorShowsTrafficAndTheOutcome) {
    const char* port = std::getenv("ULK_TERMSIM_PORT");
    if (port == nullptr || *port == '\0') GTEST_SKIP() << "ULK_TERMSIM_PORT names no simulator";
    Win32WindowSystem windows;
    TApplication app(windows);
    app.SetTitle("ULK client");
    std::vector<std::string> errors;
    app.SetExceptionHandlerForTesting([&](const std::string& text) { errors.push_back(text); });
    auto form = std::make_unique<TForm1>();
    auto* built = dynamic_cast<Win32FormWindow*>(form->Window());
    ASSERT_NE(built, nullptr);
    form->EditIP.SetText("127.0.0.1");
    form->EditPort.SetText(port);
    form->DoShow();

    SendMessageW(built->Child("Button1"), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return form->Finished; }, std::chrono::seconds(20))) << "no final answer came";
    PumpUntil([] { return false; }, std::chrono::milliseconds(300)); // the view's batch and the repaint

    EXPECT_EQ(TextOf(built->Child("EditVysl")), WideOfUtf8("Transakce úspěšná"));
    EXPECT_EQ(TextOf(built->Child("EditErr")), L"0");
    EXPECT_EQ(form->RespCode, 0);
    // Request, acknowledgement, final answer and confirmation, each on a
    // line of its own after its time: "»" sent, "«" received.
    const std::wstring shown = TextOf(built->Child("RichEdit2"));
    std::vector<std::wstring> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = shown.find(L"\r\n", start);
        lines.push_back(shown.substr(start, end - start));
        if (end == std::wstring::npos) break;
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 4u) << Narrow(shown);
    const char* marks[] = {"» <STX>", "« <STX>", "« <STX>", "» <STX>"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i].substr(13, 7), WideOfUtf8(marks[i])) << i;
    EXPECT_NE(lines[2].find(L"<FS>R000"), std::wstring::npos) << Narrow(shown);
    EXPECT_TRUE(errors.empty()) << errors.front();
    form.reset();
}

TEST(NativeStatePictures, EachStateOfTheLastTransaction) {
    const char* folder = std::getenv("ULK_WINDOW_PICTURES");
    if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "ULK_WINDOW_PICTURES names no folder";
    Win32WindowSystem windows;
    TApplication app(windows);
    app.SetTitle("ULK client");
    std::vector<std::string> errors;
    app.SetExceptionHandlerForTesting([&](const std::string& text) { errors.push_back(text); });
    for (const auto& picture : kPictures) {
        SCOPED_TRACE(FileOf(picture));
        LoopbackPeer terminal;
        auto form = std::make_unique<TForm1>();
        auto* built = dynamic_cast<Win32FormWindow*>(form->Window());
        ASSERT_NE(built, nullptr);
        // Created as the program creates it: each state's window names its run in the
        // log, so the journal reads each one apart, as it reads the program's.
        form->DoCreate();
        // Past its time-out only the state "in doubt" is reached.
        form->UnattendedTimeout = picture.state == State::InDoubt ? 1 : 60;
        form->EditIP.SetText("127.0.0.1");
        form->EditPort.SetText(terminal.PortText());
        form->DoShow();
        const wchar_t* amount = picture.state == State::NotSent ? L"-25" : L"25";
        SendMessageW(built->Child("EditCena"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(amount));
        // As a mouse click leaves it: the focus on the button, no caret blinking in a field.
        SetFocus(built->Child("Button1"));
        SendMessageW(built->Child("Button1"), BM_CLICK, 0, 0);
        const std::string ack = AckFrame("TERM0001");
        if (picture.state != State::NotSent) {
            ASSERT_TRUE(terminal.Accept());
            ASSERT_FALSE(terminal.ReadAcceptedFrame().empty());
        }
        switch (picture.state) {
        case State::Approved:
            terminal.Send(ack + AnswerFrame("TERM0001", "000", "A1B2C3", true));
            ASSERT_TRUE(PumpUntil([&] { return form->Finished; }, std::chrono::seconds(10)));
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
            ASSERT_TRUE(PumpUntil([&] { return test_sockets::PollReadable(terminal.ListenerFd(), 0) > 0; },
                                  std::chrono::seconds(10)));
            ASSERT_TRUE(terminal.Accept());
            ASSERT_FALSE(terminal.ReadAcceptedFrame().empty());
            terminal.Send(ack + AnswerFrame("TERM0001", "000", "900001", true));
            break;
        }
        const std::wstring shown = Wide(ShownFor(picture.state));
        // Every received frame in the view, and the view's batch in the control.
        ASSERT_TRUE(PumpUntil(
            [&] {
                std::size_t received = 0;
                for (std::size_t i = 0; i < form->RichEdit2.Count(); ++i)
                    if (form->RichEdit2.Line(i).find("\xAB <") != std::string::npos) ++received;
                return TextOf(built->Child("EditVysl")) == shown && received == picture.framesReceived &&
                       LinesShown(built->Child("RichEdit2")) == form->RichEdit2.Count();
            },
            std::chrono::seconds(10)))
            << Narrow(TextOf(built->Child("EditVysl")));
        // The peer's port is the system's choice: the picture shows the default.
        form->EditPort.SetText("2050");
        RedrawWindow(built->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const std::string path = std::string(folder) + "\\" + FileOf(picture);
        EXPECT_TRUE(SaveClientArea(built->Handle(), path.c_str())) << path;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}
