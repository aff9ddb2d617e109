// A payment through the native window, start to finish, against the terminal
// simulator that ULK_TERMSIM_PORT names on 127.0.0.1 (the Linux one, started
// beside Wine: see the README); the window's client area can be written as a
// picture afterwards. Skipped when no simulator is named.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/Unit1.h"
#include "components/application.h"
#include "win32/window_system.h"
#include "tests/win32/native_window_fixture.h"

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

    if (const char* picture = std::getenv("ULK_WINDOW_PICTURE_BMP")) {
        UpdateWindow(built->Handle());
        EXPECT_TRUE(SaveClientArea(built->Handle(), picture)) << picture;
    }
    form.reset();
}
