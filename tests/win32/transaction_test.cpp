// The last transaction in the native window: the status field counts the
// wait, says "in doubt" after the time-out and still takes a late approval;
// a second payment while one waits is asked about in the system's own
// message box, whose answer decides whether anything is sent.
#include <filesystem>
#include <system_error>

#include "app/Unit1.h"
#include "app/status_texts.h"
#include "components/application.h"
#include "support/frames.h"
#include "support/loopback_peer.h"
#include "tests/win32/native_window_fixture.h"
#include "win32/window_system.h"

namespace {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Application()->ProcessMessagesWaiting(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    }
    return true;
}

std::wstring Wide(const std::string& cp1250) { return WideOfUtf8(Cp1250ToUtf8(cp1250).c_str()); }

// The message box this thread shows, if one is up.
HWND QuestionBox() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) {
            if (ClassOf(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

class NativeTransaction : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is written to the working directory: a fresh one, removed afterwards.
        std::error_code error;
        previous_ = std::filesystem::current_path();
        work_ = std::filesystem::temp_directory_path() /
                ("ulk-native-transaction-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(work_, error);
        std::filesystem::current_path(work_, error);
        ASSERT_FALSE(error) << error.message();
        app_.SetTitle("ULK client");
        app_.SetExceptionHandlerForTesting([this](const std::string& text) { errors_.push_back(text); });
        form = std::make_unique<TForm1>();
        window = dynamic_cast<Win32FormWindow*>(form->Window());
        ASSERT_NE(window, nullptr);
        form->EditIP.SetText("127.0.0.1");
        form->EditPort.SetText(peer.PortText());
        form->DoShow();
    }
    void TearDown() override {
        EXPECT_TRUE(errors_.empty()) << errors_.front();
        form.reset();
        std::error_code error;
        std::filesystem::current_path(previous_, error);
        std::filesystem::remove_all(work_, error);
    }
    void Click(const char* button) { SendMessageW(window->Child(button), BM_CLICK, 0, 0); }
    std::wstring Shown(const char* field) { return TextOf(window->Child(field)); }
    // Answers the next message box with the button `id` once it is up: a
    // thread timer, which the box's own message loop dispatches.
    void AnswerTheBoxWith(int id) {
        g_answer = id;
        g_answered = &boxesAnswered;
        SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR timer, DWORD) {
            HWND box = QuestionBox();
            if (box == nullptr) return;
            KillTimer(nullptr, timer);
            ++*g_answered;
            SendMessageW(GetDlgItem(box, g_answer), BM_CLICK, 0, 0);
        });
    }
    static inline int g_answer = 0;
    static inline int* g_answered = nullptr;

    Win32WindowSystem windows_;
    TApplication app_{windows_};
    LoopbackPeer peer;
    std::unique_ptr<TForm1> form;
    Win32FormWindow* window = nullptr;
    int boxesAnswered = 0;

private:
    std::filesystem::path previous_, work_;
    std::vector<std::string> errors_;
};

} // namespace

TEST_F(NativeTransaction, TheWaitIsCountedThenInDoubtAndALateApprovalStillDecides) {
    form->UnattendedTimeout = 1;
    form->EditF.SetText("123456");
    Click("Button1");
    ASSERT_TRUE(peer.Accept());
    ASSERT_FALSE(peer.ReadAcceptedFrame().empty());
    EXPECT_EQ(Shown("EditVysl"), Wide(texts::WaitingForAnswer(0)));
    EXPECT_EQ(Shown("EditF"), L"");
    ASSERT_TRUE(PumpUntil([&] { return Shown("EditVysl") == Wide(texts::TransactionInDoubt()); }))
        << Narrow(Shown("EditVysl"));
    peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "A1B2C3", true));
    ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
    EXPECT_EQ(Shown("EditVysl"), WideOfUtf8("Transakce úspěšná"));
    EXPECT_EQ(Shown("EditErr"), L"0");
    EXPECT_EQ(Shown("EditF"), L"A1B2C3");
}

TEST_F(NativeTransaction, ASecondPaymentWhileOneWaitsIsAskedInTheSystemsBox) {
    form->UnattendedTimeout = 60;
    Click("Button1");
    ASSERT_TRUE(peer.Accept());
    ASSERT_FALSE(peer.ReadAcceptedFrame().empty());

    AnswerTheBoxWith(IDNO);
    Click("Button1");
    EXPECT_EQ(boxesAnswered, 1);
    EXPECT_FALSE(peer.Accept(300)) << "sent although the operator said no";
    EXPECT_TRUE(form->LastTransaction.AwaitsAnswer());

    AnswerTheBoxWith(IDYES);
    Click("Button1");
    EXPECT_EQ(boxesAnswered, 2);
    ASSERT_TRUE(peer.Accept());
    EXPECT_FALSE(peer.ReadAcceptedFrame().empty());
    EXPECT_EQ(Shown("EditVysl"), Wide(texts::WaitingForAnswer(0)));
}
