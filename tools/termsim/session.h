// One client connection of the simulated terminal, from accept to close.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "connection/receive_buffer.h"
#include "tools/common/tool_socket.h"
#include "tools/termsim/options.h"
#include "tools/termsim/scenario.h"

class Session {
public:
    // Takes ownership of the connected, non-blocking socket.
    Session(ToolSocket socket, const TermsimOptions& options, ToolSocket stop);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Serves the connection until it ends; false when a stop was requested.
    bool Run();

private:
    using Clock = std::chrono::steady_clock;
    struct Scheduled {
        Clock::time_point due;
        AnswerStep step;
    };

    bool ReadFromClient(); // false when the connection has ended
    void HandleBytes(std::string_view bytes);
    void HandleFrame(const std::string& frame);
    bool Perform(const AnswerStep& step); // false when the connection has ended
    bool SendAll(std::string_view bytes);
    int MillisecondsToNextEvent(Clock::time_point now) const;
    void CloseSocket();

    ToolSocket socket_;
    const TermsimOptions& options_;
    ToolSocket stop_;
    ReceiveBuffer buffer_;
    std::deque<Scheduled> steps_;
    std::optional<Clock::time_point> confirmDeadline_;
    std::optional<Clock::time_point> nextHeartbeat_;
    Clock::time_point lastHeard_;
    bool sendingShutDown_ = false; // after a half-close nothing more can be sent
};
