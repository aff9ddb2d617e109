// The command line of ulkprog-report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/report/report_output.h"

struct ReportOptions {
    ReportFormat format = ReportFormat::Table;
    bool onlyInDoubt = false;
    std::optional<std::string> date; // "yyyymmdd"
    std::vector<std::string> inputs; // files and directories; none: the working directory
    bool help = false;
    bool version = false;
};

struct ReportParse {
    ReportOptions options;
    std::string error; // empty when the command line is good
};

ReportParse ParseReportOptions(int argc, char** argv);
std::string ReportUsage();
