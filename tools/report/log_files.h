// Which files are communication logs, what day (and, for a fallback file,
// what moment) their names stand for, and in what order they are read.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct LogFileName {
    enum class Kind { Daily, Fallback };
    Kind kind = Kind::Daily;
    std::string date;     // "yyyymmdd"
    int secondsOfDay = 0; // Fallback: the moment it was written, to the second
    std::string time;     // Fallback: "hh:mm:ss"
    std::string order;    // Fallback: sorts fallback files of a day by when they were written
};

// "Komunikace<yyyymmdd>.log" or "Komunikace<yyyymmddhhnnsszzz>[-N].log"; none
// for any other name.
std::optional<LogFileName> ReadLogFileName(const std::string& name);

struct LogFile {
    std::string path;                // as it is opened and named in messages
    std::optional<LogFileName> name; // none: a file given by a name of its own, read as a daily log
};

// One day's files of one directory: the fallback files are read where their
// time falls between the lines of the daily file.
struct LogDay {
    std::string date; // empty for files whose names carry no date
    std::vector<LogFile> daily;
    std::vector<LogFile> fallbacks; // in the order they were written
};

// The days of a set of files (from one directory), in date order. With
// dates, only the days from `first` to `last` ("yyyymmdd", both included).
struct DayRange {
    std::string first, last;
};
std::vector<LogDay> ArrangeByDay(const std::vector<LogFile>& files, const std::optional<DayRange>& days);

// The day before (-1) or after (+1) a day "yyyymmdd"; the day itself when it is no date.
std::string NeighbourDay(const std::string& yyyymmdd, int step);
