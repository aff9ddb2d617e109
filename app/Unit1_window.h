// What the window reports to the form: clicks and the close, each run by
// the handler the window wires it to.
#pragma once

#include "app/Unit1.h"
#include "components/window_system.h"

class TForm1::WindowEvents : public FormEvents {
public:
    explicit WindowEvents(TForm1& form) : form_(form) {}

    void ButtonClicked(const std::string& name) override {
        // The handler tells the buttons apart by the TButton it receives as sender.
        for (TButton* button : {&form_.ButtonOpen, &form_.ButtonZas, &form_.ButtonHB, &form_.ButtonClose,
                                &form_.ButtonDel, &form_.Button1, &form_.ButtonRefund, &form_.Button2}) {
            if (button->Name == name) {
                button->Click();
                return;
            }
        }
    }

    void RowSelected(const std::string& name, int row) override {
        if (name == form_.ListBox1.Name) form_.ListBox1.Select(row);
    }

    void Closing() override {
        Application()->Dispatch([this] { form_.FormClose(&form_); });
    }

private:
    TForm1& form_;
};
