// The last transaction in the native window: the status field counts the
// wait, says "in doubt" after the time-out and still takes a late approval;
// an approval that could not be confirmed is reversed, or left in doubt with
// the fields ready for "Reverse"; a second payment while one waits is asked
// about in the system's own message box, whose answer decides whether
// anything is sent. A reversal's answer after its time-out is still the
// reversal's; a second approval is reversed by its own code.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/Unit1.h"
#include "app/status_texts.h"
#include "components/application.h"
#include "protocol/frame_layout.h"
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
    // What the operator types over a field's text.
    void Type(const char* field, const wchar_t* text) {
        SendMessageW(window->Child(field), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    // The communication logs written in the working directory.
    std::string LogText() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(work_)) {
            if (entry.path().filename().string().rfind("Komunikace", 0) != 0) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
        return all;
    }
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
    // The first is given up as in doubt in the record.
    EXPECT_NE(LogText().find("reason: abandoned before a final answer"), std::string::npos) << LogText();
}

// Approved, then the connection reset before the window read it, so the
// confirmation cannot go out: the window reverses the payment on a new
// connection with its own code, amount and cashback (not the amount typed
// since), and shows how that ended, also when the reversal's answer comes
// after its time-out; unanswered, the payment stays in doubt with "Částka",
// "Cashback" and "Autorizace" filled for "Reverse".
TEST_F(NativeTransaction, AnApprovalThatCouldNotBeConfirmedIsReversed) {
    const struct {
        const char* name;
        std::string answer; // to the reversal; empty: none comes
        double timeout;     // seconds the window waits for the reversal's answer
        bool late;          // the answer comes once the window shows the payment in doubt
        const std::string& shown;
        const wchar_t* error;         // "Kód chyby" afterwards
        const wchar_t* authorization; // shown afterwards: the payment's, or once reversed the reversal's
    } rows[] = {
        {"reversed", AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "654321", true), 60, false,
         texts::UnconfirmedReversed(), L"0", L"654321"},
        {"unanswered", "", 1, false, texts::TransactionInDoubt(), L"", L"123456"},
        // After the time-out the reversal's connection still brings the
        // reversal's answer, never a new approval of the payment.
        {"reversed after its time-out", AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "654321", true), 1, true,
         texts::UnconfirmedReversed(), L"0", L"654321"},
        {"reversal declined after its time-out", AckFrame("TERM0001") + AnswerFrame("TERM0001", "051"), 1, true,
         texts::TransactionInDoubt(), L"51", L"123456"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        form->UnattendedTimeout = row.timeout;
        LoopbackPeer terminal;
        form->EditPort.SetText(terminal.PortText());
        Type("EditCena", L"15");
        Type("EditBack", L"2,5");
        Click("Button1");
        ASSERT_TRUE(terminal.Accept());
        ASSERT_FALSE(terminal.ReadAcceptedFrame().empty());
        Type("EditCena", L"99");
        terminal.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "123456", true));
        test_sockets::ResetOnClose(terminal.AcceptedFd());
        terminal.CloseAccepted();

        ASSERT_TRUE(PumpUntil([&] { return test_sockets::PollReadable(terminal.ListenerFd(), 0) > 0; }))
            << "no reversal; the window shows " << Narrow(Shown("EditVysl"));
        ASSERT_TRUE(terminal.Accept());
        // Within its time-out the window says it is reversing, with the
        // seconds once one has passed (on a slow machine it may have); the
        // short time-out of the other rows may have passed by now.
        if (!row.answer.empty() && !row.late) {
            const std::wstring shown = Shown("EditVysl");
            bool reversing = shown == Wide(texts::ReversingUnconfirmed());
            for (int s = 1; s < 60 && !reversing; ++s) reversing = shown == Wide(texts::ReversingFor(s));
            EXPECT_TRUE(reversing) << Narrow(shown);
        }
        const std::string reversal = terminal.ReadAcceptedFrame();
        // clang-format off
        EXPECT_EQ(std::string(FrameView(reversal).Data()), "\x1C" "B1500\x1C" "F123456\x1C" "T10\x1C" "b250");
        // clang-format on
        if (row.late) {
            ASSERT_TRUE(PumpUntil([&] { return Shown("EditVysl") == Wide(texts::TransactionInDoubt()); }))
                << Narrow(Shown("EditVysl"));
        }
        if (!row.answer.empty()) terminal.Send(row.answer);
        // The answer read shows its code, so a state already shown is not taken for the answer's.
        EXPECT_TRUE(PumpUntil([&] { return Shown("EditVysl") == Wide(row.shown) && Shown("EditErr") == row.error; }))
            << Narrow(Shown("EditVysl")) << " " << Narrow(Shown("EditErr"));
        EXPECT_EQ(Shown("EditCena"), L"15");
        EXPECT_EQ(Shown("EditBack"), L"2,5");
        EXPECT_EQ(Shown("EditF"), row.authorization);
        EXPECT_FALSE(terminal.Accept(300)) << "a second reversal";
    }
}

// After the approval that decided (A), a second, different one (B) in the
// same write: B is reversed on a new connection by its own code with the
// payment's amount and cashback. Reversed, the payment stands with A's code;
// unanswered, it is in doubt with B's code ready for "Reverse", never A's.
TEST_F(NativeTransaction, ASecondApprovalIsReversedByItsOwnCode) {
    const struct {
        const char* name;
        std::string answer; // to the reversal; empty: none comes
        double timeout;
        const std::string& shown;
        const wchar_t* authorization;
    } rows[] = {
        {"reversed", AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "777003", true), 60, texts::TransactionOk(),
         L"123456"},
        {"unanswered", "", 1, texts::TransactionInDoubt(), L"654321"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        form->UnattendedTimeout = row.timeout;
        LoopbackPeer terminal;
        form->EditPort.SetText(terminal.PortText());
        Type("EditCena", L"15");
        Type("EditBack", L"2,5");
        Click("Button1");
        ASSERT_TRUE(terminal.Accept());
        ASSERT_FALSE(terminal.ReadAcceptedFrame().empty());
        terminal.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", "123456", true) +
                      AnswerFrame("TERM0001", "000", "654321", true));

        ASSERT_TRUE(PumpUntil([&] { return test_sockets::PollReadable(terminal.ListenerFd(), 0) > 0; }))
            << "no reversal; the window shows " << Narrow(Shown("EditVysl"));
        ASSERT_TRUE(terminal.Accept());
        // clang-format off
        EXPECT_EQ(std::string(FrameView(terminal.ReadAcceptedFrame()).Data()), "\x1C" "B1500\x1C" "F654321\x1C" "T10\x1C" "b250");
        // clang-format on
        if (!row.answer.empty()) terminal.Send(row.answer);
        ASSERT_TRUE(PumpUntil([&] { return form->LastTransaction.Phase() == TransactionPhase::Done; }));
        EXPECT_EQ(Shown("EditVysl"), Wide(row.shown));
        EXPECT_EQ(Shown("EditErr"), L"0");
        EXPECT_EQ(Shown("EditF"), row.authorization);
        EXPECT_EQ(Shown("EditCena"), L"15");
        EXPECT_EQ(Shown("EditBack"), L"2,5");
        EXPECT_FALSE(terminal.Accept(300)) << "a second reversal";
    }
}
