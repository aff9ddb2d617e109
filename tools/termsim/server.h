// The listening side of the simulated terminal: one connection after another
// on 127.0.0.1.
#pragma once

#include <string>

#include "tools/termsim/options.h"

class TerminalServer {
public:
    // stopFd becomes readable when the server is to stop (a signal arrived).
    TerminalServer(const TermsimOptions& options, int stopFd);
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
    int stopFd_;
    int listenFd_ = -1;
    int port_ = 0;
};
