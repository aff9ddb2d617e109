// Click-to-handler latency of the operator window while the terminal floods
// it with 0xFF. Creates the window on Qt's offscreen platform and connects it
// to a loopback peer of its own. A flooding thread writes 256 KiB blocks to
// the peer, paced to the given rate; a clicking thread clicks "Výmaz příjmu"
// every 100 ms, noting the moment of each click, and the button's handler
// notes when it runs. A rate of 0 gives the same clicks without a flood.
// Prints how many clicks were handled and each click's latency.
//
//   ulk-bench-click BYTES_PER_SECOND
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include "app/Unit1.h"
#include "components/application.h"
#include "qt/form_window.h"
#include "qt/window_system.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kFloodWrite = 256 * 1024;
constexpr int kClicks = 30;
constexpr auto kClickSpacing = 100ms;
constexpr auto kFirstClick = 300ms; // after the flood has begun
// How long clicks may still be waiting once the last one was made; a click
// not handled by then counts with this wait as its latency (a lower bound).
constexpr auto kGrace = 20s;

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

// Writes 0xFF blocks on a fixed schedule until `end`; a block the window has
// no room for yet waits for room, never past `end`. Returns the bytes written.
std::size_t Flood(int fd, double bytesPerSecond, Clock::time_point end) {
    const std::string block(kFloodWrite, '\xFF');
    const auto spacing = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(kFloodWrite) / bytesPerSecond));
    std::size_t sent = 0, inBlock = 0;
    auto next = Clock::now();
    while (Clock::now() < end) {
        if (inBlock == 0) {
            std::this_thread::sleep_until(std::min(next, end));
            if (Clock::now() >= end) break;
            // A block held up by a window that stopped reading is not made
            // up for later: the flood never goes faster than its rate.
            next = std::max(next, Clock::now()) + spacing;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{fd, POLLOUT, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = send(fd, block.data() + inBlock, block.size() - inBlock, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
        inBlock = (inBlock + static_cast<std::size_t>(n)) % block.size();
    }
    return sent;
}

// A click as the window system delivers it: press and release over the
// button, queued for the window's thread like any other input event.
void PostClick(QPushButton* button) {
    QMetaObject::invokeMethod(
        button,
        [button] {
            const QPointF at = QRectF(button->rect()).center();
            QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(button, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(button, &release);
        },
        Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv) {
    const double rate = argc == 2 ? std::atof(argv[1]) : -1;
    if (rate < 0) {
        std::fprintf(stderr, "usage: ulk-bench-click BYTES_PER_SECOND\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The communication log goes to the working directory: a scratch one.
    const auto work = std::filesystem::temp_directory_path() / ("ulk-bench-click-" + std::to_string(getpid()));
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
        QPushButton* button = form->Window() != nullptr ? static_cast<QtFormWindow*>(form->Window())
                                                              ->Widget()
                                                              ->findChild<QPushButton*>(QStringLiteral("ButtonDel"))
                                                        : nullptr;

        int port = 0;
        const int listener = Listen(port);
        form->EditIP.SetText("127.0.0.1");
        form->EditPort.SetText(std::to_string(port));
        form->ButtonOpenClick(&form->ButtonOpen);
        const int peer = listener >= 0 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        if (button != nullptr && peer >= 0 && form->ClientSocket1.Active()) {
            // The handler only notes the moment: clearing the view would
            // lighten the very load under measurement.
            std::vector<Clock::time_point> handled;
            form->ButtonDel.OnClick = [&handled](TObject*) { handled.push_back(Clock::now()); };

            const auto start = Clock::now();
            const auto lastClick = start + kFirstClick + (kClicks - 1) * kClickSpacing;
            std::vector<Clock::time_point> clicked(kClicks);
            std::atomic<bool> clicking{true};
            std::thread clicker([&] {
                for (int i = 0; i < kClicks; ++i) {
                    std::this_thread::sleep_until(start + kFirstClick + i * kClickSpacing);
                    clicked[i] = Clock::now();
                    PostClick(button);
                }
                clicking = false;
            });
            std::size_t flooded = 0;
            std::thread flooder([&] {
                if (rate > 0) flooded = Flood(peer, rate, lastClick + kClickSpacing);
            });

            const auto giveUp = lastClick + kGrace;
            while ((clicking || handled.size() < static_cast<std::size_t>(kClicks)) && Clock::now() < giveUp)
                Application()->ProcessMessagesWaiting(std::min(giveUp, Clock::now() + 10ms));
            const auto ended = Clock::now();
            clicker.join();
            flooder.join();

            std::printf("clicks %d handled %zu flood_bytes %zu flood_seconds %.2f latencies_ms", kClicks,
                        handled.size(), flooded,
                        std::chrono::duration<double>(lastClick + kClickSpacing - start).count());
            for (int i = 0; i < kClicks; ++i) {
                const auto at = static_cast<std::size_t>(i) < handled.size() ? handled[i] : ended;
                std::printf(" %.2f", std::chrono::duration<double, std::milli>(at - clicked[i]).count());
            }
            std::printf("\n");
            status = 0;
        } else {
            std::fprintf(stderr, "ulk-bench-click: no window or no loopback connection\n");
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
