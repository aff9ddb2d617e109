// Entry: the operator window without arguments, the unattended payment with them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/Unit1.h"
#include "app/command_line_help.h"
#include "app/program_form.h"
#include "app/startup_args.h"
#include "components/unattended_loop.h"
#include "components/window_module.h"
#include "system/desktop_session.h"
#include "system/info_output.h"
#include "system/log_file.h"
#include "system/settings_file.h"

namespace {

// Where this run's lines would go: the working directory, or the per-user
// folder when that takes no file. UTF-8, as the help text is.
std::string LogDirectoryOfThisRun() {
    std::error_code error;
    const std::u8string cwd = std::filesystem::current_path(error).u8string();
    if (error) return "(cannot be read)";
    const std::string here(cwd.begin(), cwd.end());
    if (WorkingDirectoryTakesFiles()) return here;
    const std::string folder = PerUserLogFolder(false);
    return (folder.empty() ? std::string("the per-user folder, made with the first line") : folder) + " (" + here +
           " takes no file)";
}

// Answers --help or --version where the asker sees it; the status says whether it got there.
int AnswerInfoRequest(InfoRequest request) {
    if (request != InfoRequest::Help) {
        const std::string text = VersionText();
        return ShowInfoText(text, text) ? 0 : 1;
    }
    const SettingsPlaces places = CurrentSettingsPlaces();
    ThisRun run;
    run.settingsFile = FindSettingsFile(places);
    run.settingsUnreadable = SettingsFile(run.settingsFile).UnreadableReason();
    run.logDirectory = LogDirectoryOfThisRun();
    run.perUserFolder = PerUserLogFolder(false);
    return ShowInfoText(HelpText(places, run), HelpBoxText(run)) ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    if (const InfoRequest request = InfoRequestOf(argc, argv); request != InfoRequest::None)
        return AnswerInfoRequest(request);
    const bool unattended = argc > 1;
    if (!unattended && !HaveDesktopSession()) {
        std::fprintf(stderr, "ulkprog: the operator window needs a desktop session (DISPLAY or WAYLAND_DISPLAY); "
                             "for an unattended payment run: ulkprog AMOUNT [VARIABLE_SYMBOL [CASHBACK]]\n");
        return 1;
    }
    SetParamStrings(ConvertCommandLine(argc, argv));

    // The unattended run needs no display and loads no window system: it
    // runs on a plain event loop. The window system is loaded only to open
    // the operator window.
    std::unique_ptr<WindowSystem> windows;
    std::unique_ptr<TApplication> application;
    if (unattended) {
        application = std::make_unique<TApplication>(CreateUnattendedLoop());
    } else {
        std::string error;
        windows = LoadWindowSystem(argc, argv, error);
        if (!windows) {
            std::fprintf(stderr, "ulkprog: the operator window cannot be opened: %s\n", error.c_str());
            return 1;
        }
        application = std::make_unique<TApplication>(*windows);
    }
    application->Initialize();
    application->SetTitle("ULK client");
    std::string formError;
    if (!CreateProgramForm(*application, formError)) {
        std::fprintf(stderr, "ulkprog: the operator window cannot be opened: %s\n", formError.c_str());
        return 1;
    }
    application->Run();
    // The unattended run's status says what became of the payment; the
    // window's is always 0.
    const int status = Form1 && Form1->StartedWithArguments ? Form1->UnattendedExitStatus() : 0;
    Form1.reset();
    application.reset();
    return status;
}
