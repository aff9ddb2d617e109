// The user's regional settings on POSIX systems, read through locale
// objects of their own so the process-wide C locale is never switched.
#include "system/locale.h"

#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

#include "shared/cp1250.h"

char LocaleDecimalSeparator() {
    // A private locale object reads LC_ALL / LC_NUMERIC / LANG from the
    // environment without switching the process-wide locale, which the rest of
    // the program relies on being "C".
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (numeric == static_cast<locale_t>(0)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
    // A separator of more than one byte (some UTF-8 locales) cannot stand in a
    // Windows-1250 text, so the point is used instead.
    const char separator = (radix != nullptr && std::strlen(radix) == 1) ? radix[0] : '.';
    freelocale(numeric);
    return separator;
}

std::string LocaleLongTime(const LocalDateTime& t) {
    // The user's LC_TIME from the environment, in a locale object of its own.
    locale_t timeLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (timeLocale == static_cast<locale_t>(0)) timeLocale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    if (timeLocale == static_cast<locale_t>(0)) return {};

    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    char buffer[128];
    const std::size_t length = strftime_l(buffer, sizeof buffer, "%X", &tm, timeLocale);
    std::string text(buffer, length);
#ifdef __GLIBC__
    // Texts are Windows-1250; a UTF-8 locale may spell its AM/PM designators
    // with letters beyond ASCII.
    const char* codeset = nl_langinfo_l(_NL_TIME_CODESET, timeLocale);
    if (codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0))
        text = Utf8ToCp1250(text);
#endif
    freelocale(timeLocale);
    return text;
}
