// ulkprog-termsim: a payment terminal stand-in for tests, demos and
// integrators without the hardware. See --help.
#include <csignal>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "tools/termsim/options.h"
#include "tools/termsim/server.h"
#include "tools/termsim/trace.h"

namespace {

int g_stopPipe[2] = {-1, -1};

// Only async-signal-safe work here: the poll loops notice the readable pipe.
void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_stopPipe[1], &byte, 1);
}

bool InstallStopSignals() {
    if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const TermsimParse parsed = ParseTermsimOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "ulkprog-termsim: %s\nTry 'ulkprog-termsim --help'.\n",
                     parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(TermsimUsage().c_str(), stdout);
        return 0;
    }
    if (!InstallStopSignals()) {
        std::perror("ulkprog-termsim: pipe");
        return 1;
    }

    TerminalServer server(parsed.options, g_stopPipe[0]);
    std::string error;
    if (!server.Listen(error)) {
        std::fprintf(stderr, "ulkprog-termsim: %s\n", error.c_str());
        return 1;
    }
    // Untimed and first, so scripts and tests can read the port from it.
    std::printf("listening on 127.0.0.1:%d\n", server.Port());
    std::fflush(stdout);
    const TermsimOptions& o = parsed.options;
    PrintLine(std::string("scenario ") + ScenarioName(o.scenario) + ", terminal identifier '" +
              o.terminalId + "'");
    server.Run();
    return 0;
}
