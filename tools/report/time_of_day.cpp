#include "tools/report/time_of_day.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The designator after folding: "AM", "PM", or neither. Dots are skipped
// ("p.m." reads as "PM"), and the text is folded as it is read, without a copy.
char Designator(std::string_view time) {
    bool am = false;
    char before = 0; // the folded character before this one, dots skipped
    for (char c : time) {
        if (c == '.') continue;
        const char folded = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (folded == 'M' && before == 'P') return 'P';
        if (folded == 'M' && before == 'A') am = true;
        before = folded;
    }
    return am ? 'A' : 0;
}

} // namespace

std::optional<int> SecondsOfDay(std::string_view time) {
    // Most logs write "H:MM:SS" or "HH:MM:SS": read at once, with no
    // designator to look for.
    if (time.size() == 7 || time.size() == 8) {
        const char* p = time.data() + (time.size() - 7);
        if (p[1] == ':' && p[4] == ':' && IsDigit(p[0]) && IsDigit(p[2]) && IsDigit(p[3]) && IsDigit(p[5]) &&
            IsDigit(p[6]) && (time.size() == 7 || IsDigit(time[0]))) {
            const int hour = (time.size() == 8 ? (time[0] - '0') * 10 : 0) + (p[0] - '0');
            const int minute = (p[2] - '0') * 10 + (p[3] - '0');
            const int second = (p[5] - '0') * 10 + (p[6] - '0');
            if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
            return hour * 3600 + minute * 60 + second;
        }
    }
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
