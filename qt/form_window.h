// The operator window under Qt, built from the form's layout table: widgets
// at their places, in their tab order, with a peer for every field.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "components/window_system.h"

class QSize;
class QWidget;

class QtFormWindow : public FormWindow {
public:
    QtFormWindow(const FormLayout& layout, FormEvents& events);
    ~QtFormWindow() override;

    void Show() override;
    EditPeer* Edit(const std::string& name) override;
    LineViewPeer* LineView(const std::string& name) override;
    ListPeer* List(const std::string& name) override;

    // The top-level widget, for tests and pictures.
    QWidget* Widget() const;

private:
    // Moves the window, `whole` its size with any frame, onto the work area
    // of the screen at the layout's place.
    void PlaceOnScreen(const QSize& whole);

    class Window;
    std::unique_ptr<Window> window_;
    int left_, top_; // the layout's place
    std::map<std::string, std::unique_ptr<EditPeer>> edits_;
    std::map<std::string, std::unique_ptr<LineViewPeer>> views_;
    std::map<std::string, std::unique_ptr<ListPeer>> lists_;
};
