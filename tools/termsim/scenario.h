// What the simulated terminal does after a request frame: a list of steps,
// each due a number of milliseconds after the request arrived.
#pragma once

#include <string>
#include <vector>

#include "tools/termsim/options.h"

struct AnswerStep {
    enum class Kind {
        Write,       // put bytes on the wire in one send call
        ConfirmWait, // start waiting for the client's acknowledgement frame
        Close,       // orderly close
        HalfClose,   // shutdown of the sending side; reading goes on
        Reset,       // close with SO_LINGER 0, so the client sees RST
    };
    Kind kind = Kind::Write;
    int atMs = 0;
    std::string bytes; // Write only
    std::string label; // printed after "send", such as "part 1 of 2"
};

// Frame bytes: STX, header, data, ETX, with the length field and CRC of the data.
std::string FrameBytes(const std::string& terminalId, const std::string& data);
// The same with the length field as given, right or wrong.
std::string FrameBytes(const std::string& terminalId, const std::string& data, const std::string& lengthField);
std::string AcknowledgementFrame(const std::string& terminalId);
// Data of the final answer: FS "R" + code [+ FS "F" + authorization code].
std::string FinalAnswerData(const TermsimOptions& options);
// The start of a frame that was never finished: STX, the tag and the
// identifier, no ETX.
std::string AbortedFrameFragment(const std::string& terminalId);

std::vector<AnswerStep> PlanAnswer(const TermsimOptions& options);
