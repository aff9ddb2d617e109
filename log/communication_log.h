// The daily communication log "Komunikace" + yyyymmdd + ".log" in the working
// directory, with a fallback file per failed write. When the working
// directory takes neither, the same two names in the per-user folder
// (PerUserLogFolder in system/log_file.h). Nothing here ever reaches the
// caller: no exception, no message, no result.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "system/clock.h"

// Appends "<long time> <text>\r\n" to the day's file, or the text alone to a
// fallback file when that fails; then the same in the per-user folder when
// both failed in the working directory. `now` is the clock (LocalNow in the
// program).
void AppendToCommunicationLog(std::string_view text, const std::function<LocalDateTime()>& now);

// The long time format of the environment's LC_TIME (strftime "%X").
std::string FormatLongTime(const LocalDateTime& t);

// The process's "run> " line: from now on every place the log writes into
// (the day's file, the per-user folder's, each fallback file) gets it before
// the first other line this process puts there, so a reader joins the lines
// of one process wherever they went. Empty: none (as before any call).
//
// A run line "run> pid PID started MOMENT ..." also names the run on every
// line from then on, its own included: "[PID@MOMENT] " stands before the
// line's kind, and on the lines about the terminal (client>, server>,
// unsent>) "[PID@MOMENT ADDRESS:PORT] ", the terminal they went to. Built
// by the program alone (digits, and an address in the log's notation: no
// blank, no control byte), the tag cannot be forged by text from outside,
// and a line stays one line.
void SetCommunicationLogRun(std::string runLine);
// The terminal the lines about it go to from now on, "ADDRESS:PORT" in the
// log's notation (TerminalTag in app/log_lines.h); empty: none.
void SetCommunicationLogTerminal(std::string addressAndPort);

// The tag the log puts before a text of this process: "[PID@MOMENT] " or
// "[PID@MOMENT ADDRESS:PORT] " for a line about the terminal; empty before
// a run line with a start moment.
std::string CommunicationLogTag(std::string_view text);

std::string DailyLogName(const LocalDateTime& t);    // Komunikace20140526.log
std::string FallbackLogName(const LocalDateTime& t); // Komunikace20140526124328123.log
std::string LogMoment(const LocalDateTime& t);       // 20140526124328123
