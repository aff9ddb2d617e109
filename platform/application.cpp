/*
 * Wraps one Qt application object, with or without windows, and publishes itself through a global
 * pointer set by the constructor. Run shows the main form and enters the event loop; Terminate
 * leaves both a flag and a quit request. Handlers passed to Dispatch have their standard
 * exceptions turned into ShowException calls.
 */
#include "platform/application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include "platform/cp1250.h"

namespace {
TApplication* g_instance = nullptr;
}

TApplication::TApplication(int& argc, char** argv, bool withWindows) : withWindows_(withWindows) {
    if (withWindows)
        qt_ = std::make_unique<QApplication>(argc, argv);
    else
        qt_ = std::make_unique<QCoreApplication>(argc, argv);
    g_instance = this;
}

TApplication::~TApplication() {
    if (g_instance == this) g_instance = nullptr;
}

TApplication* TApplication::Instance() { return g_instance; }

void TApplication::Run() {
    if (mainForm_ != nullptr && withWindows_) mainForm_->DoShow();
    // A quit request made before exec has no effect, so the flag catches a Terminate called while
    // the form was being shown.
    if (terminated_) {
        ProcessMessages();
        return;
    }
    qt_->exec();
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// May return before `until`, as soon as some event was handled, so a caller that needs the full
// time calls again.
void TApplication::ProcessMessagesWaiting(std::chrono::steady_clock::time_point until) {
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
    if (left <= 0) {
        ProcessMessages();
        return;
    }
    // A timer of our own is the event that ends the sleep when nothing else comes.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // The count was rounded down, so one is added to avoid waking early: 2.7 ms left gives 2, and
    // the timer runs 3. The cap of one day keeps the value within int.
    wake.start(static_cast<int>(std::min<long long>(left + 1, 24LL * 3600 * 1000)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::quit();
}

void TApplication::ShowException(const std::string& text) {
    if (exceptionHandler_) {
        exceptionHandler_(text);
        return;
    }
    if (withWindows_) {
        QMessageBox::critical(nullptr, QString::fromStdString(Cp1250ToUtf8(title_)),
                              QString::fromStdString(Cp1250ToUtf8(text)));
    }
}

void TApplication::SetExceptionHandlerForTesting(std::function<void(const std::string&)> handler) {
    exceptionHandler_ = std::move(handler);
}

void TApplication::Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowException(e.what());
    }
}
