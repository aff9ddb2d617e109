// Today's journal in the native window: a payment in doubt, its row clicked,
// fills the reversal's fields with its own code and amount, and "Reverse"
// sends exactly those; the payment so reversed, and a payment the window
// confirmed as a success, are rows that fill nothing and say why.
#include <filesystem>
#include <system_error>

#include "app/Unit1.h"
#include "app/journal_rows.h"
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

bool Holds(const std::string& frame, const std::string& field) {
    return frame.find("\x1C" + field) != std::string::npos;
}

class NativeJournal : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is written to the working directory: a fresh one, removed afterwards.
        std::error_code error;
        previous_ = std::filesystem::current_path();
        work_ =
            std::filesystem::temp_directory_path() / ("ulk-native-journal-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(work_, error);
        std::filesystem::current_path(work_, error);
        ASSERT_FALSE(error) << error.message();
        app_.SetExceptionHandlerForTesting([this](const std::string& text) { errors_.push_back(text); });
        form = std::make_unique<TForm1>();
        window = dynamic_cast<Win32FormWindow*>(form->Window());
        ASSERT_NE(window, nullptr);
        form->EditIP.SetText("127.0.0.1");
        form->EditPort.SetText(peer.PortText());
        form->UnattendedTimeout = 60;
        form->ReverseUnconfirmed = false; // the approval in doubt stays for the journal to undo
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
    void Type(const char* field, const wchar_t* text) { SetWindowTextW(window->Child(field), text); }
    HWND List() { return window->Child("ListBox1"); }
    int Rows() { return static_cast<int>(SendMessageW(List(), LB_GETCOUNT, 0, 0)); }
    std::wstring Row(int row) {
        const auto length = SendMessageW(List(), LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
        if (length < 0) return L"(no row)";
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(List(), LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        return text;
    }
    // A left click in the middle of the row, as the mouse delivers it.
    void ClickRow(int row) {
        RECT item{};
        ASSERT_NE(SendMessageW(List(), LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)),
                  LB_ERR);
        const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(List(), WM_LBUTTONUP, 0, at);
        PumpPending();
    }
    // The terminal approves the request that came in with `code`.
    void Approve(const std::string& code) {
        peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "000", code, true));
    }

    Win32WindowSystem windows_;
    TApplication app_{windows_};
    LoopbackPeer peer;
    std::unique_ptr<TForm1> form;
    Win32FormWindow* window = nullptr;

private:
    std::filesystem::path previous_, work_;
    std::vector<std::string> errors_;
};

} // namespace

TEST_F(NativeJournal, ARowInDoubtClickedIsReversedWithItsOwnCodeAndAmountAndAPaidOrReversedRowFillsNothing) {
    form->RefreshJournal();
    EXPECT_EQ(Rows(), 0);
    // A decline and an approval in one write: the answers differ, the
    // approval is not confirmed, and its code is the one to undo.
    Type("EditCena", L"12.50");
    Type("EditBack", L"");
    Click("Button1");
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(Holds(peer.ReadAcceptedFrame(), "B1250"));
    peer.Send(AckFrame("TERM0001") + AnswerFrame("TERM0001", "051") + AnswerFrame("TERM0001", "000", "A1B2C3", true));
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 1; }));
    // The report's verdict: in doubt ("!"), its answers not read back as one.
    EXPECT_EQ(Row(0).rfind(L"! ", 0), 0u) << Narrow(Row(0));
    const std::wstring inDoubt = WideOfUtf8("Platba  12.50  nejisté – nečitelné");
    ASSERT_GE(Row(0).size(), inDoubt.size()) << Narrow(Row(0));
    EXPECT_EQ(Row(0).substr(Row(0).size() - inDoubt.size()), inDoubt) << Narrow(Row(0));

    // The fields are the operator's meanwhile: the row puts its own back.
    Type("EditCena", L"99");
    Type("EditBack", L"1");
    Type("EditF", L"");
    ClickRow(0);
    EXPECT_EQ(Shown("EditCena"), L"12.50");
    EXPECT_EQ(Shown("EditBack"), L"");
    EXPECT_EQ(Shown("EditF"), L"A1B2C3");
    EXPECT_EQ(Shown("EditVysl").rfind(WideOfUtf8("Připraveno ke stornu: "), 0), 0u) << Narrow(Shown("EditVysl"));

    Click("Button2");
    ASSERT_TRUE(peer.Accept());
    const std::string reversal = peer.ReadAcceptedFrame();
    EXPECT_TRUE(Holds(reversal, "T10")) << reversal;
    EXPECT_TRUE(Holds(reversal, "FA1B2C3")) << reversal;
    EXPECT_TRUE(Holds(reversal, "B1250")) << reversal;
    EXPECT_FALSE(Holds(reversal, "b")) << reversal;
    Approve("900001");
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 2; }));
    EXPECT_NE(Row(0).find(WideOfUtf8("Storno  12.50  schváleno")), std::wstring::npos) << Narrow(Row(0));
    EXPECT_NE(Row(1).find(WideOfUtf8("Platba  12.50  stornováno")), std::wstring::npos) << Narrow(Row(1));

    Type("EditCena", L"7");
    Type("EditF", L"");
    ClickRow(1);
    EXPECT_EQ(Shown("EditCena"), L"7");
    EXPECT_EQ(Shown("EditF"), L"");
    EXPECT_EQ(Narrow(Shown("EditVysl")), Cp1250ToUtf8(JournalNoUndoText(JournalNoUndo::AlreadyReversed)));

    // A payment approved and confirmed: the window told its till success.
    Type("EditCena", L"3");
    Click("Button1");
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(Holds(peer.ReadAcceptedFrame(), "B300"));
    Approve("C3D4E5");
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 3; }));
    ASSERT_FALSE(peer.ReadAcceptedFrame().empty()); // the confirmation, logged before the list was read
    EXPECT_NE(Row(0).find(WideOfUtf8("Platba  3.00  schváleno")), std::wstring::npos) << Narrow(Row(0));

    Type("EditCena", L"7");
    Type("EditF", L"");
    ClickRow(0);
    EXPECT_EQ(Shown("EditCena"), L"7");
    EXPECT_EQ(Shown("EditF"), L"");
    EXPECT_EQ(Narrow(Shown("EditVysl")), Cp1250ToUtf8(JournalNoUndoText(JournalNoUndo::ConfirmedSuccess)));
}
