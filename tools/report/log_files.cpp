/*
 * Turns log file names into days and moments, and groups files by day in the order they are to be
 * read. ReadLogFileName takes a bare file name, without a directory; ArrangeByDay then relies on
 * what was read from it, held in each LogFile's name. Dates and moments stay digit strings of
 * fixed width, so comparing them as text compares them in time.
 */
#include "tools/report/log_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace {

constexpr std::string_view kPrefix = "Komunikace";
constexpr std::string_view kSuffix = ".log";
constexpr std::size_t kDateDigits = 8;
constexpr std::size_t kMomentDigits = 17; // yyyymmddhhnnsszzz

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks nothing itself: callers pass only digits, at most five of them, so the int cannot
// overflow.
int Number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

} // namespace

std::optional<LogFileName> ReadLogFileName(const std::string& fileName) {
    std::string_view name = fileName;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kSuffix.size());

    LogFileName out;
    if (name.size() == kDateDigits && AllDigits(name)) {
        out.kind = LogFileName::Kind::Daily;
        out.date = std::string(name);
        return out;
    }
    // A name shorter than a moment is taken whole here and refused by the size check below.
    const std::string_view moment = name.substr(0, std::min(name.size(), kMomentDigits));
    std::string_view suffix = name.substr(moment.size());
    if (moment.size() != kMomentDigits || !AllDigits(moment)) return std::nullopt;
    int clash = 0;
    if (!suffix.empty()) {
        // "-N" after a name clash; N stays small
        if (suffix.front() != '-' || suffix.size() > 6 || !AllDigits(suffix.substr(1))) return std::nullopt;
        clash = Number(suffix.substr(1));
    }
    const int hour = Number(moment.substr(8, 2));
    const int minute = Number(moment.substr(10, 2));
    const int second = Number(moment.substr(12, 2));
    // Second 60 is let through for a leap second.
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    out.kind = LogFileName::Kind::Fallback;
    out.date = std::string(moment.substr(0, kDateDigits));
    out.secondsOfDay = hour * 3600 + minute * 60 + second;
    out.time = std::string(moment.substr(8, 2)) + ":" + std::string(moment.substr(10, 2)) + ":" +
               std::string(moment.substr(12, 2));
    // Padding makes text order follow the number: "-2" gives 000002, before "-10" with 000010. A
    // name without a suffix counts as 0. At most five digits were accepted, so six and the
    // terminator fit.
    char clashDigits[8];
    std::snprintf(clashDigits, sizeof clashDigits, "%06d", clash);
    out.order = std::string(moment) + clashDigits;
    return out;
}

std::string NeighbourDay(const std::string& yyyymmdd, int step) {
    if (yyyymmdd.size() != kDateDigits || !AllDigits(yyyymmdd)) return yyyymmdd;
    using namespace std::chrono;
    const year_month_day date{year{Number(std::string_view(yyyymmdd).substr(0, 4))},
                              month{static_cast<unsigned>(Number(std::string_view(yyyymmdd).substr(4, 2)))},
                              day{static_cast<unsigned>(Number(std::string_view(yyyymmdd).substr(6, 2)))}};
    if (!date.ok()) return yyyymmdd;
    // Counting in days carries over month and year ends: 20240301 with step -1 gives 20240229.
    const year_month_day next{sys_days(date) + days(step)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(next.year()), static_cast<unsigned>(next.month()),
                  static_cast<unsigned>(next.day()));
    return text;
}

std::vector<LogDay> ArrangeByDay(const std::vector<LogFile>& files, const std::optional<DayRange>& range) {
    std::map<std::string, LogDay> days;
    for (const LogFile& file : files) {
        // A file without a parsed name gets the empty date, which sorts before every real one: it
        // comes first, and a range with a non-empty start leaves it out.
        const std::string date = file.name ? file.name->date : std::string();
        if (range && (date < range->first || date > range->last)) continue;
        LogDay& day = days[date];
        day.date = date;
        if (file.name && file.name->kind == LogFileName::Kind::Fallback)
            day.fallbacks.push_back(file);
        else
            day.daily.push_back(file);
    }
    std::vector<LogDay> ordered;
    for (auto& [date, day] : days) {
        // Only files with a parsed name are in fallbacks, so the comparison may dereference it.
        // Daily files keep the order they were given in.
        std::sort(day.fallbacks.begin(), day.fallbacks.end(),
                  [](const LogFile& a, const LogFile& b) { return a.name->order < b.name->order; });
        ordered.push_back(std::move(day));
    }
    return ordered;
}
