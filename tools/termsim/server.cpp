/*
 * Accepts clients on the loopback address and plays a script for each of them, one at a time.
 * Listen has to succeed before Run, which waits on the listener and the stop socket and hands an
 * accepted socket to a Session. The next client is taken only after that session has ended.
 */
#include "tools/termsim/server.h"

#include "tools/termsim/session.h"
#include "tools/termsim/trace.h"

TerminalServer::TerminalServer(const TermsimOptions& options, const Script& script, NativeSocket stop,
                               const Script* later)
    : options_(options), script_(script), later_(later), stop_(stop) {}

TerminalServer::~TerminalServer() { CloseSocket(listener_); }

bool TerminalServer::Listen(std::string& error) {
    int code = 0;
    listener_ = ListenOnLoopback(options_.port, port_, code);
    if (listener_ == kNoSocket)
        error = "cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " + ErrorText(code);
    return listener_ != kNoSocket;
}

void TerminalServer::Run() {
    int served = 0;
    for (;;) {
        SocketWait waits[2] = {{listener_}, {stop_}};
        int error = 0;
        if (WaitForSockets(waits, 2, -1, error) < 0) {
            PrintLine("poll failed: " + ErrorText(error));
            return;
        }
        // Tested before the listener, so a stop wins over a client that arrives at the same
        // moment.
        if (waits[1].ready) {
            PrintLine("stopped");
            return;
        }
        if (!waits[0].ready) continue;

        std::string host = "?";
        int peerPort = 0;
        const NativeSocket connection = AcceptConnection(listener_, host, peerPort);
        if (connection == kNoSocket) continue; // the client gave up before we took it
        ++served;
        PrintLine("connection " + std::to_string(served) + " from " + host + ":" + std::to_string(peerPort));

        bool stopRequested = false;
        {
            // The inner block destroys the session, and with it closes the socket, before "ended"
            // is printed.
            Session session(connection, options_, served > 1 && later_ ? *later_ : script_, stop_);
            stopRequested = !session.Run();
        }
        PrintLine("connection " + std::to_string(served) + " ended");
        if (stopRequested) {
            PrintLine("stopped");
            return;
        }
        // 0 or less means no limit.
        if (options_.maxConnections > 0 && served >= options_.maxConnections) return;
    }
}
