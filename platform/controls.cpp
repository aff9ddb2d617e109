/*
 * Keeps the contents of form controls in Windows-1250, so that they work with or without a Qt
 * widget. Attach hands the stored state to the widget, and text is converted at that border.
 * TRichEdit holds a bounded list of lines and passes new ones to its widget in batches, through a
 * timer.
 */
#include "platform/controls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "platform/application.h"
#include "platform/cp1250.h"

namespace {
QString ToQt(const std::string& cp1250) { return QString::fromStdString(Cp1250ToUtf8(cp1250)); }
std::string FromQt(const QString& text) { return Utf8ToCp1250(text.toStdString()); }
} // namespace

TEdit::TEdit(std::string name, std::string text) : TComponent(std::move(name)), text_(std::move(text)) {}

// Once attached, the widget is the source, since what is typed there is not copied back to text_.
std::string TEdit::Text() const { return widget_ != nullptr ? FromQt(widget_->text()) : text_; }

void TEdit::SetText(const std::string& text) {
    text_ = text;
    if (widget_ == nullptr) return;
    const QString shown = ToQt(text);
    // Rewriting the same text would repaint on every turn of a wait.
    if (widget_->text() != shown) widget_->setText(shown);
}

void TEdit::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (widget_ != nullptr) widget_->setEnabled(enabled);
}

void TEdit::Attach(QLineEdit* widget) {
    widget_ = widget;
    widget_->setText(ToQt(text_));
    widget_->setEnabled(enabled_);
}

void TButton::Click() {
    if (!OnClick) return;
    if (TApplication* app = Application())
        app->Dispatch([this] { OnClick(this); });
    else
        OnClick(this);
}

TRichEdit::TRichEdit(std::string name) : TComponent(std::move(name)) {}

TRichEdit::~TRichEdit() = default;

// Windows-1250 has one byte per character, so the cut cannot split one. The notice comes on top of
// the limit and gives the full original length.
std::string TRichEdit::Shown(const std::string& line) {
    if (line.size() <= kMaxLineBytes) return line;
    // "… (zkráceno, celkem N bajtů)" in Windows-1250.
    return line.substr(0, kMaxLineBytes) + " \x85 (zkr\xE1" "ceno, celkem " + std::to_string(line.size()) +
           " bajt\xF9)";
}

void TRichEdit::Add(const std::string& text) {
    std::string line = Shown(text);
    if (lines_.size() >= kMaxLines) lines_.pop_front();
    lines_.push_back(line);
    if (widget_ == nullptr) return;
    if (pendingForWidget_.size() >= kMaxLines) pendingForWidget_.pop_front();
    pendingForWidget_.push_back(line);
    // A running timer is not restarted, so a steady stream of lines cannot put off the flush.
    if (!flushTimer_->isActive()) flushTimer_->start();
}

void TRichEdit::Clear() {
    lines_.clear();
    // Otherwise a flush still due would bring old lines back after the clear.
    pendingForWidget_.clear();
    if (widget_ != nullptr) widget_->clear();
}

void TRichEdit::Attach(QPlainTextEdit* widget) {
    widget_ = widget;
    widget_->setMaximumBlockCount(static_cast<int>(kMaxLines));
    flushTimer_ = std::make_unique<QTimer>();
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(50);
    QObject::connect(flushTimer_.get(), &QTimer::timeout, [this] { FlushToWidget(); });
    for (const auto& line : lines_) pendingForWidget_.push_back(line);
    FlushToWidget();
}

void TRichEdit::FlushToWidget() {
    if (widget_ == nullptr || pendingForWidget_.empty()) return;
    QString batch;
    for (std::size_t i = 0; i < pendingForWidget_.size(); ++i) {
        // appendPlainText starts a paragraph of its own, so breaks go only between lines; one in
        // front would show as an empty line.
        if (i) batch += QLatin1Char('\n');
        batch += ToQt(pendingForWidget_[i]);
    }
    pendingForWidget_.clear();
    widget_->appendPlainText(batch);
}
