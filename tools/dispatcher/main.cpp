// ulkprog-dispatcher: the reference receiver of the unattended payment's
// outcome, for integrators and the demo. See --help.
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "ulk_version.h"
#include "platform/core/unix_datagram_result_sink.h"
#include "tools/common/stop_signals.h"
#include "tools/dispatcher/message_text.h"
#include "tools/dispatcher/options.h"
#include "tools/dispatcher/socket_file.h"

namespace {

int g_stopRead = -1; // readable once SIGINT or SIGTERM came

void PrintFlushed(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int Listen(const DispatcherOptions& o, int fd) {
    using Clock = std::chrono::steady_clock;
    const auto idle = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(o.timeoutSeconds.value_or(0)));
    auto deadline = Clock::now() + idle;
    int received = 0;
    for (;;) {
        int wait = -1;
        if (o.timeoutSeconds) {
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
        if (ready <= 0) continue;
        if (fds[1].revents != 0) return 0;
        if (fds[0].revents == 0) continue;

        char buffer[256];
        // MSG_TRUNC reports the datagram's real size, so an oversized one is
        // named as such rather than cut to look like a valid message.
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT);
        if (n < 0) continue;
        ++received;
        PrintFlushed(DescribeMessage(buffer, static_cast<std::size_t>(n)));
        if (o.once) return 0;
        deadline = Clock::now() + idle;
    }
}

} // namespace

int main(int argc, char** argv) {
    const DispatcherParse parsed = ParseDispatcherOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "ulkprog-dispatcher: %s\nTry 'ulkprog-dispatcher --help'.\n",
                     parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(DispatcherUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("ulkprog-dispatcher %s\n", kUlkVersion);
        return 0;
    }
    if ((g_stopRead = InstallStopSignals()) < 0) {
        std::perror("ulkprog-dispatcher: pipe");
        return 1;
    }
    const std::string path = parsed.options.path.empty() ? DispatcherSocketPath() : parsed.options.path;
    DispatcherSocket socket;
    std::string error;
    if (!socket.Bind(path, error)) {
        std::fprintf(stderr, "ulkprog-dispatcher: %s\n", error.c_str());
        return 1;
    }
    PrintFlushed("listening on " + path);
    return Listen(parsed.options, socket.Fd());
}
