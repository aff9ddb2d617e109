// The listening side of the simulated terminal: one connection after another
// on 127.0.0.1.
#pragma once

#include <string>

#include "system/socket_calls.h"
#include "tools/termsim/options.h"
#include "tools/termsim/script.h"

class TerminalServer {
public:
    // stop becomes readable when the server is to stop (a signal arrived).
    // `later` serves every connection after the first; none: `script` serves all.
    TerminalServer(const TermsimOptions& options, const Script& script, NativeSocket stop,
                   const Script* later = nullptr);
    ~TerminalServer();
    TerminalServer(const TerminalServer&) = delete;
    TerminalServer& operator=(const TerminalServer&) = delete;

    // Binds and listens; on failure says why in error.
    bool Listen(std::string& error);
    int Port() const { return port_; }
    // Serves connections until stopped or the connection limit is reached.
    void Run();

private:
    const TermsimOptions& options_;
    const Script& script_;
    const Script* later_;
    NativeSocket stop_;
    NativeSocket listener_ = kNoSocket;
    int port_ = 0;
};
