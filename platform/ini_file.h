// Reader of "Ulkprog.ini"-style settings with the profile-file rules the
// program's users know: names compared without case, blanks around names and
// values dropped, one pair of matching enclosing quotes dropped, first section
// and first key win, ";" lines are comments, no inline comments.
#pragma once

#include <string>

class TIniFile {
public:
    explicit TIniFile(std::string path);
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Text read with an empty default; empty or not convertible gives the default.
    double ReadFloat(const std::string& section, const std::string& key, double defaultValue) const;

private:
    std::string path_;
};
