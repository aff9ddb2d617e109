// The operator window: Qt widgets mirrored by the form's controls.
#include "app/Unit1.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

class Form1Window : public QWidget {
public:
    explicit Form1Window(TForm1& form) : form_(form) {}

private:
    TForm1& form_;
};

void TForm1::WindowDeleter::operator()(Form1Window* window) const { delete window; }

void TForm1::CreateWindowView() { window_.reset(new Form1Window(*this)); }

void TForm1::DoShow() {
    if (window_) window_->show();
}

QWidget* TForm1::Window() { return window_.get(); }
