// ulkprog-termsim: a payment terminal stand-in for tests, demos and
// integrators without the hardware. See --help.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "system/console_output.h"
#include "system/read_file.h"
#include "system/stop_signals.h"
#include "tools/option_cursor.h"
#include "tools/termsim/options.h"
#include "tools/termsim/script.h"
#include "tools/termsim/server.h"
#include "tools/termsim/trace.h"
#include "ulk_version.h"

namespace {

// Far more than any script of steps needs; a bigger file is a mistake.
constexpr std::size_t kMaxScriptBytes = 1 << 20;

// Reads the whole file into text and reports success by error being still empty, so the caller
// must pass both strings empty.
bool ReadScriptFile(const std::string& path, std::string& text, std::string& error) {
    const int fd = OpenForReading(path);
    if (fd < 0) {
        error = "cannot open the script '" + path + "'";
        return false;
    }
    char chunk[8192];
    long got = 0;
    // The size is tested before each append, so text passes the limit by at most one chunk before
    // the loop stops. A file of exactly 1 MiB still fits: the next read returns 0 and ends the
    // loop.
    while ((got = ReadFromFile(fd, chunk, sizeof chunk)) > 0 && text.size() <= kMaxScriptBytes)
        text.append(chunk, static_cast<std::size_t>(got));
    CloseReadFile(fd);
    if (got < 0) error = "cannot read the script '" + path + "'";
    if (text.size() > kMaxScriptBytes) error = "the script '" + path + "' is larger than 1 MiB";
    return error.empty();
}

} // namespace

int main(int argc, char** argv) {
    PrepareUtf8Output();
    Utf8CommandLine commandLine(argc, argv);
    const TermsimParse parsed = ParseTermsimOptions(commandLine.argc(), commandLine.argv());
    // An error is looked at before --help and --version, so a bad option beside either still exits
    // with 2.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "ulkprog-termsim: %s\nTry 'ulkprog-termsim --help'.\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(TermsimUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("ulkprog-termsim %s\n", kUlkVersion);
        return 0;
    }
    const TermsimOptions& o = parsed.options;
    std::string error;
    std::string text;
    std::string name = o.scenario;
    if (!o.scriptPath.empty()) {
        name = o.scriptPath;
        if (!ReadScriptFile(o.scriptPath, text, error)) {
            std::fprintf(stderr, "ulkprog-termsim: %s\n", error.c_str());
            return 2;
        }
    } else {
        text = FindBuiltinScenario(o.scenario)->text; // the option parser took only known names
    }
    const ScriptParse script = ParseScript(text, name, o);
    if (!script.error.empty()) {
        std::fprintf(stderr, "ulkprog-termsim: %s\n", script.error.c_str());
        return 2;
    }

    // Declared outside the if because the server is given a pointer into it and uses it for as
    // long as it runs; a null pointer stands for no second script. Parsing it here makes a fault
    // in it show before the port is opened.
    std::optional<ScriptParse> later;
    if (!o.thenScenario.empty()) {
        later = ParseScript(FindBuiltinScenario(o.thenScenario)->text, o.thenScenario, o);
        if (!later->error.empty()) {
            std::fprintf(stderr, "ulkprog-termsim: %s\n", later->error.c_str());
            return 2;
        }
    }

    // Readable once asked to stop.
    const NativeSocket stop = InstallStopSignals({.ignoreBrokenPipe = true});
    if (stop == kNoSocket) {
        std::fputs("ulkprog-termsim: cannot watch for a request to stop\n", stderr);
        return 1;
    }

    TerminalServer server(o, script.script, stop, later ? &later->script : nullptr);
    if (!server.Listen(error)) {
        std::fprintf(stderr, "ulkprog-termsim: %s\n", error.c_str());
        return 1;
    }
    // Untimed and first, so scripts and tests can read the port from it.
    std::printf("listening on 127.0.0.1:%d\n", server.Port());
    // Into a pipe or file, stdout is normally held back until its buffer fills, so without the
    // flush a program waiting for the port could wait for ever.
    std::fflush(stdout);
    PrintLine((o.scriptPath.empty() ? "scenario " : "script ") + name + ", terminal identifier '" + o.terminalId + "'");
    // Its outcome isn't looked at, so once the port is listening a normal return gives exit status
    // 0.
    server.Run();
    return 0;
}
