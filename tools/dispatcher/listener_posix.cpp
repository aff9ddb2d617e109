// The listener on POSIX systems: one datagram per message on a Unix socket.
#include "tools/dispatcher/listener.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>

#include "system/dispatcher_socket.h"
#include "system/stop_signals.h"
#include "tools/dispatcher/message_text.h"
#include "tools/dispatcher/socket_file_posix.h"

namespace {

int g_stopRead = -1; // readable once SIGINT or SIGTERM came

// Flushes after the line because stdout into a pipe or file is block-buffered, and a program
// reading it would otherwise see the message late.
void PrintFlushed(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Waits on the socket and the stop descriptor together. Returns 0 after a stop, after the first
// message with --once, or when a time-out follows at least one message; 1 for a time-out with
// none, or when poll fails.
int Listen(const DispatcherOptions& o, int fd) {
    using Clock = std::chrono::steady_clock;
    const auto idle =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.timeoutSeconds.value_or(0)));
    auto deadline = Clock::now() + idle;
    int received = 0;
    for (;;) {
        // A negative wait lets poll block without limit, which is the case without --timeout.
        int wait = -1;
        if (o.timeoutSeconds) {
            // Rounded up, so that 0.4 ms left waits 1 ms; cut to 0, it would end the listener
            // before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                std::fprintf(stderr, "ulkprog-dispatcher: no message for %g s\n", *o.timeoutSeconds);
                return received == 0 ? 1 : 0;
            }
            wait = static_cast<int>(left);
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {g_stopRead, POLLIN, 0}};
        const int ready = poll(fds, 2, wait);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "ulkprog-dispatcher: poll: %s\n", std::strerror(errno));
            return 1;
        }
        // Covers a poll that timed out and one interrupted by a signal. Both go back to the top,
        // where the time left is worked out again from the unchanged deadline.
        if (ready <= 0) continue;
        // Looked at before the socket, so a stop wins over a datagram that is waiting at the same
        // moment.
        if (fds[1].revents != 0) return 0;
        if (fds[0].revents == 0) continue;

        char buffer[256];
        // MSG_TRUNC reports the datagram's real size, so an oversized one is
        // named as such rather than cut to look like a valid message.
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT);
        if (n < 0) continue;
        ++received;
        // n can be larger than the buffer, but DescribeMessage reads the bytes only when the size
        // is exactly right, and otherwise prints the size alone.
        PrintFlushed(DescribeMessage(buffer, static_cast<std::size_t>(n)));
        if (o.once) return 0;
        // Any datagram restarts the idle time, an unknown one too: with --timeout 5, one arriving
        // at 3 s moves the end to 8 s.
        deadline = Clock::now() + idle;
    }
}

} // namespace

int RunListener(const DispatcherOptions& options) {
    // Comes before Bind, so that a signal during listening makes Listen return and the socket's
    // destructor can remove its file.
    if ((g_stopRead = static_cast<int>(InstallStopSignals({.ignoreBrokenPipe = true}))) < 0) {
        std::perror("ulkprog-dispatcher: pipe");
        return 1;
    }
    const std::string path = options.path.empty() ? DispatcherSocketPath() : options.path;
    DispatcherSocket socket;
    std::string error;
    if (!socket.Bind(path, error)) {
        std::fprintf(stderr, "ulkprog-dispatcher: %s\n", error.c_str());
        return 1;
    }
    // Printed only once the socket is bound, so a script may wait for this line before it sends.
    PrintFlushed("listening on " + path);
    return Listen(options, socket.Fd());
}

std::string DispatcherUsage() {
    return R"(Usage: ulkprog-dispatcher [OPTION]...
Receives the outcome that ulkprog reports after an unattended payment and
prints one line per message on standard output:
  WM_PAYMENT_RESULT success (1, 0)
  WM_PAYMENT_RESULT failure (0, 1)
Anything else is printed as "unknown message ...".

The message is one datagram of 12 bytes on a Unix-domain datagram socket:
three little-endian unsigned 32-bit integers, the message number 0x8198
(WM_PAYMENT_RESULT), wParam and lParam. The socket is
$XDG_RUNTIME_DIR/Dispečerský program, or /tmp/Dispečerský program when
XDG_RUNTIME_DIR is unset. It is created with mode 0600; a stale socket of
this user at the path is removed first, anything else there is left alone
and the listener refuses to start. The socket is removed on exit.

  --path P       listen on the socket P instead of the default path
  --once         exit with status 0 after the first message
  --timeout S    stop when no message has come for S seconds (decimals
                 allowed); the exit status is then 1 if no message came at all
  -h, --help     show this help and exit
      --version  show the version and exit

The first line printed is "listening on PATH".
Exit status: 0 after a message with --once, or when stopped by SIGINT or
SIGTERM; 1 when nothing came within the time-out or the socket cannot be
created; 2 for a bad command line.
)";
}
