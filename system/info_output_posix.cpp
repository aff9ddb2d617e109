/*
 * Writes the text to standard output and flushes it, since a full disk may show only then.
 */
#include "system/info_output.h"

#include <cstdio>

bool ShowInfoText(std::string_view utf8Text, std::string_view) {
    const bool written = std::fwrite(utf8Text.data(), 1, utf8Text.size(), stdout) == utf8Text.size();
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}
