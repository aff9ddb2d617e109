// The installer's own checks, one immediate custom action run before anything
// is costed or written (packaging/windows/make-msi builds it into the MSI):
//
// - INSTALLDIR: when none is given, the folder of the installed copy
//   (ULKPROGINSTALLEDDIR, read by AppSearch from the value the product
//   writes, or for a copy older than that value the InstallLocation of its
//   entry), so an upgrade or a repair stays where the first installation
//   went;
// - ULKPROGINIFOUND: set when an Ulkprog.ini is in the folder being installed
//   to, so TERMINALIP, TERMINALPORT and TIMEOUT never change one that is
//   there;
// - TERMINALIP, TERMINALPORT and TIMEOUT, when given, are refused unless the
//   program can use them: the installation fails with the reason in the log
//   and nothing written.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <wchar.h>

enum { kTextChars = 1024 };

// The property's value, "" when unset. A longer one is cut to
// kTextChars - 1 characters (no value that passes the checks is that long)
// and gives FALSE.
static BOOL Property(MSIHANDLE install, const wchar_t* name, wchar_t* value) {
    DWORD chars = kTextChars;
    const UINT status = MsiGetPropertyW(install, name, value, &chars);
    if (status == ERROR_MORE_DATA) return FALSE;
    if (status != ERROR_SUCCESS) value[0] = L'\0';
    return TRUE;
}

static void Say(MSIHANDLE install, INSTALLMESSAGE kind, const wchar_t* text) {
    MSIHANDLE record = MsiCreateRecord(1);
    if (record == 0) return;
    MsiRecordSetStringW(record, 0, text);
    MsiProcessMessage(install, kind, record);
    MsiCloseHandle(record);
}

// Digits only, at least one and at most `maxDigits`, read into `value`.
static BOOL Digits(const wchar_t* text, size_t maxDigits, unsigned long* value) {
    size_t n = 0;
    *value = 0;
    for (; text[n] != L'\0'; ++n) {
        if (n == maxDigits || text[n] < L'0' || text[n] > L'9') return FALSE;
        *value = *value * 10 + (unsigned long)(text[n] - L'0');
    }
    return n > 0;
}

// Four numbers 0-255 joined by points, without leading zeros: what the
// program's address parser takes on every system.
static BOOL NumericIPv4(const wchar_t* text) {
    for (int part = 0; part < 4; ++part) {
        wchar_t number[4] = {0};
        size_t n = 0;
        while (*text >= L'0' && *text <= L'9') {
            if (n == 3) return FALSE;
            number[n++] = *text++;
        }
        unsigned long value = 0;
        if (!Digits(number, 3, &value) || value > 255 || (n > 1 && number[0] == L'0')) return FALSE;
        if (part < 3 && *text++ != L'.') return FALSE;
    }
    return *text == L'\0';
}

// The InstallLocation of the first older or same-version copy found, or "".
static void InstalledLocation(MSIHANDLE install, wchar_t* folder) {
    wchar_t products[kTextChars];
    Property(install, L"WIX_UPGRADE_DETECTED", products);
    folder[0] = L'\0';
    if (wcslen(products) < 38) return; // no product code: {8-4-4-4-12}
    products[38] = L'\0';
    DWORD chars = kTextChars;
    if (MsiGetProductInfoW(products, INSTALLPROPERTY_INSTALLLOCATION, folder, &chars) != ERROR_SUCCESS)
        folder[0] = L'\0';
}

// One refusal, said as an error (the log's "Error" line, a message box with
// a user interface).
static BOOL Refuse(MSIHANDLE install, const wchar_t* name, const wchar_t* value, const wchar_t* wanted) {
    wchar_t text[2 * kTextChars + 200];
    swprintf(text, sizeof text / sizeof text[0], L"%ls=\"%ls\" is refused: %ls. Nothing was installed.", name, value,
             wanted);
    Say(install, (INSTALLMESSAGE)(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), text);
    return TRUE;
}

__declspec(dllexport) UINT __stdcall CheckInstallation(MSIHANDLE install) {
    wchar_t folder[kTextChars];
    if (!Property(install, L"INSTALLDIR", folder)) {
        Say(install, (INSTALLMESSAGE)(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR),
            L"INSTALLDIR is refused: no folder name is that long. Nothing was installed.");
        return ERROR_INSTALL_FAILURE;
    }
    if (folder[0] == L'\0') Property(install, L"ULKPROGINSTALLEDDIR", folder);
    // A copy installed before the product wrote its folder: the folder its
    // entry in the list names (FindRelatedProducts has found it).
    if (folder[0] == L'\0') InstalledLocation(install, folder);
    if (folder[0] != L'\0') MsiSetPropertyW(install, L"INSTALLDIR", folder);
    // Before costing INSTALLDIR holds only what was given or found: the
    // default folder is the one the Directory table names.
    if (folder[0] == L'\0') {
        Property(install, L"ProgramFiles64Folder", folder);
        wcsncat(folder, L"ulkprog\\", kTextChars - wcslen(folder) - 1);
    }
    wchar_t settings[kTextChars + 16];
    const size_t length = wcslen(folder);
    swprintf(settings, sizeof settings / sizeof settings[0], L"%ls%lsUlkprog.ini", folder,
             length > 0 && folder[length - 1] != L'\\' ? L"\\" : L"");
    const DWORD attributes = GetFileAttributesW(settings);
    const BOOL found = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    MsiSetPropertyW(install, L"ULKPROGINIFOUND", found ? L"1" : L"");
    wchar_t said[kTextChars + 200];
    swprintf(said, sizeof said / sizeof said[0], L"ulkprog: installing to %ls; %ls %ls", folder, settings,
             found ? L"is there and is kept as it is" : L"is not there: the example is installed");
    Say(install, INSTALLMESSAGE_INFO, said);

    BOOL refused = FALSE;
    wchar_t value[kTextChars];
    unsigned long number = 0;
    Property(install, L"TERMINALIP", value);
    if (value[0] != L'\0' && !NumericIPv4(value))
        refused = Refuse(install, L"TERMINALIP", value,
                         L"the terminal's address must be a numeric IPv4 address, such as 10.0.0.5");
    Property(install, L"TERMINALPORT", value);
    if (value[0] != L'\0' && !(Digits(value, 5, &number) && number >= 1 && number <= 65535))
        refused =
            Refuse(install, L"TERMINALPORT", value, L"the terminal's port must be a whole number from 1 to 65535");
    Property(install, L"TIMEOUT", value);
    if (value[0] != L'\0' && !(Digits(value, 4, &number) && number >= 1 && number <= 3600))
        refused = Refuse(install, L"TIMEOUT", value,
                         L"the time-out must be whole seconds from 1 to 3600, without a decimal separator (a fraction "
                         L"is written into Ulkprog.ini with the till's own separator)");
    return refused ? ERROR_INSTALL_FAILURE : ERROR_SUCCESS;
}
