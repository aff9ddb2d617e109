// ulkprog-report: which payments went through, which were declined and
// which are in doubt, read from the communication logs. See --help.
#include <cstdio>

#include "system/console_output.h"
#include "tools/option_cursor.h"
#include "tools/report/options.h"
#include "tools/report/report_run.h"
#include "ulk_version.h"

int main(int argc, char** argv) {
    PrepareUtf8Output();
    Utf8CommandLine commandLine(argc, argv);
    const ReportParse parse = ParseReportOptions(commandLine.argc(), commandLine.argv());
    if (!parse.error.empty()) {
        std::fprintf(stderr, "ulkprog-report: %s (see --help)\n", parse.error.c_str());
        return kExitBadInput;
    }
    if (parse.options.version) {
        std::printf("ulkprog-report %s\n", kUlkVersion);
        return 0;
    }
    if (parse.options.help) {
        std::fputs(ReportUsage().c_str(), stdout);
        return 0;
    }
    return RunReport(parse.options, stdout, stderr);
}
