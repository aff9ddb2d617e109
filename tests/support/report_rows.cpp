// The report run over a folder for the property tests; apart from
// report_rows.h so that a test of the form need not see the report's types.
#include "support/report_rows.h"

#include <cstdlib>

#include "support/csv_cells.h"
#include "tools/report/report_run.h"

CsvReport CsvReportOn(ScratchDir& scratch, const std::filesystem::path& dir, double timeout,
                      const std::string& userFolder) {
    ReportOptions options;
    options.inputs = {dir.string()};
    options.format = ReportFormat::Csv;
    options.userFolder = !userFolder.empty();
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string old = saved ? saved : "";
    if (!userFolder.empty()) setenv("XDG_STATE_HOME", userFolder.c_str(), 1);
    options.timeout = timeout;
    std::FILE* out = scratch.NewStream();
    std::FILE* err = scratch.NewStream();
    CsvReport r;
    r.status = RunReport(options, out, err);
    if (!userFolder.empty()) {
        if (saved)
            setenv("XDG_STATE_HOME", old.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }
    const std::string csv = TakeStream(out);
    r.err = TakeStream(err);
    std::size_t at = csv.find("\r\n");
    for (std::size_t end; at != std::string::npos && (end = csv.find("\r\n", at + 2)) != std::string::npos; at = end)
        r.rows.push_back(CsvCells(csv.substr(at + 2, end - at - 2)));
    return r;
}
