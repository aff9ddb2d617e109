// The command line of ulkprog-report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/option_values.h"
#include "tools/report/report_output.h"

struct ReportOptions {
    ReportFormat format = ReportFormat::Table;
    bool onlyInDoubt = false;
    std::optional<std::string> date; // "yyyymmdd"
    std::vector<std::string> inputs; // files and directories; none: the working directory
    bool userFolder = true;          // also the per-user folder's logs
    std::string userFolderPath;      // that folder; empty: the system's (PerUserLogFolder)
    std::string undoProgram;         // ulkprog in the undo commands; empty: UndoProgramHere()
    std::optional<double> timeout;   // the runs' Timeout; none: from Ulkprog.ini
    bool help = false;
    bool version = false;
};

using ReportParse = ParsedOptions<ReportOptions>;

ReportParse ParseReportOptions(int argc, char** argv);
std::string ReportUsage();
