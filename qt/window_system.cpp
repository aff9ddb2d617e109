#include "qt/window_system.h"

#include <QApplication>

#include "qt/event_loop.h"
#include "qt/form_window.h"
#include "qt/sounds.h"

namespace {

class QtWindowSystem : public WindowSystem {
public:
    QtWindowSystem(int& argc, char** argv) : app_(argc, argv) {}
    EventLoop& Loop() override { return loop_; }
    std::unique_ptr<FormWindow> BuildForm(const FormLayout& layout, FormEvents& events) override {
        return std::make_unique<QtFormWindow>(layout, events);
    }
    SoundOutput& Sounds() override { return QtDesktopSounds(); }

private:
    QApplication app_;
    QtEventLoop loop_;
};

} // namespace

std::unique_ptr<WindowSystem> CreateQtWindowSystem(int& argc, char** argv) {
    return std::make_unique<QtWindowSystem>(argc, argv);
}
