// ulkprog-termsim: a payment terminal stand-in for tests, demos and
// integrators without the hardware. See --help.
#include <cstdio>
#include <string>

#include "ulk_version.h"
#include "tools/common/stop_signals.h"
#include "tools/common/tool_console.h"
#include "tools/termsim/options.h"
#include "tools/termsim/server.h"
#include "tools/termsim/trace.h"

int main(int argc, char** argv) {
    PrepareToolOutput();
    const TermsimParse parsed = ParseTermsimOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "ulkprog-termsim: %s\nTry 'ulkprog-termsim --help'.\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(TermsimUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("ulkprog-termsim %s\n", kUlkVersion);
        return 0;
    }
    std::string error;
    if (!StartSockets(error)) {
        std::fprintf(stderr, "ulkprog-termsim: %s\n", error.c_str());
        return 1;
    }
    const ToolSocket stop = InstallStopSignals(); // readable once asked to stop
    if (stop == kNoToolSocket) {
        std::fputs("ulkprog-termsim: cannot watch for a request to stop\n", stderr);
        return 1;
    }

    TerminalServer server(parsed.options, stop);
    if (!server.Listen(error)) {
        std::fprintf(stderr, "ulkprog-termsim: %s\n", error.c_str());
        return 1;
    }
    // Untimed and first, so scripts and tests can read the port from it.
    std::printf("listening on 127.0.0.1:%d\n", server.Port());
    std::fflush(stdout);
    const TermsimOptions& o = parsed.options;
    PrintLine(std::string("scenario ") + ScenarioName(o.scenario) + ", terminal identifier '" + o.terminalId + "'");
    server.Run();
    return 0;
}
