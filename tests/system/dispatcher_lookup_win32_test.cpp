// How the dispatcher's window is found, against dispatchers of both kinds in
// this process: one that names its window through the wide calls, and an
// 8-bit one that passes the title's Windows-1250 bytes to CreateWindowExA,
// which the system turns into UTF-16 by the ANSI code page in effect. Under
// 1250 that is the real title, found by FindWindowW; under 1252 it is
// "Dispeèerský program", found only by FindWindowA with the same bytes.
//
// Each code page is a CTest entry of its own, run alone (tests/CMakeLists.txt):
// Wine takes it from LC_ALL when its process starts, and any other
// dispatcher window in the prefix would take the message instead.
#include "system/payment_result.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <windows.h>

#include "shared/dispatcher_message.h"

namespace {

const wchar_t kTitle[] = L"Dispe\u010Dersk\u00FD program";
// The 8-bit dispatcher's title as a Western (1252) system stores it.
const wchar_t kTitleThrough1252[] = L"Dispe\u00E8ersk\u00FD program";

class DispatcherLookup : public ::testing::Test {
protected:
    void SetUp() override {
        const char* expected = std::getenv("ULK_EXPECTED_ACP");
        if (expected == nullptr) GTEST_SKIP() << "runs as its own CTest entries, one per code page, alone";
        ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected))) << "the locale did not take effect";
    }
    void TearDown() override {
        if (window_ != nullptr) DestroyWindow(window_);
    }

    HWND CreateEightBit() {
        static const ATOM cls = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "UlkTestEightBitDispatcher";
            return RegisterClassA(&wc);
        }();
        (void)cls;
        window_ = CreateWindowExA(0, "UlkTestEightBitDispatcher", kDispatcherTitleCp1250, WS_OVERLAPPED, 0, 0, 0, 0,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        return window_;
    }
    HWND CreateWide() {
        static const ATOM cls = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"UlkTestWideDispatcher";
            return RegisterClassW(&wc);
        }();
        (void)cls;
        window_ = CreateWindowExW(0, L"UlkTestWideDispatcher", kTitle, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        return window_;
    }

    // The message posted to `window`, if one is in the queue.
    static bool TakeResult(HWND window, WPARAM& wParam, LPARAM& lParam) {
        MSG msg;
        if (!PeekMessageW(&msg, window, WM_PAYMENT_RESULT, WM_PAYMENT_RESULT, PM_REMOVE)) return false;
        wParam = msg.wParam;
        lParam = msg.lParam;
        return true;
    }

    HWND window_ = nullptr;
};

TEST_F(DispatcherLookup, EightBitDispatcherIsFoundUnderEitherCodePage) {
    HWND window = CreateEightBit();
    ASSERT_NE(window, nullptr);
    wchar_t stored[64] = {};
    GetWindowTextW(window, stored, 64);
    const bool czech = GetACP() == 1250;
    EXPECT_EQ(std::wstring(stored), czech ? kTitle : kTitleThrough1252);

    PaymentResultSink& sink = DefaultPaymentResultSink();
    const ResultDelivery delivery = sink.Post(0, 1);
    EXPECT_TRUE(delivery.delivered) << delivery.detail;
    EXPECT_EQ(delivery.detail, czech ? "window message posted (UTF-16 title)"
                                     : "window message posted (Windows-1250 title, ANSI look-up)");
    WPARAM wParam = 9;
    LPARAM lParam = 9;
    ASSERT_TRUE(TakeResult(window, wParam, lParam));
    EXPECT_EQ(wParam, 0u);
    EXPECT_EQ(lParam, 1);
}

TEST_F(DispatcherLookup, WideDispatcherIsFoundByItsUtf16Title) {
    HWND window = CreateWide();
    ASSERT_NE(window, nullptr);
    PaymentResultSink& sink = DefaultPaymentResultSink();
    const ResultDelivery delivery = sink.Post(1, 0);
    EXPECT_TRUE(delivery.delivered) << delivery.detail;
    EXPECT_EQ(delivery.detail, "window message posted (UTF-16 title)");
    WPARAM wParam = 9;
    LPARAM lParam = 9;
    ASSERT_TRUE(TakeResult(window, wParam, lParam));
    EXPECT_EQ(wParam, 1u);
    EXPECT_EQ(lParam, 0);
}

TEST_F(DispatcherLookup, WithoutDispatcherNothingIsDelivered) {
    PaymentResultSink& sink = DefaultPaymentResultSink();
    const ResultDelivery delivery = sink.Post(1, 0);
    EXPECT_FALSE(delivery.delivered);
    EXPECT_EQ(delivery.detail, "no window titled \"Dispe\xE8"
                               "ersk\xFD program\"");
}

} // namespace
