/*
 * Keeps control state in the components and mirrors it to an optional widget peer. Attach replays
 * that state to a new peer, and null detaches it. Log lines are not mirrored at once: they queue
 * until a timer hands them over as a batch.
 */
#include "components/controls.h"

#include <vector>

#include "components/application.h"
#include "components/window_system.h"

namespace {
// Lines added within this time reach the widget together: a flood of reads
// costs the window one update, not one per line.
constexpr int kWidgetFlushDelayMs = 50;
} // namespace

TEdit::TEdit(std::string name, std::string text) : TComponent(std::move(name)), text_(std::move(text)) {}

std::string TEdit::Text() const { return peer_ != nullptr ? peer_->Text() : text_; }

void TEdit::SetText(const std::string& text) {
    text_ = text;
    if (peer_ != nullptr) peer_->SetText(text);
}

void TEdit::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (peer_ != nullptr) peer_->SetEnabled(enabled);
}

void TEdit::Attach(EditPeer* peer) {
    peer_ = peer;
    if (peer_ == nullptr) return;
    peer_->SetText(text_);
    peer_->SetEnabled(enabled_);
}

void TButton::Click() {
    if (!OnClick) return;
    if (TApplication* app = Application())
        app->Dispatch([this] { OnClick(this); });
    else
        OnClick(this);
}

void TListBox::SetRows(std::vector<std::string> rows) {
    rows_ = std::move(rows);
    // The old index could name a different row or none, so the selection is dropped, without
    // firing OnSelect.
    itemIndex_ = -1;
    if (peer_ != nullptr) peer_->SetRows(rows_);
}

void TListBox::Select(int row) {
    // With 3 rows, 0 to 2 are kept; 3 or -1 becomes -1, which clears the selection and skips
    // OnSelect.
    itemIndex_ = row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? row : -1;
    if (peer_ != nullptr) peer_->Select(itemIndex_);
    if (itemIndex_ >= 0 && OnSelect) OnSelect(this);
}

void TListBox::Attach(ListPeer* peer) {
    peer_ = peer;
    if (peer_ == nullptr) return;
    peer_->SetRows(rows_);
    peer_->Select(itemIndex_);
}

TRichEdit::TRichEdit(std::string name) : TComponent(std::move(name)) {}

TRichEdit::~TRichEdit() = default;

// The suffix comes on top of kMaxLineBytes and gives the original size. Its literal is split after
// \xE1 because the following "ce" would be read as more hex digits.
std::string TRichEdit::Shown(const std::string& line) {
    if (line.size() <= kMaxLineBytes) return line;
    // "… (zkráceno, celkem N bajtů)" in Windows-1250.
    return line.substr(0, kMaxLineBytes) +
           " \x85 (zkr\xE1"
           "ceno, celkem " +
           std::to_string(line.size()) + " bajt\xF9)";
}

void TRichEdit::Add(const std::string& text) {
    std::string line = Shown(text);
    if (lines_.size() >= kMaxLines) lines_.pop_front();
    lines_.push_back(line);
    if (peer_ == nullptr) return;
    if (pendingForWidget_.size() >= kMaxLines) pendingForWidget_.pop_front();
    pendingForWidget_.push_back(std::move(line));
    // A running timer is not restarted, so steady output cannot keep postponing the flush.
    if (!flushTimer_ && Application() != nullptr)
        flushTimer_ = Application()->Loop().CallAfter(kWidgetFlushDelayMs, [this] { FlushToWidget(); });
}

void TRichEdit::Clear() {
    lines_.clear();
    // Lines still queued must go too, or the next flush would bring them back after the clear.
    pendingForWidget_.clear();
    if (peer_ != nullptr) peer_->Clear();
}

void TRichEdit::Attach(LineViewPeer* peer) {
    peer_ = peer;
    if (peer_ == nullptr) return;
    peer_->SetMaximumLines(kMaxLines);
    for (const auto& line : lines_) pendingForWidget_.push_back(line);
    FlushToWidget();
}

void TRichEdit::FlushToWidget() {
    // The timer has fired (or is no longer needed): the next Add starts another.
    flushTimer_.reset();
    if (peer_ == nullptr || pendingForWidget_.empty()) return;
    // AppendLines takes a pointer and a count, hence the contiguous copy. Emptying the queue
    // before the call leaves lines added meanwhile for the next flush.
    const std::vector<std::string> batch(pendingForWidget_.begin(), pendingForWidget_.end());
    pendingForWidget_.clear();
    peer_->AppendLines(batch.data(), batch.size());
}
