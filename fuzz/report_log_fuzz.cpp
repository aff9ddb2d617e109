// The report's log reader on arbitrary bytes: the bytes are a log file, read
// line by line (with a small line bound, so that over-long lines are common),
// each line fed to the reconciler, every transaction written in all three
// report formats.
//
// Properties:
// - nothing crashes, and memory stays within libFuzzer's limits;
// - the reader gives one line per LF, plus one for bytes after the last LF,
//   and no line it hands out is longer than its bound;
// - every request the reconciler took (sent, not sent wholly, or what is
//   left of a cut line) is handed out as a transaction exactly once, by the
//   end, and nothing is handed out after the end; a whole client> line that
//   reads as a request, in the notation the feeder reads that line in, is
//   among them;
// - a transaction said to be certain has no reason to be in doubt, and one
//   in doubt says why;
// - after a run> line with a start moment, a server> line reads one way, and
//   its bytes written in the log's notation read back as the same bytes.
// The seeds put token spellings into final answers with every error of the
// length field, in older logs (where a reading counts only when the length
// field and CRC agree with it) and in marked ones.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "protocol/notation.h"
#include "tools/report/log_lines.h"
#include "tools/report/report_output.h"
#include "tools/report/report_run.h"
#include "tools/report/request_frame.h"

namespace {

constexpr std::size_t kLineBound = 512;

void Require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property does not hold: %s\n", property);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("log", MFD_CLOEXEC);
    if (fd < 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return 0;
    }

    std::FILE* sink = std::fopen("/dev/null", "w");
    auto table = MakeReportWriter(ReportFormat::Table, sink);
    auto csv = MakeReportWriter(ReportFormat::Csv, sink);
    auto json = MakeReportWriter(ReportFormat::Json, sink);
    ReportSummary summary;
    long long handedOut = 0;
    bool finished = false;
    Reconciler reconciler([&](const Transaction& t) {
        Require(!finished, "nothing is handed out after the end");
        ++handedOut;
        Require(InDoubt(t.Result()) != t.Doubt().empty(), "in doubt exactly when a reason is given");
        summary.Add(t);
        table->Add(t);
        csv->Add(t);
        json->Add(t);
    });
    LogFeeder feeder(reconciler);

    LogLineReader reader(fd, kLineBound);
    std::size_t lines = 0;
    long long requests = 0;
    LinePlace place{"20261218", "", std::nullopt};
    while (const auto line = reader.Next()) {
        ++lines;
        Require(line->text.size() <= kLineBound, "no line is longer than the bound");
        Require(!line->overlong || line->text.empty(), "an over-long line hands out no text");
        if (!line->overlong) {
            const auto parsed = ParseLogLine(line->text);
            // Read as the feeder reads it: the log's notation after a marked
            // run> line, and on a line that names its run (its writer writes
            // that notation, whatever came before it).
            const bool marked = feeder.Marked() || (parsed && !parsed->run.empty());
            const auto frame = marked ? ReadOneToOne(parsed ? parsed->text : "", true)
                                      : std::optional<std::string>(Dekonvert(parsed ? parsed->text : ""));
            if (parsed && parsed->kind == LineKind::Client && !line->unterminated && !line->bareLf &&
                !JoinedLineAt(parsed->text) && frame && ReadSentRequest(*frame))
                ++requests;
        }
        if (!line->overlong && feeder.Marked()) {
            // A marked line reads one way, and what it reads as is written back the same way.
            const auto parsed = ParseLogLine(line->text);
            const auto bytes =
                parsed && parsed->kind == LineKind::Server ? ReadOneToOne(parsed->text, false) : std::nullopt;
            if (bytes)
                Require(ReadOneToOne(KonvertOneToOne(*bytes), false) == bytes,
                        "the log's notation reads back as its bytes");
        }
        feeder.Line(line->text, line->overlong, line->unterminated || line->bareLf, place);
    }
    ::close(fd);
    std::size_t lfs = 0;
    for (char c : bytes) lfs += c == '\n';
    Require(lines == lfs + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0), "one line per LF, and one for the rest");

    reconciler.Finish();
    Require(handedOut == reconciler.RequestsSeen(), "every request is handed out once by the end");
    Require(handedOut >= requests, "every whole request line is among them");
    finished = true;
    reconciler.Finish();
    table->Finish(summary);
    csv->Finish(summary);
    json->Finish(summary);
    std::fclose(sink);
    return 0;
}
