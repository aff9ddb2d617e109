// ulkprog-dispatcher: the reference receiver of the unattended payment's
// outcome, for integrators and the demo. See --help.
#include <cstdio>

#include "system/console_output.h"
#include "tools/dispatcher/listener.h"
#include "tools/dispatcher/options.h"
#include "tools/option_cursor.h"
#include "ulk_version.h"

int main(int argc, char** argv) {
    PrepareUtf8Output();
    // Owns the strings that argv() points into, so it has to stay alive while the options are
    // parsed.
    Utf8CommandLine commandLine(argc, argv);
    const DispatcherParse parsed = ParseDispatcherOptions(commandLine.argc(), commandLine.argv());
    // Tested before --help, so "--help --bogus" is a mistake with status 2 and not a request for
    // help.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "ulkprog-dispatcher: %s\nTry 'ulkprog-dispatcher --help'.\n", parsed.error.c_str());
        return 2;
    }
    // With both --help and --version given, help wins.
    if (parsed.options.help) {
        std::fputs(DispatcherUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("ulkprog-dispatcher %s\n", kUlkVersion);
        return 0;
    }
    return RunListener(parsed.options);
}
