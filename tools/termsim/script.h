// What the simulated terminal does on each connection, read from a text file
// of steps, one a line: "read-request", "ack", "final 000 123456", "wait 500"...
// The built-in scenarios are such scripts too (tools/termsim/scenarios/).
// Every check is made when the script is read, before the simulator listens,
// so a running simulator never meets a step it cannot perform.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/termsim/options.h"

// One frame (or raw bytes) of a write.
struct WritePiece {
    enum class Kind {
        Acknowledgement, // header with "0000" and "A5A5", no data
        Frame,           // header with length and CRC of data, data, ETX
        Raw,             // data as it is
    };
    Kind kind = Kind::Frame;
    std::string data;        // Windows-1250 bytes
    int lengthOffset = 0;    // Frame: added to the length field ("length +1")
    bool withoutEtx = false; // Frame: its closing ETX left out ("no-etx")
};

struct ScriptStep {
    enum class Kind {
        ReadRequest,        // wait for the next request frame
        Write,              // one send call of all pieces, or two when cut
        Wait,               // ms
        ExpectConfirmation, // ms, or the --confirm-wait-ms when none
        HalfClose,
        Close,
        Reset,
    };
    Kind kind = Kind::Wait;
    int line = 0;
    std::vector<WritePiece> pieces; // Write
    std::optional<int> ms;          // Wait, ExpectConfirmation
    // Write: sent in two parts, the first cutAt bytes (half when 0), then
    // after cutPauseMs the rest.
    std::optional<std::size_t> cutAt;
    int cutPauseMs = 0;
};

struct Script {
    std::string name; // the file name, or the scenario's name
    std::vector<ScriptStep> steps;
};

struct ScriptParse {
    Script script;
    std::string error; // "NAME:LINE: what is wrong"; empty when the script was understood
};

// text is the script; name is only for messages. The options give the
// values the script may name ({code}, {auth}, {terminal-id}, {split-at}).
ScriptParse ParseScript(std::string_view text, const std::string& name, const TermsimOptions& options);
// The verbs a script's lines begin with, in the order the "unknown step"
// message lists them.
std::vector<std::string_view> ScriptVerbs();

// The built-in scenarios, embedded from tools/termsim/scenarios/ at build time.
struct BuiltinScenario {
    const char* name;
    const char* text;
};
const std::vector<BuiltinScenario>& BuiltinScenarios();
const BuiltinScenario* FindBuiltinScenario(std::string_view name);
// The leading comment lines of a script, without their "# ", for --help.
std::vector<std::string> ScriptDescription(std::string_view text);
