/*
 * Drives one event loop, either owned or borrowed from a window system, and turns exceptions
 * escaping a handler into an error report. The object constructed last becomes the process-wide
 * instance.
 */
#include "components/application.h"

#include "components/window_system.h"

namespace {
TApplication* g_instance = nullptr;
}

TApplication::TApplication(std::unique_ptr<EventLoop> loop) : ownLoop_(std::move(loop)), loop_(ownLoop_.get()) {
    g_instance = this;
}

TApplication::TApplication(WindowSystem& windows) : loop_(&windows.Loop()), windows_(&windows) { g_instance = this; }

TApplication::~TApplication() {
    // An older object destroyed after a newer one was built must leave the newer registration in
    // place.
    if (g_instance == this) g_instance = nullptr;
}

TApplication* TApplication::Instance() { return g_instance; }

void TApplication::Run() {
    if (mainForm_ != nullptr && windows_ != nullptr) mainForm_->DoShow();
    // Checked after DoShow, so a Terminate called there also counts: pending events are handled
    // and the loop's Run is skipped.
    if (terminated_) {
        ProcessMessages();
        return;
    }
    loop_->Run();
}

void TApplication::ProcessMessages() { loop_->ProcessPending(); }

void TApplication::ProcessMessagesWaiting(std::chrono::steady_clock::time_point until) { loop_->ProcessUntil(until); }

void TApplication::Terminate() {
    terminated_ = true;
    loop_->Quit();
}

void TApplication::ShowException(const std::string& text) {
    if (exceptionHandler_) {
        exceptionHandler_(text);
        return;
    }
    loop_->ShowErrorBox(title_, text);
}

void TApplication::SetExceptionHandlerForTesting(std::function<void(const std::string&)> handler) {
    exceptionHandler_ = std::move(handler);
}

void TApplication::Dispatch(const std::function<void()>& handler) {
    // Only std::exception is caught here; other thrown types pass on to the caller.
    try {
        handler();
    } catch (const std::exception& e) {
        ShowException(e.what());
    }
}
