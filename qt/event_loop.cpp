/*
 * Drives the program's loop with Qt: sockets are watched through QSocketNotifier, posted callbacks
 * go through Qt's event queue, and timed callbacks live in the timers_ registry. A single one-shot
 * QTimer, wake_, stands in for the whole registry: its timeout runs what is due and arms it again
 * for the next due time. The Process calls also run due timers themselves after handling Qt's
 * events.
 */
#include "qt/event_loop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

#include "shared/cp1250.h"
#include "system/loop_clock.h"

namespace {

// A notifier may be the very sender whose signal is running: it is
// switched off now and deleted once the loop is back.
template <class Q> void Retire(QPointer<Q>& object) {
    if (object.isNull()) return;
    object->disconnect();
    object->deleteLater();
    // Clearing the pointer makes a second call do nothing.
    object.clear();
}

class NotifierWatch : public SocketWatch {
public:
    NotifierWatch(std::intptr_t handle, EventLoop::Readiness readiness, EventLoop::Callback callback)
        : notifier_(new QSocketNotifier(static_cast<qintptr>(handle), readiness == EventLoop::Readiness::Read
                                                                          ? QSocketNotifier::Read
                                                                          : QSocketNotifier::Write)) {
        QObject::connect(notifier_.data(), &QSocketNotifier::activated, notifier_.data(),
                         [callback = std::move(callback)] { callback(); });
    }
    ~NotifierWatch() override {
        // Deletion waits for the loop, so the notifier must stop watching the handle here, before
        // the owner can close it.
        if (!notifier_.isNull()) notifier_->setEnabled(false);
        Retire(notifier_);
    }
    void SetEnabled(bool enabled) override {
        if (!notifier_.isNull()) notifier_->setEnabled(enabled);
    }

private:
    QPointer<QSocketNotifier> notifier_;
};

} // namespace

QtEventLoop::QtEventLoop() = default;

QtEventLoop::~QtEventLoop() {
    // No timer's handle destroyed from here on reaches the registry.
    timers_.Close();
}

void QtEventLoop::Run() { QCoreApplication::exec(); }

void QtEventLoop::Quit() { QCoreApplication::quit(); }

void QtEventLoop::ProcessPending() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    RunDueTimers();
}

void QtEventLoop::ProcessUntil(Clock::time_point deadline) {
    using namespace std::chrono;
    // The cast cuts off fractions: 0.4 ms left counts as 0 and does not sleep.
    const auto left = duration_cast<milliseconds>(deadline - LoopNow()).count();
    if (left <= 0) {
        ProcessPending();
        return;
    }
    // A timer of our own is the event that ends the sleep when nothing else comes.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // The extra millisecond makes up for that cut: with 10.7 ms left, 10 + 1 = 11 ms does not end
    // the sleep early. The cap of 86,400,000 ms fits an int.
    wake.start(static_cast<int>(std::min<long long>(left + 1, 24LL * 3600 * 1000)));
    // Returns after the first batch of events, possibly well before the deadline.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    RunDueTimers();
}

void QtEventLoop::RunDueTimers() {
    timers_.RunDueTimers(LoopNow());
    ArmWake();
}

void QtEventLoop::ArmWake() {
    using namespace std::chrono;
    if (!wake_) {
        wake_ = std::make_unique<QTimer>();
        wake_->setSingleShot(true);
        wake_->setTimerType(Qt::PreciseTimer);
        QObject::connect(wake_.get(), &QTimer::timeout, [this] { RunDueTimers(); });
    }
    const Clock::time_point now = LoopNow();
    const Clock::time_point none = now + hours(24);
    const Clock::time_point next = timers_.NextDue(none);
    if (next >= none) {
        wake_->stop();
        return;
    }
    // Rounding up keeps the wake from coming before the timer is due: 2.3 ms becomes 3. An overdue
    // timer gives a negative wait, raised to 0.
    wake_->start(
        static_cast<int>(std::clamp<long long>(ceil<milliseconds>(next - now).count(), 0, 24LL * 3600 * 1000)));
}

void QtEventLoop::Post(Callback callback) {
    // Queued, so the callback runs from a later pass of the loop, never inside Post.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [callback = std::move(callback)] { callback(); }, Qt::QueuedConnection);
}

std::unique_ptr<SocketWatch> QtEventLoop::CallAfter(int ms, Callback callback) {
    std::unique_ptr<SocketWatch> timer = timers_.AddTimer(ms, std::move(callback));
    // The new timer may be due before the time wake_ is set for.
    ArmWake();
    return timer;
}

std::unique_ptr<SocketWatch> QtEventLoop::Watch(std::intptr_t handle, Readiness readiness, Callback callback) {
    return std::make_unique<NotifierWatch>(handle, readiness, std::move(callback));
}

void QtEventLoop::ShowErrorBox(const std::string& titleCp1250, const std::string& textCp1250) {
    // Message boxes need a QApplication; under a plain QCoreApplication, or none, nothing is
    // shown.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    QMessageBox::critical(nullptr, QString::fromStdString(Cp1250ToUtf8(titleCp1250)),
                          QString::fromStdString(Cp1250ToUtf8(textCp1250)));
}
