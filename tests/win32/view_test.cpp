// The received view and the fields through their peers: texts cross into
// the controls as Windows-1250, the view takes lines in batches, keeps the
// newest within its bounds of lines and characters, and a flood of read
// events leaves memory flat and the window answering.
#include <algorithm>

#include "components/controls.h"
#include "tests/win32/native_window_fixture.h"
#include "win32/form_peers.h"

// After <windows.h>, which the fixture brings.
#include <psapi.h>

namespace {

// The view's lines as the control holds them.
std::vector<std::wstring> LinesOf(HWND view) {
    std::vector<std::wstring> lines;
    const auto count = static_cast<int>(SendMessageW(view, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const auto start = SendMessageW(view, EM_LINEINDEX, i, 0);
        const auto length = static_cast<std::size_t>(SendMessageW(view, EM_LINELENGTH, start, 0));
        std::wstring line(std::max<std::size_t>(length, 1), L'\0');
        line[0] = static_cast<wchar_t>(line.size()); // EM_GETLINE reads the buffer size from its first word
        const auto got =
            static_cast<std::size_t>(SendMessageW(view, EM_GETLINE, i, reinterpret_cast<LPARAM>(line.data())));
        line.resize(std::min(got, length));
        lines.push_back(line);
    }
    if (lines.size() == 1 && lines[0].empty()) lines.clear();
    return lines;
}

std::size_t MemoryInUse() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return std::max<std::size_t>(counters.PrivateUsage, counters.WorkingSetSize);
}

} // namespace

using NativePeers = NativeWindowTest;

TEST_F(NativePeers, FieldTextsCrossAsWindows1250BothWays) {
    EditPeer* edit = built->Edit("EditVS");
    ASSERT_NE(edit, nullptr);
    // Czech letters whose Windows-1250 bytes differ from Latin-1, and a byte
    // with no character at all in between.
    const std::string text = Utf8ToCp1250("Příliš žluťoučký kůň ŠŤŽ");
    edit->SetText(text);
    EXPECT_EQ(TextOf(Child("EditVS")), WideOfUtf8("Příliš žluťoučký kůň ŠŤŽ"));
    EXPECT_EQ(edit->Text(), text);
    // Typed by the operator: a character Windows-1250 cannot hold becomes "?".
    SetWindowTextW(Child("EditVS"), L"\u010D\u20AC\u4E2D\U0001F600");
    EXPECT_EQ(edit->Text(), "\xE8\x80??");
    // A frame longer than the control's default limit stays whole.
    const std::string longFrame(70000, 'x');
    built->Edit("EditZas")->SetText(longFrame);
    EXPECT_EQ(built->Edit("EditZas")->Text().size(), longFrame.size());
    EXPECT_EQ(built->Edit("EditCena"), built->Edit("EditCena"));
    EXPECT_EQ(built->Edit("Button1"), nullptr);
    EXPECT_EQ(built->LineView("EditF"), nullptr);
}

TEST_F(NativePeers, ViewKeepsTheNewestLinesWithinItsBoundDroppingOldOnesInChunks) {
    auto* view = dynamic_cast<Win32LineViewPeer*>(built->LineView("RichEdit2"));
    ASSERT_NE(view, nullptr);
    HWND control = Child("RichEdit2");
    view->SetMaximumLines(100);
    std::size_t fewest = 100;
    int next = 0;
    for (int batch = 0; batch < 150; ++batch) {
        std::vector<std::string> lines;
        for (int i = 0; i < 1 + batch % 7; ++i) lines.push_back("R" + std::to_string(next++) + " \x9A\xE8");
        view->AppendLines(lines.data(), lines.size());
        const std::vector<std::wstring> shown = LinesOf(control);
        ASSERT_LE(shown.size(), 100u) << "after batch " << batch;
        ASSERT_EQ(shown.size(), view->LineCount());
        ASSERT_EQ(shown.back(), L"R" + std::to_wstring(next - 1) + L" \u0161\u010D");
        // Consecutive: nothing lost in between, nothing out of order.
        ASSERT_EQ(shown.front(), L"R" + std::to_wstring(next - static_cast<int>(shown.size())) + L" \u0161\u010D");
        if (next > 100) fewest = std::min(fewest, shown.size());
        // The newest line is in sight.
        RECT inside{};
        GetClientRect(control, &inside);
        const auto newest = SendMessageW(control, EM_LINEINDEX, shown.size() - 1, 0);
        const LRESULT at = SendMessageW(control, EM_POSFROMCHAR, newest, 0);
        const int y = static_cast<short>(HIWORD(at));
        ASSERT_TRUE(y >= 0 && y < inside.bottom) << "the newest line is at " << y << " after batch " << batch;
        ASSERT_EQ(static_cast<short>(LOWORD(at)),
                  static_cast<short>(LOWORD(SendMessageW(control, EM_POSFROMCHAR, 0, 0))))
            << "the view is scrolled sideways";
    }
    // Dropped a chunk at a time, not a line per line added.
    EXPECT_GE(fewest, 85u);
    EXPECT_LE(fewest, 93u);

    // A line holding bytes that would end it stays one line.
    const std::string odd("a\rb\nc\0d", 7);
    view->AppendLines(&odd, 1);
    EXPECT_EQ(LinesOf(control).back(), L"a b c d");
    // A batch larger than the whole view keeps its newest lines.
    std::vector<std::string> many;
    for (int i = 0; i < 250; ++i) many.push_back("M" + std::to_string(i));
    view->AppendLines(many.data(), many.size());
    const std::vector<std::wstring> shown = LinesOf(control);
    ASSERT_EQ(shown.size(), 100u);
    EXPECT_EQ(shown.front(), L"M150");
    EXPECT_EQ(shown.back(), L"M249");

    view->Clear();
    EXPECT_TRUE(LinesOf(control).empty());
    const std::string first = "first";
    view->AppendLines(&first, 1);
    EXPECT_EQ(LinesOf(control), std::vector<std::wstring>{L"first"});
}

TEST_F(NativePeers, TenThousandReadEventsKeepMemoryFlatAndTheWindowAnswering) {
    TRichEdit received("RichEdit2");
    received.Attach(built->LineView("RichEdit2"));
    HWND control = Child("RichEdit2");
    // Long lines, so that the bound in characters is reached as well.
    const std::string body(600, 'x');
    constexpr int kEvents = 10000;
    std::size_t memoryAtHalf = 0;
    auto slowest = std::chrono::steady_clock::duration::zero();
    auto flushing = std::chrono::steady_clock::duration::zero();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kEvents; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%07d", i);
        received.Add(number + body);
        // The view's batch timer: a batch every 25 read events here.
        if (i % 25 == 24) {
            const auto before = std::chrono::steady_clock::now();
            received.FlushToWidget();
            flushing += std::chrono::steady_clock::now() - before;
            // The window answers between the batches.
            PostMessageW(window, WM_NULL, 0, 0);
            PumpPending();
            slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
        }
        if (i == kEvents / 2) memoryAtHalf = MemoryInUse();
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120)) << "stuck at event " << i;
    }
    received.FlushToWidget();
    PumpPending();
    const std::size_t memoryAtEnd = MemoryInUse();

    const std::vector<std::wstring> shown = LinesOf(control);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().substr(0, 7), L"0009999");
    const auto held = static_cast<std::size_t>(GetWindowTextLengthW(control));
    EXPECT_LE(held, Win32LineViewPeer::kMaxChars);
    EXPECT_GE(held, Win32LineViewPeer::kMaxChars / 2);
    // Generous: Wine is slower than Windows here.
    EXPECT_LT(slowest, std::chrono::seconds(2));
    EXPECT_LT(memoryAtEnd, memoryAtHalf + (std::size_t{24} << 20))
        << memoryAtHalf / 1024 << " KiB at half, " << memoryAtEnd / 1024 << " KiB at the end";
    RecordProperty("flushing_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(flushing).count()));
    RecordProperty(
        "all_ms",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
    RecordProperty("slowest_batch_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
    received.Attach(nullptr);
}
