// The user's regional settings on Windows, as the control panel sets them.
#include "system/locale.h"

#include <windows.h>

#include "shared/cp1250.h"
#include "system/wide_text.h"

char LocaleDecimalSeparator() {
    wchar_t separator[8] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    // The count includes the terminating NUL. A separator of more than one
    // character, or one without a Windows-1250 byte, cannot stand in the
    // program's texts: the point is used instead.
    if (length != 2) return '.';
    const unsigned char byte = UnicodeToCp1250(static_cast<char16_t>(separator[0]));
    if (byte == '?' || Cp1250ToUnicode(byte) != static_cast<char16_t>(separator[0])) return '.';
    return static_cast<char>(byte);
}

std::string LocaleLongTime(const LocalDateTime& t) {
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(t.year);
    time.wMonth = static_cast<WORD>(t.month);
    time.wDay = static_cast<WORD>(t.day);
    time.wHour = static_cast<WORD>(t.hour);
    time.wMinute = static_cast<WORD>(t.minute);
    time.wSecond = static_cast<WORD>(t.second);
    // No format and no flags: the user's long time format, with the
    // locale's separator, leading zeros and AM/PM designators.
    wchar_t buffer[128] = {};
    const int length = GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr, buffer, 128);
    if (length <= 1) return std::string();
    // A designator spelt beyond Windows-1250 gets '?' for those letters, as
    // on the other systems.
    return Cp1250FromWide(std::wstring_view(buffer, static_cast<std::size_t>(length - 1)));
}
