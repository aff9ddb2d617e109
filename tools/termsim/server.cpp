#include "tools/termsim/server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/termsim/session.h"
#include "tools/termsim/trace.h"

TerminalServer::TerminalServer(const TermsimOptions& options, int stopFd)
    : options_(options), stopFd_(stopFd) {}

TerminalServer::~TerminalServer() {
    if (listenFd_ >= 0) close(listenFd_);
}

bool TerminalServer::Listen(std::string& error) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // A restarted simulator must not wait for the old port's TIME_WAIT.
    const int on = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(options_.port));
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " +
                std::strerror(errno);
        return false;
    }
    if (listen(listenFd_, 8) != 0) {
        error = std::string("listen: ") + std::strerror(errno);
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    return true;
}

void TerminalServer::Run() {
    int served = 0;
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            PrintLine(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents != 0) {
            PrintLine("stopped");
            return;
        }
        if (fds[0].revents == 0) continue;

        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) continue; // the client gave up before we took it
        char host[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
        ++served;
        PrintLine("connection " + std::to_string(served) + " from " + host + ":" +
                  std::to_string(ntohs(peer.sin_port)));

        bool stopRequested = false;
        {
            Session session(fd, options_, stopFd_);
            stopRequested = !session.Run();
        }
        PrintLine("connection " + std::to_string(served) + " ended");
        if (stopRequested) {
            PrintLine("stopped");
            return;
        }
        if (options_.maxConnections > 0 && served >= options_.maxConnections) return;
    }
}
