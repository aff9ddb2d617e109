// The application object: title, the one form, the event loop and the pumping
// of pending events that the program's waits are built on.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "components/components.h"
#include "system/event_loop.h"

class WindowSystem;

// A form: created by TApplication::CreateForm, which runs its creation
// handler inside the creation, before the form is ever shown.
class TForm : public TComponent {
public:
    using TComponent::TComponent;
    virtual void DoCreate() {}
    virtual void DoShow() {}
};

class TApplication {
public:
    // Without a window system the application runs on a plain loop with no
    // display at all (the unattended run); with one, on that system's loop.
    explicit TApplication(std::unique_ptr<EventLoop> loop);
    explicit TApplication(WindowSystem& windows);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    static TApplication* Instance();

    void Initialize() {}
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& Title() const { return title_; }
    bool HasWindows() const { return windows_ != nullptr; }
    WindowSystem* Windows() const { return windows_; }
    EventLoop& Loop() { return *loop_; }

    // Creates the form, runs its creation handler, and makes the first form
    // so created the main form.
    template <class T> T* CreateForm(std::unique_ptr<T>& slot) {
        slot = std::make_unique<T>();
        slot->DoCreate();
        if (mainForm_ == nullptr) mainForm_ = slot.get();
        return slot.get();
    }

    // Shows the main form and handles events until termination is asked for
    // or the main window is closed. A termination asked for earlier ends it
    // after the events already queued.
    void Run();

    // Handles every pending event and returns as soon as none is left.
    void ProcessMessages();
    // Handles pending events; when there are none, sleeps until one arrives
    // or `until` is reached. The building block of the program's waits.
    void ProcessMessagesWaiting(std::chrono::steady_clock::time_point until);

    void Terminate();

    // An error that ended a command: shown in a message box titled with the
    // application title (or given to the replacement set for tests).
    void ShowException(const std::string& text);
    void SetExceptionHandlerForTesting(std::function<void(const std::string&)> handler);

    // Runs a handler the way the event loop does: an error escaping it ends
    // that handler only and reaches the operator.
    void Dispatch(const std::function<void()>& handler);

private:
    std::unique_ptr<EventLoop> ownLoop_;
    EventLoop* loop_ = nullptr;
    WindowSystem* windows_ = nullptr;
    bool terminated_ = false;
    std::string title_;
    TForm* mainForm_ = nullptr;
    std::function<void(const std::string&)> exceptionHandler_;
};

// The process's application object, as the program's units refer to it.
inline TApplication* Application() { return TApplication::Instance(); }
