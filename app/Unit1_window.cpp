// The operator window: Qt widgets mirrored by the form's controls. The form
// holds every text; this file only places the widgets, wires their events to
// the form's handlers and fixes the window's look and keyboard behaviour.
#include "app/Unit1.h"

#include <limits>
#include <vector>

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/cp1250.h"

namespace {

constexpr int kLeft = 330;
constexpr int kTop = 239;
constexpr int kClientWidth = 1005;
constexpr int kClientHeight = 532;
constexpr int kFontPixels = 13;
constexpr int kReceivedFontPixels = 11;
constexpr int kLabelHeight = 16;

QString FromCp1250(const std::string& text) { return QString::fromStdString(Cp1250ToUtf8(text)); }

// A push button reads "&" as the mark of an access key; the window has none,
// so a literal "&" must stay a literal.
QString WithoutAccessKey(QString caption) { return caption.replace(QLatin1Char('&'), QLatin1String("&&")); }

QFont ArialOfPixels(int pixels) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

} // namespace

class Form1Window : public QWidget {
public:
    explicit Form1Window(TForm1& form);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* AddEdit(TEdit& edit, const QRect& place, bool readOnly = false);
    QPushButton* AddButton(TButton& button, const QRect& place, const char* hintUtf8 = nullptr);
    QPlainTextEdit* AddReceivedView(TRichEdit& view, const QRect& place);
    void AddLabel(const char* name, const char* captionUtf8, int left, int top);
    void AddBevel(const char* name, const QRect& place);

    TForm1& form_;
    std::vector<QWidget*> tabOrder_;
};

Form1Window::Form1Window(TForm1& form)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      form_(form) {
    setObjectName(QString::fromStdString(form.Name));
    setWindowTitle(QStringLiteral("Socket application"));
    setFont(ArialOfPixels(kFontPixels));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);
    setFixedSize(kClientWidth, kClientHeight);
    move(kLeft, kTop);

    // First, so that it lies beneath every other control.
    AddBevel("Bevel1", {13, 124, 324, 393});

    // Created in tab order; the chain is fixed explicitly below as well.
    AddEdit(form.EditIP, {93, 13, 108, 24});
    AddEdit(form.EditPort, {243, 13, 70, 24});
    AddButton(form.ButtonOpen, {682, 14, 72, 20}, "Otevření komunikačního kanálu");
    AddButton(form.ButtonZas, {761, 14, 72, 20}, "Přímé zaslání textu");
    AddButton(form.ButtonHB, {842, 14, 72, 20}, "Udržování spojení");
    AddButton(form.ButtonClose, {920, 14, 72, 20}, "Zavření komunikačního kanálu");
    AddEdit(form.EditZas, {93, 39, 900, 24});
    AddEdit(form.EditVysl, {13, 85, 222, 24}, true);
    AddEdit(form.EditErr, {243, 85, 79, 24}, true);
    AddButton(form.ButtonDel, {897, 70, 95, 23});
    AddReceivedView(form.RichEdit2, {351, 100, 642, 418});
    AddButton(form.Button1, {24, 147, 73, 25});
    AddEdit(form.EditCena, {160, 136, 89, 24});
    AddEdit(form.EditVS, {160, 161, 167, 24});
    AddEdit(form.EditBack, {160, 185, 89, 24});
    AddButton(form.ButtonRefund, {24, 219, 73, 25});
    AddButton(form.Button2, {24, 251, 73, 25});
    AddEdit(form.EditF, {160, 281, 167, 24});
    for (std::size_t i = 1; i < tabOrder_.size(); ++i) QWidget::setTabOrder(tabOrder_[i - 1], tabOrder_[i]);

    AddLabel("Label3", "IP adresa", 31, 15);
    AddLabel("Label5", "Port", 213, 15);
    AddLabel("Label2", "Zasílaný text", 13, 41);
    AddLabel("Label1", "Výsledek", 13, 70);
    AddLabel("Label6", "Kód chyby", 243, 70);
    AddLabel("Label4", "Přijato", 351, 84);
    AddLabel("Label7", "Částka", 112, 139);
    AddLabel("Label8", "VS", 135, 164);
    AddLabel("Label9", "Cashback", 95, 188);
    AddLabel("Label10", "Autorizace", 92, 284);
}

QLineEdit* Form1Window::AddEdit(TEdit& edit, const QRect& place, bool readOnly) {
    auto* widget = new QLineEdit(this);
    widget->setObjectName(QString::fromStdString(edit.Name));
    widget->setGeometry(place);
    // Qt cuts a line edit's text at 32767 characters by default; a hand-built
    // frame in notation can be longer and must reach the send command whole.
    widget->setMaxLength(std::numeric_limits<int>::max());
    // Read-only still takes the focus and lets the text be selected and copied.
    widget->setReadOnly(readOnly);
    widget->setFocusPolicy(Qt::StrongFocus);
    edit.Attach(widget);
    tabOrder_.push_back(widget);
    return widget;
}

QPushButton* Form1Window::AddButton(TButton& button, const QRect& place, const char* hintUtf8) {
    auto* widget = new QPushButton(WithoutAccessKey(FromCp1250(button.Caption)), this);
    widget->setObjectName(QString::fromStdString(button.Name));
    widget->setGeometry(place);
    // No default button: Enter and Esc must start no command.
    widget->setAutoDefault(false);
    widget->setDefault(false);
    widget->setFocusPolicy(Qt::StrongFocus);
    if (hintUtf8 != nullptr) widget->setToolTip(QString::fromUtf8(hintUtf8));
    // The handler tells the buttons apart by the TButton it receives as sender.
    QObject::connect(widget, &QPushButton::clicked, widget, [&button] { button.Click(); });
    tabOrder_.push_back(widget);
    return widget;
}

QPlainTextEdit* Form1Window::AddReceivedView(TRichEdit& view, const QRect& place) {
    auto* widget = new QPlainTextEdit(this);
    widget->setObjectName(QString::fromStdString(view.Name));
    widget->setGeometry(place);
    widget->setFont(ArialOfPixels(kReceivedFontPixels));
    widget->setReadOnly(true);
    // Keyboard selection too, so the focused view can be copied from with Ctrl+C.
    widget->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    widget->setLineWrapMode(QPlainTextEdit::NoWrap);
    widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    widget->setTabChangesFocus(true);
    widget->setFocusPolicy(Qt::StrongFocus);
    view.Attach(widget);
    tabOrder_.push_back(widget);
    return widget;
}

void Form1Window::AddLabel(const char* name, const char* captionUtf8, int left, int top) {
    // Only a label with a buddy reads "&" as an access key; these have none.
    auto* label = new QLabel(QString::fromUtf8(captionUtf8), this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
    label->setGeometry(left, top, label->fontMetrics().horizontalAdvance(label->text()), kLabelHeight);
}

void Form1Window::AddBevel(const char* name, const QRect& place) {
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QString::fromLatin1(name));
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setGeometry(place);
    bevel->setFocusPolicy(Qt::NoFocus);
    // A frame and nothing more: clicks go to whatever lies beneath it.
    bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
    bevel->lower();
}

void Form1Window::closeEvent(QCloseEvent* event) {
    if (TApplication* app = Application())
        app->Dispatch([this] { form_.FormClose(&form_); });
    else
        form_.FormClose(&form_);
    event->accept();
}

void TForm1::WindowDeleter::operator()(Form1Window* window) const { delete window; }

void TForm1::CreateWindowView() { window_.reset(new Form1Window(*this)); }

void TForm1::DoShow() {
    if (window_) window_->show();
}

QWidget* TForm1::Window() { return window_.get(); }
