// The window's controls as the handlers see them: texts are Windows-1250
// byte strings. A control works on its own (the unattended run has no
// window at all) and mirrors its widget through a peer once one is attached.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/components.h"

class EditPeer;
class LineViewPeer;
class ListPeer;
class SocketWatch;

class TEdit : public TComponent {
public:
    TEdit(std::string name, std::string text);
    std::string Text() const;
    void SetText(const std::string& text);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    void Attach(EditPeer* peer);

private:
    std::string text_;
    bool enabled_ = true;
    EditPeer* peer_ = nullptr;
};

class TButton : public TComponent {
public:
    TButton(std::string name, std::string caption) : TComponent(std::move(name)), Caption(std::move(caption)) {}
    const std::string Caption;
    std::function<void(TObject* Sender)> OnClick;
    // What a click does: the handler runs with this button as its sender.
    void Click();
};

// A list of rows the operator selects one of: the rows are replaced whole
// (the selection goes with them), and a selection, the operator's or a
// call's, runs OnSelect with the list as its sender.
class TListBox : public TComponent {
public:
    explicit TListBox(std::string name) : TComponent(std::move(name)) {}
    void SetRows(std::vector<std::string> rows);
    const std::vector<std::string>& Rows() const { return rows_; }
    int ItemIndex() const { return itemIndex_; } // -1: none
    void Select(int row);
    std::function<void(TObject* Sender)> OnSelect;
    void Attach(ListPeer* peer);

private:
    std::vector<std::string> rows_;
    int itemIndex_ = -1;
    ListPeer* peer_ = nullptr;
};

// The traffic view: the lines it is given (app/traffic_view.h makes them, a
// frame a line), newest kept up to kMaxLines.
// A line longer than kMaxLineBytes is shown cut, with a note of how many
// bytes it held, so the view stays bounded in bytes too and one huge read
// cannot stall the window (the log keeps every byte).
class TRichEdit : public TComponent {
public:
    static constexpr std::size_t kMaxLines = 10000;
    static constexpr std::size_t kMaxLineBytes = 1024;
    // The line as the view keeps it.
    static std::string Shown(const std::string& line);

    explicit TRichEdit(std::string name);
    ~TRichEdit() override;
    void Add(const std::string& line); // never fails; drops the oldest line at the limit
    void Clear();
    std::size_t Count() const { return lines_.size(); }
    const std::string& Line(std::size_t i) const { return lines_[i]; }
    // Appends reach the widget in batches, so a flood cannot freeze the window.
    void Attach(LineViewPeer* peer);
    void FlushToWidget();

private:
    std::deque<std::string> lines_;
    std::deque<std::string> pendingForWidget_;
    LineViewPeer* peer_ = nullptr;
    std::unique_ptr<SocketWatch> flushTimer_;
};
