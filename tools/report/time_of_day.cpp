#include "tools/report/time_of_day.h"

#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The designator after folding: "AM", "PM", or neither.
char Designator(std::string_view time) {
    std::string folded;
    for (char c : time) {
        if (c == '.') continue; // "p.m." reads as "PM"
        folded.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
    }
    if (folded.find("PM") != std::string::npos) return 'P';
    if (folded.find("AM") != std::string::npos) return 'A';
    return 0;
}

} // namespace

std::optional<int> SecondsOfDay(std::string_view time) {
    std::size_t at = 0;
    while (at < time.size() && !IsDigit(time[at])) ++at;
    if (at == time.size()) return std::nullopt;

    int hour = time[at++] - '0';
    if (at < time.size() && IsDigit(time[at])) hour = hour * 10 + (time[at++] - '0');
    int groups[2] = {0, 0};
    for (int& group : groups) {
        // one separator, then exactly two digits
        if (at + 3 > time.size() || IsDigit(time[at]) || !IsDigit(time[at + 1]) || !IsDigit(time[at + 2]))
            return std::nullopt;
        group = (time[at + 1] - '0') * 10 + (time[at + 2] - '0');
        at += 3;
    }
    if (at < time.size() && IsDigit(time[at])) return std::nullopt;
    const int minute = groups[0];
    const int second = groups[1];

    const char designator = Designator(time);
    if (designator != 0) {
        if (hour < 1 || hour > 12) return std::nullopt;
        if (hour == 12) hour = 0;
        if (designator == 'P') hour += 12;
    }
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    return hour * 3600 + minute * 60 + second;
}
