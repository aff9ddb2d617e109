// What the operator window needs of a window system, toolkit-free: its own
// event loop, a window built from the form's layout table, with a peer for
// every field, the desktop's sounds and message box, and a yes/no question. A backend (the Qt
// one on Linux, the native one on Windows) implements it; the unattended run
// never loads one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/form_layout.h"
#include "system/event_loop.h"

class SoundOutput;

// The text of an edit field, in Windows-1250, as the widget holds it.
class EditPeer {
public:
    virtual ~EditPeer() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& cp1250) = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

// The received view: lines appended in batches, cleared, bounded in lines.
class LineViewPeer {
public:
    virtual ~LineViewPeer() = default;
    virtual void AppendLines(const std::string* lines, std::size_t count) = 0;
    virtual void Clear() = 0;
    virtual void SetMaximumLines(std::size_t lines) = 0;
};

// A list of rows, one of them selected or none: its rows replaced whole.
// Neither call reports a selection back.
class ListPeer {
public:
    virtual ~ListPeer() = default;
    virtual void SetRows(const std::vector<std::string>& cp1250Rows) = 0;
    virtual void Select(int row) = 0; // -1: none
};

// What the window reports back to the form.
class FormEvents {
public:
    virtual ~FormEvents() = default;
    virtual void ButtonClicked(const std::string& name) = 0;
    virtual void Closing() = 0;
    // The operator selected a row of the named list (by mouse or keys).
    virtual void RowSelected(const std::string& /*name*/, int /*row*/) {}
};

class FormWindow {
public:
    virtual ~FormWindow() = default;
    virtual void Show() = 0;
    // The peer of the named control, or nullptr when the layout has none.
    virtual EditPeer* Edit(const std::string& name) = 0;
    virtual LineViewPeer* LineView(const std::string& name) = 0;
    virtual ListPeer* List(const std::string& /*name*/) { return nullptr; }
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual EventLoop& Loop() = 0;
    virtual std::unique_ptr<FormWindow> BuildForm(const FormLayout& layout, FormEvents& events) = 0;
    virtual SoundOutput& Sounds() = 0;
    // A yes/no question to the operator, over the window; true for yes.
    // Events keep being handled while it is asked.
    virtual bool Ask(const std::string& titleCp1250, const std::string& questionCp1250) = 0;
};
