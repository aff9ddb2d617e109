// A window whose building stops part-way leaves nothing behind: the thread's
// hooks refuse one control, and then neither the window nor any control it
// made is left, its fonts are deleted, and no message of its destruction
// found the object in the window's user data.
#include <stdexcept>
#include <vector>

#include "tests/win32/native_window_fixture.h"

namespace {

// What the hooks see of one building.
struct BuildWatch {
    bool refuseFirstLabel = true;
    HWND form = nullptr;
    std::vector<HWND> created;
    std::vector<HFONT> fonts; // every font given to a window
    bool formDestroyed = false;
    LONG_PTR userDataAtDestroy = -1;
};
BuildWatch* g_watch = nullptr;

LRESULT CALLBACK OnCreate(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && g_watch != nullptr) {
        const auto window = reinterpret_cast<HWND>(wParam);
        const std::wstring kind = ClassOf(window);
        // The labels are made after every control of the tab order.
        if (g_watch->refuseFirstLabel && lstrcmpiW(kind.c_str(), L"Static") == 0) {
            g_watch->refuseFirstLabel = false;
            return 1;
        }
        if (kind == L"UlkOperatorForm") g_watch->form = window;
        g_watch->created.push_back(window);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && g_watch != nullptr) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (sent->message == WM_SETFONT && sent->wParam != 0)
            g_watch->fonts.push_back(reinterpret_cast<HFONT>(sent->wParam));
        if (sent->message == WM_DESTROY && sent->hwnd == g_watch->form && g_watch->form != nullptr) {
            g_watch->formDestroyed = true;
            g_watch->userDataAtDestroy = GetWindowLongPtrW(sent->hwnd, GWLP_USERDATA);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The hooks of this thread for as long as it lives.
class Hooks {
public:
    explicit Hooks(BuildWatch& watch) {
        g_watch = &watch;
        create_ = SetWindowsHookExW(WH_CBT, &OnCreate, nullptr, GetCurrentThreadId());
        message_ = SetWindowsHookExW(WH_CALLWNDPROC, &OnMessage, nullptr, GetCurrentThreadId());
    }
    ~Hooks() {
        if (create_ != nullptr) UnhookWindowsHookEx(create_);
        if (message_ != nullptr) UnhookWindowsHookEx(message_);
        g_watch = nullptr;
    }
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;
    bool Installed() const { return create_ != nullptr && message_ != nullptr; }

private:
    HHOOK create_ = nullptr;
    HHOOK message_ = nullptr;
};

TEST(NativeBuildFailure, AControlThatCannotBeMadeLeavesNoWindowFontOrUserData) {
    EventRecorder events;
    BuildWatch watch;
    {
        const Hooks hooks(watch);
        ASSERT_TRUE(hooks.Installed());
        try {
            BuildWin32FormWindow(Form1Layout(), events);
            ADD_FAILURE() << "the window was built although a label was refused";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "a control of the operator window cannot be created");
        }
    }
    PumpPending();
    ASSERT_FALSE(watch.refuseFirstLabel) << "no label was asked for";
    ASSERT_NE(watch.form, nullptr);
    // The window, every control of the tab order, and the fonts they had.
    ASSERT_GT(watch.created.size(), 1u);
    ASSERT_FALSE(watch.fonts.empty());
    EXPECT_FALSE(IsWindow(watch.form));
    for (HWND window : watch.created) EXPECT_FALSE(IsWindow(window)) << Narrow(ClassOf(window));
    for (HFONT font : watch.fonts) EXPECT_EQ(GetObjectType(font), 0u) << "a font is left";
    EXPECT_TRUE(watch.formDestroyed);
    EXPECT_EQ(watch.userDataAtDestroy, 0);

    // Nothing of the failed one is in the way of the next window.
    const std::unique_ptr<FormWindow> built = BuildWin32FormWindow(Form1Layout(), events);
    auto* form = dynamic_cast<Win32FormWindow*>(built.get());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(IsWindow(form->Handle()));
    EXPECT_NE(form->Child("EditZas"), nullptr);
    EXPECT_TRUE(events.seen.empty());
}

} // namespace
