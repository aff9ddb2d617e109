// The operator window: built by the window system from the layout table,
// with every field mirrored through its peer and every button and the close
// wired to the form's handlers.
#include "app/Unit1.h"

#include "app/Unit1_layout.h"
#include "app/Unit1_window.h"

void TForm1::CreateWindowView() {
    windowEvents_ = std::make_unique<WindowEvents>(*this);
    window_ = Application()->Windows()->BuildForm(Form1Layout(), *windowEvents_);
    for (TEdit* edit : {&EditIP, &EditPort, &EditZas, &EditVysl, &EditErr, &EditCena, &EditVS, &EditBack, &EditF})
        edit->Attach(window_->Edit(edit->Name));
    RichEdit2.Attach(window_->LineView(RichEdit2.Name));
    ListBox1.Attach(window_->List(ListBox1.Name));
}

void TForm1::DoShow() {
    if (window_) window_->Show();
}
