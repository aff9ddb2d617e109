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

namespace {

// A notifier or timer may be the very sender whose signal is running: it is
// switched off now and deleted once the loop is back.
template <class Q> void Retire(QPointer<Q>& object) {
    if (object.isNull()) return;
    object->disconnect();
    object->deleteLater();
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
        if (!notifier_.isNull()) notifier_->setEnabled(false);
        Retire(notifier_);
    }
    void SetEnabled(bool enabled) override {
        if (!notifier_.isNull()) notifier_->setEnabled(enabled);
    }

private:
    QPointer<QSocketNotifier> notifier_;
};

class TimerWatch : public SocketWatch {
public:
    TimerWatch(int ms, EventLoop::Callback callback) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.data(), &QTimer::timeout, timer_.data(),
                         [callback = std::move(callback)] { callback(); });
        timer_->start(std::max(ms, 0));
    }
    ~TimerWatch() override {
        if (!timer_.isNull()) timer_->stop();
        Retire(timer_);
    }
    void SetEnabled(bool enabled) override {
        if (timer_.isNull()) return;
        if (!enabled) timer_->stop();
    }

private:
    QPointer<QTimer> timer_;
};

} // namespace

void QtEventLoop::Run() { QCoreApplication::exec(); }

void QtEventLoop::Quit() { QCoreApplication::quit(); }

void QtEventLoop::ProcessPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventLoop::ProcessUntil(Clock::time_point deadline) {
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        ProcessPending();
        return;
    }
    // A timer of our own is the event that ends the sleep when nothing else comes.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(static_cast<int>(std::min<long long>(left + 1, 24LL * 3600 * 1000)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtEventLoop::Post(Callback callback) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [callback = std::move(callback)] { callback(); }, Qt::QueuedConnection);
}

std::unique_ptr<SocketWatch> QtEventLoop::CallAfter(int ms, Callback callback) {
    return std::make_unique<TimerWatch>(ms, std::move(callback));
}

std::unique_ptr<SocketWatch> QtEventLoop::Watch(std::intptr_t handle, Readiness readiness, Callback callback) {
    return std::make_unique<NotifierWatch>(handle, readiness, std::move(callback));
}

void QtEventLoop::ShowErrorBox(const std::string& titleCp1250, const std::string& textCp1250) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    QMessageBox::critical(nullptr, QString::fromStdString(Cp1250ToUtf8(titleCp1250)),
                          QString::fromStdString(Cp1250ToUtf8(textCp1250)));
}
