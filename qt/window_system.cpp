/*
 * Joins the Qt pieces into one WindowSystem that owns the QApplication and the event loop and
 * builds forms for its caller. Those forms must be destroyed before it, as no widget may outlive
 * the QApplication.
 */
#include "qt/window_system.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "qt/event_loop.h"
#include "qt/form_window.h"
#include "qt/sounds.h"
#include "shared/cp1250.h"

namespace {

class QtWindowSystem : public WindowSystem {
public:
    // QApplication keeps the reference to argc, so argc and argv must stay valid as long as this
    // object.
    QtWindowSystem(int& argc, char** argv) : app_(argc, argv) {}
    EventLoop& Loop() override { return loop_; }
    std::unique_ptr<FormWindow> BuildForm(const FormLayout& layout, FormEvents& events) override {
        return std::make_unique<QtFormWindow>(layout, events);
    }
    SoundOutput& Sounds() override { return QtDesktopSounds(); }
    bool Ask(const std::string& titleCp1250, const std::string& questionCp1250) override {
        // No is the default: a stray Enter gives nothing up.
        return QMessageBox::question(QApplication::activeWindow(), QString::fromStdString(Cp1250ToUtf8(titleCp1250)),
                                     QString::fromStdString(Cp1250ToUtf8(questionCp1250)),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }

private:
    // Declared before the loop, so it is built first and destroyed last, around the loop's QTimer.
    QApplication app_;
    QtEventLoop loop_;
};

} // namespace

std::unique_ptr<WindowSystem> CreateQtWindowSystem(int& argc, char** argv) {
    return std::make_unique<QtWindowSystem>(argc, argv);
}
