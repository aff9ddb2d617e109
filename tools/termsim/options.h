// Command line of ulkprog-termsim.
#pragma once

#include <optional>
#include <string>

#include "tools/option_values.h"

struct TermsimOptions {
    int port = 2050;                  // 0 lets the system choose
    std::string scenario = "approve"; // a built-in script
    std::string scriptPath;           // a script file instead of the scenario
    std::string thenScenario;         // a built-in script for every connection after the first; empty: the same
    std::optional<int> code;          // response code; the scenario's own when unset
    std::string terminalId = "TERM0001";
    std::string authCode = "123456";
    int delayMs = 0;            // after each request read, before the next step
    int heartbeatMs = 0;        // 0: no heartbeats
    int confirmWaitMs = 3000;   // expect-confirmation without a time
    std::optional<int> splitAt; // {split-at}: bytes of the first part of a cut write
    int idleMs = 120000;        // 0: a silent client is kept for ever
    int maxConnections = 0;     // 0: no limit
    bool strict = false;        // a malformed frame gets no answer
    bool help = false;
    bool version = false;
};

using TermsimParse = ParsedOptions<TermsimOptions>;

TermsimParse ParseTermsimOptions(int argc, char** argv);
std::string TermsimUsage();
