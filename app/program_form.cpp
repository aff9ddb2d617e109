/*
 * Creates Form1 on the given application, turning a standard exception into an error text and a
 * false return only when there are windows.
 */
#include "app/program_form.h"

#include <exception>

#include "app/Unit1.h"

bool CreateProgramForm(TApplication& application, std::string& error) {
    if (!application.HasWindows()) {
        application.CreateForm(Form1);
        return true;
    }
    try {
        application.CreateForm(Form1);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        Form1.reset();
        return false;
    }
}
