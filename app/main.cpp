// Entry: the operator window without arguments, the unattended payment with them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/startup_args.h"

namespace {
bool HaveDesktopSession() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv) {
    const bool unattended = argc > 1;
    if (!unattended && !HaveDesktopSession()) {
        std::fprintf(stderr,
                     "ulkprog: the operator window needs a desktop session (DISPLAY or WAYLAND_DISPLAY); "
                     "for an unattended payment run: ulkprog AMOUNT [VARIABLE_SYMBOL [CASHBACK]]\n");
        return 1;
    }
    SetParamStrings(ConvertCommandLine(argc, argv));

    // The unattended run needs no display: it runs on a plain event loop.
    TApplication application(argc, argv, !unattended);
    application.Initialize();
    application.SetTitle("ULK client");
    application.CreateForm(Form1);
    application.Run();
    Form1.reset();
    return 0;
}
