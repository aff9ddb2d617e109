// The window system on Windows: the message loop, the operator window built
// from the layout table, and the system's sounds. Nothing to load: it is
// part of the program, as the system's window calls are always there.
#pragma once

#include <memory>

#include "components/window_system.h"
#include "win32/event_loop.h"

class Win32WindowSystem : public WindowSystem {
public:
    EventLoop& Loop() override { return loop_; }
    std::unique_ptr<FormWindow> BuildForm(const FormLayout& layout, FormEvents& events) override;
    SoundOutput& Sounds() override;
    bool Ask(const std::string& titleCp1250, const std::string& questionCp1250) override;

private:
    Win32EventLoop loop_;
};
