// Command line of ulkprog-termsim.
#pragma once

#include <optional>
#include <string>

enum class Scenario {
    Approve,
    Decline,
    NoAnswer,
    AckOnly,
    CloseAfterAck,
    Reset,
    Split,
    MergedAckFinal,
    FinalThenAck,
    BadCode,
    FinalThenHalfClose,
    OverstatedLength,
    TwoFinals,
    StrayFragment,
};

struct TermsimOptions {
    int port = 2050; // 0 lets the system choose
    Scenario scenario = Scenario::Approve;
    std::optional<int> code; // response code; the scenario's own when unset
    std::string terminalId = "TERM0001";
    std::string authCode = "123456";
    int delayMs = 0;     // before the answers to each request
    int heartbeatMs = 0; // 0: no heartbeats
    int confirmWaitMs = 3000;
    std::optional<int> splitAt; // bytes of the final answer in the first write
    int idleMs = 120000;        // 0: a silent client is kept for ever
    int maxConnections = 0;     // 0: no limit
    bool strict = false;        // a malformed frame gets no answer
    bool help = false;
    bool version = false;
};

struct TermsimParse {
    TermsimOptions options;
    std::string error; // empty when the command line was understood
};

TermsimParse ParseTermsimOptions(int argc, char** argv);
std::string TermsimUsage();
const char* ScenarioName(Scenario scenario);
