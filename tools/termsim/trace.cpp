/*
 * Prints time-stamped lines exactly as given, while the two helpers turn Windows-1250 text into
 * UTF-8 for them.
 */
#include "tools/termsim/trace.h"

#include <cstdio>

#include "protocol/notation.h"
#include "shared/cp1250.h"
#include "system/clock.h"
#include "system/socket_calls.h"

void PrintLine(const std::string& text) {
    const LocalDateTime t = LocalNow();
    std::printf("%02d:%02d:%02d.%03d ", t.hour, t.minute, t.second, t.millisecond);
    // Written by length, so a NUL or percent sign in the text goes out unchanged.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The notation is itself Windows-1250 text, so it is converted last.
std::string Notation(std::string_view bytes) { return Cp1250ToUtf8(Konvert(bytes)); }

std::string ErrorText(int error) { return Cp1250ToUtf8(SystemErrorText(error)) + " (" + std::to_string(error) + ")"; }
