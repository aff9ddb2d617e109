// Peak resident memory of the operator window under a flood of read events.
// Creates the window on Qt's offscreen platform, connects it to a loopback
// peer of its own, and sends N acknowledgement frames, one per read event
// (the next goes out once the last was read). Prints the peak resident size
// before and after the flood, and how many lines the received view holds.
//
//   ulk-bench-window N
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Unit1.h"
#include "components/application.h"
#include "qt/form_window.h"
#include "qt/window_system.h"

namespace {

using Clock = std::chrono::steady_clock;

// Resident size now, from /proc (getrusage only keeps the peak).
long CurrentRssKiB() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int Listen(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// An acknowledgement frame with the count in its identifier, so lines differ.
std::string Frame(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "%08d", i % 100000000);
    return std::string("\x02"
                       "B001") +
           id +
           "261218093027"
           "0000"
           "0000"
           "A5A5"
           "\x03";
}

void Pump(Clock::duration d) {
    const auto end = Clock::now() + d;
    while (Clock::now() < end) Application()->ProcessMessagesWaiting(end);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: ulk-bench-window N\n");
        return 2;
    }
    const int events = std::atoi(argv[1]);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The communication log goes to the working directory: a scratch one.
    const auto work = std::filesystem::temp_directory_path() / ("ulk-bench-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);

    int status = 1;
    {
        int appArgc = 1;
        const std::unique_ptr<WindowSystem> windows = CreateQtWindowSystem(appArgc, argv);
        TApplication app(*windows);
        app.SetTitle("ULK client");
        auto form = std::make_unique<TForm1>();
        form->DoShow();

        int port = 0;
        const int listener = Listen(port);
        form->EditIP.SetText("127.0.0.1");
        form->EditPort.SetText(std::to_string(port));
        form->ButtonOpenClick(&form->ButtonOpen);
        const int peer = listener >= 0 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        if (peer >= 0 && form->ClientSocket1.Active()) {
            const int one = 1;
            setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Pump(std::chrono::milliseconds(200));
            const long before = PeakRssKiB();

            int readEvents = 0;
            auto handler = form->ClientSocket1.OnRead;
            form->ClientSocket1.OnRead = [&](TObject* sender, TCustomWinSocket* socket) {
                ++readEvents;
                handler(sender, socket);
            };
            const auto start = Clock::now();
            const auto limit = start + std::chrono::seconds(60);
            bool stuck = false;
            for (int i = 0; i < events && !stuck; ++i) {
                const std::string frame = Frame(i);
                if (send(peer, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) break;
                while (readEvents <= i && !(stuck = Clock::now() > limit))
                    Application()->ProcessMessagesWaiting(Clock::now() + std::chrono::milliseconds(10));
            }
            // The view takes its lines in batches on a timer.
            Pump(std::chrono::milliseconds(300));
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const long after = PeakRssKiB();
            std::printf("events %d read %d before_kib %ld after_kib %ld view_lines %zu seconds %.2f now_kib %ld\n",
                        events, readEvents, before, after, form->RichEdit2.Count(), seconds, CurrentRssKiB());
            status = readEvents == events ? 0 : 1;
        } else {
            std::fprintf(stderr, "ulk-bench-window: no loopback connection\n");
        }
        if (peer >= 0) close(peer);
        if (listener >= 0) close(listener);
        form.reset();
    }
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(work, ignored);
    return status;
}
