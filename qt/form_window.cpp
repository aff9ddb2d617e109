#include "qt/form_window.h"

#include <limits>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QSignalBlocker>
#include <QString>
#include <QValidator>
#include <QWidget>

#include "components/form_placement.h"
#include "shared/cp1250.h"

namespace {

QString FromCp1250(const std::string& text) { return QString::fromStdString(Cp1250ToUtf8(text)); }
std::string ToCp1250(const QString& text) { return Utf8ToCp1250(text.toStdString()); }

QRect RectOf(const LayoutRect& r) { return {r.left, r.top, r.width, r.height}; }

// A push button reads "&" as the mark of an access key; the window has none,
// so a literal "&" must stay a literal.
QString WithoutAccessKey(QString caption) { return caption.replace(QLatin1Char('&'), QLatin1String("&&")); }

QFont FontOfPixels(const char* family, int pixels) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

// A field holds only text with a Windows-1250 form, the program's own text
// type: a typed or pasted character that has none does not enter, and the
// field keeps the text it had (the line edit undoes an input its validator
// calls invalid). Nothing is turned into "?" behind the operator's back.
class Windows1250Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        for (const QChar ch : input) {
            // Every character beyond the 16-bit range lacks one, so any
            // surrogate, paired or not, refuses the text.
            if (ch.isSurrogate()) return Invalid;
            const char16_t unit = ch.unicode();
            if (UnicodeToCp1250(unit) == '?' && unit != u'?') return Invalid;
        }
        return Acceptable;
    }
};

class LineEditPeer : public EditPeer {
public:
    explicit LineEditPeer(QLineEdit* widget) : widget_(widget) {}
    std::string Text() const override { return ToCp1250(widget_->text()); }
    void SetText(const std::string& cp1250) override {
        const QString shown = FromCp1250(cp1250);
        // Rewriting the same text would repaint on every turn of a wait.
        if (widget_->text() != shown) widget_->setText(shown);
    }
    void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }

private:
    QLineEdit* widget_;
};

class PlainTextPeer : public LineViewPeer {
public:
    explicit PlainTextPeer(QPlainTextEdit* widget) : widget_(widget) {}
    void AppendLines(const std::string* lines, std::size_t count) override {
        QString batch;
        for (std::size_t i = 0; i < count; ++i) {
            if (i) batch += QLatin1Char('\n');
            batch += FromCp1250(lines[i]);
        }
        widget_->appendPlainText(batch);
    }
    void Clear() override { widget_->clear(); }
    void SetMaximumLines(std::size_t lines) override {
        widget_->setMaximumBlockCount(static_cast<int>(std::min<std::size_t>(lines, std::numeric_limits<int>::max())));
    }

private:
    QPlainTextEdit* widget_;
};

// The rows replaced, or one selected, from the program's side report
// nothing back: only the operator's selection does.
class ListWidgetPeer : public ListPeer {
public:
    explicit ListWidgetPeer(QListWidget* widget) : widget_(widget) {}
    void SetRows(const std::vector<std::string>& cp1250Rows) override {
        const QSignalBlocker quiet(widget_);
        widget_->clear();
        for (const std::string& row : cp1250Rows) widget_->addItem(FromCp1250(row));
        widget_->setCurrentRow(-1);
    }
    void Select(int row) override {
        const QSignalBlocker quiet(widget_);
        widget_->setCurrentRow(row);
    }

private:
    QListWidget* widget_;
};

// The view's text as a file: Windows-1250, as the log, with CR LF line ends.
bool SaveViewText(QPlainTextEdit* view, const QString& path) {
    QFile file(path);
    std::string bytes = ToCp1250(view->toPlainText());
    std::string withCrLf;
    withCrLf.reserve(bytes.size() + bytes.size() / 32);
    for (const char c : bytes) {
        if (c == '\n') withCrLf += '\r';
        withCrLf += c;
    }
    if (!withCrLf.empty()) withCrLf += "\r\n";
    const bool saved =
        file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(withCrLf.data(), static_cast<qint64>(withCrLf.size())) == static_cast<qint64>(withCrLf.size()) &&
        file.flush();
    if (!saved)
        QMessageBox::warning(view->window(), view->window()->windowTitle(),
                             QStringLiteral("Soubor %1 nelze uložit: %2").arg(path, file.errorString()));
    return saved;
}

// The view's own menu, in the window's language: copy the selection, select
// everything, save everything to a file.
void ShowViewMenu(QPlainTextEdit* view, const QPoint& at) {
    QMenu menu(view);
    menu.setObjectName(QStringLiteral("RichEdit2Menu"));
    QAction* copy = menu.addAction(QStringLiteral("&Kopírovat"), view, &QPlainTextEdit::copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(view->textCursor().hasSelection());
    QAction* all = menu.addAction(QStringLiteral("&Vybrat vše"), view, &QPlainTextEdit::selectAll);
    all->setEnabled(!view->document()->isEmpty());
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Uložit do souboru…"), view, [view] {
        const QString path = QFileDialog::getSaveFileName(
            view->window(), QStringLiteral("Uložit komunikaci"), QStringLiteral("komunikace.txt"),
            QStringLiteral("Textové soubory (*.txt);;Všechny soubory (*)"));
        if (!path.isEmpty()) SaveViewText(view, path);
    });
    menu.exec(view->viewport()->mapToGlobal(at));
}

} // namespace

class QtFormWindow::Window : public QWidget {
public:
    Window(FormEvents& events)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint),
          events_(events) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        events_.Closing();
        event->accept();
    }

private:
    FormEvents& events_;
};

QtFormWindow::QtFormWindow(const FormLayout& layout, FormEvents& events)
    : window_(std::make_unique<Window>(events)), left_(layout.left), top_(layout.top) {
    Window* w = window_.get();
    w->setObjectName(QStringLiteral("Form1"));
    w->setWindowTitle(QString::fromUtf8(layout.captionUtf8));
    w->setFont(FontOfPixels(layout.fontFamily, layout.fontPixels));
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    w->setPalette(palette);
    w->setAutoFillBackground(true);
    w->setFixedSize(layout.clientWidth, layout.clientHeight);
    PlaceOnScreen(w->size());

    // First, so that they lie beneath every other control.
    for (std::size_t i = 0; i < layout.bevelCount; ++i) {
        const BevelRow& row = layout.bevels[i];
        auto* bevel = new QFrame(w);
        bevel->setObjectName(QString::fromLatin1(row.name));
        bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bevel->setGeometry(RectOf(row.place));
        bevel->setFocusPolicy(Qt::NoFocus);
        // A frame and nothing more: clicks go to whatever lies beneath it.
        bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
        bevel->lower();
    }

    // Created in tab order; the chain is fixed explicitly below as well.
    std::vector<QWidget*> tabOrder;
    for (std::size_t i = 0; i < layout.controlCount; ++i) {
        const ControlRow& row = layout.controls[i];
        const QString name = QString::fromLatin1(row.name);
        QWidget* widget = nullptr;
        switch (row.kind) {
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(w);
            // Qt cuts a line edit's text at 32767 characters by default; a hand-built
            // frame in notation can be longer and must reach the send command whole.
            edit->setMaxLength(std::numeric_limits<int>::max());
            // Read-only still takes the focus and lets the text be selected and copied.
            edit->setReadOnly(row.readOnly);
            edit->setValidator(new Windows1250Validator(edit));
            edits_[row.name] = std::make_unique<LineEditPeer>(edit);
            widget = edit;
            break;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(WithoutAccessKey(QString::fromUtf8(row.textUtf8)), w);
            // No default button: Enter and Esc must start no command.
            button->setAutoDefault(false);
            button->setDefault(false);
            if (row.hintUtf8 != nullptr) button->setToolTip(QString::fromUtf8(row.hintUtf8));
            const std::string buttonName = row.name;
            FormEvents* formEvents = &events;
            QObject::connect(button, &QPushButton::clicked, button,
                             [formEvents, buttonName] { formEvents->ButtonClicked(buttonName); });
            widget = button;
            break;
        }
        case ControlKind::LineView: {
            auto* view = new QPlainTextEdit(w);
            view->setFont(FontOfPixels(layout.fontFamily, row.fontPixels));
            view->setReadOnly(true);
            // Keyboard selection too, so the focused view can be copied from with Ctrl+C.
            view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            view->setLineWrapMode(QPlainTextEdit::NoWrap);
            // The layout's scroll bars: a horizontal one only. The wheel and
            // the keys still scroll up and down, and new lines come into sight.
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setTabChangesFocus(true);
            view->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(view, &QWidget::customContextMenuRequested, view,
                             [view](const QPoint& at) { ShowViewMenu(view, at); });
            views_[row.name] = std::make_unique<PlainTextPeer>(view);
            widget = view;
            break;
        }
        case ControlKind::List: {
            auto* list = new QListWidget(w);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setUniformItemSizes(true);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            if (row.hintUtf8 != nullptr) list->setToolTip(QString::fromUtf8(row.hintUtf8));
            const std::string listName = row.name;
            FormEvents* formEvents = &events;
            QObject::connect(list, &QListWidget::currentRowChanged, list, [formEvents, listName](int current) {
                if (current >= 0) formEvents->RowSelected(listName, current);
            });
            lists_[row.name] = std::make_unique<ListWidgetPeer>(list);
            widget = list;
            break;
        }
        }
        widget->setObjectName(name);
        widget->setGeometry(RectOf(row.place));
        widget->setFocusPolicy(Qt::StrongFocus);
        tabOrder.push_back(widget);
    }
    for (std::size_t i = 1; i < tabOrder.size(); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    for (std::size_t i = 0; i < layout.labelCount; ++i) {
        const LabelRow& row = layout.labels[i];
        // Only a label with a buddy reads "&" as an access key; these have none.
        auto* label = new QLabel(QString::fromUtf8(row.captionUtf8), w);
        label->setObjectName(QString::fromLatin1(row.name));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setFocusPolicy(Qt::NoFocus);
        label->setGeometry(row.left, row.top, label->fontMetrics().horizontalAdvance(label->text()), row.height);
    }
}

QtFormWindow::~QtFormWindow() {
    // The peers point into the widgets: they go first.
    edits_.clear();
    views_.clear();
    lists_.clear();
}

void QtFormWindow::PlaceOnScreen(const QSize& whole) {
    // Without a window manager nothing else keeps the window on the screen:
    // at a kiosk's 1024 x 768 the layout's place would put the connection
    // buttons off it.
    const QPoint wanted(left_, top_);
    QScreen* screen = QGuiApplication::screenAt(wanted);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window_->move(wanted);
        return;
    }
    const QRect area = screen->availableGeometry();
    const ScreenPoint at =
        PlacedOnArea({left_, top_}, whole.width(), whole.height(), {area.x(), area.y(), area.width(), area.height()});
    window_->move(at.x, at.y);
}

void QtFormWindow::Show() {
    window_->show();
    // The frame a window manager draws is known only once the window is
    // shown, where it is known at all: the whole window must fit.
    if (window_->frameGeometry().size() != window_->size()) PlaceOnScreen(window_->frameGeometry().size());
}

EditPeer* QtFormWindow::Edit(const std::string& name) {
    const auto it = edits_.find(name);
    return it == edits_.end() ? nullptr : it->second.get();
}

LineViewPeer* QtFormWindow::LineView(const std::string& name) {
    const auto it = views_.find(name);
    return it == views_.end() ? nullptr : it->second.get();
}

ListPeer* QtFormWindow::List(const std::string& name) {
    const auto it = lists_.find(name);
    return it == lists_.end() ? nullptr : it->second.get();
}

QWidget* QtFormWindow::Widget() const { return window_.get(); }
