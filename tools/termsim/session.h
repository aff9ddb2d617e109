// One client connection of the simulated terminal, from accept to close: the
// script's steps in order, while every frame the client sends is read,
// checked and printed as it comes.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "connection/receive_buffer.h"
#include "system/socket_calls.h"
#include "tools/termsim/options.h"
#include "tools/termsim/script.h"

class Session {
public:
    // Takes ownership of the connected, non-blocking socket.
    Session(NativeSocket socket, const TermsimOptions& options, const Script& script, NativeSocket stop);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Serves the connection until it ends; false when a stop was requested.
    bool Run();

private:
    using Clock = std::chrono::steady_clock;
    // What the script waits for before its next step.
    enum class Waiting { Nothing, Request, Time, Confirmation, End };

    bool Advance(); // runs the steps that are due; false when the connection has ended
    bool Perform(const ScriptStep& step);
    bool Write(const ScriptStep& step);
    bool ReadFromClient(); // false when the connection has ended
    void HandleBytes(std::string_view bytes);
    void HandleFrame(const std::string& frame);
    bool SendAll(std::string_view bytes);
    bool SendLabelled(std::string_view bytes, const std::string& label);
    int MillisecondsToNextEvent(Clock::time_point now) const;
    void CloseSocket();

    NativeSocket socket_;
    const TermsimOptions& options_;
    const Script& script_;
    NativeSocket stop_;
    ReceiveBuffer buffer_;
    std::size_t next_ = 0; // index of the next step
    Waiting waiting_ = Waiting::Nothing;
    Clock::time_point until_;              // Time and Confirmation
    std::optional<std::string> restOfCut_; // the second part of a cut write, due at until_
    int requests_ = 0;                     // requests received and not yet read by read-request
    int confirmations_ = 0;                // confirmations received since the last write
    std::optional<Clock::time_point> nextHeartbeat_;
    Clock::time_point lastHeard_;
    bool sendingShutDown_ = false; // after a half-close nothing more can be sent
};
