/*
 * Converts arguments to Windows-1250 by the environment's character set: UTF-8 and ASCII go
 * straight to the exact conversion, any other set passes through iconv into UTF-8 first. A failure
 * at either step gives none for that argument alone.
 */
#include "system/argument_text.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "shared/cp1250.h"

namespace {

// The character set of the user's LC_CTYPE, read without changing the
// process's own locale.
std::string EnvironmentCodeset() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    // The locale the environment names may not be installed; UTF-8 is assumed then.
    if (loc == static_cast<locale_t>(0)) return "UTF-8";
    // Copied before freelocale, which may invalidate the returned string.
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return codeset;
}

bool IsUtf8OrAscii(const std::string& codeset) {
    return codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" ||
           codeset.empty();
}

std::optional<std::string> ToUtf8(std::string_view text, const std::string& codeset) {
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in(text);
    // Room for four bytes, the longest UTF-8 character, per input byte, plus four: 3 bytes get 16.
    // Running out makes iconv fail rather than overflow.
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    // outLeft counts the bytes iconv left unused, so this cuts the zero padding.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::optional<std::string> ArgumentToCp1250(std::string_view argument) {
    const std::string codeset = EnvironmentCodeset();
    if (IsUtf8OrAscii(codeset)) return Utf8ToCp1250Exact(argument);
    const std::optional<std::string> utf8 = ToUtf8(argument, codeset);
    if (!utf8) return std::nullopt;
    return Utf8ToCp1250Exact(*utf8);
}

std::vector<std::optional<std::string>> CommandLineArgumentsCp1250(int argc, char** argv) {
    std::vector<std::optional<std::string>> args;
    for (int i = 1; i < argc; ++i) args.push_back(ArgumentToCp1250(argv[i]));
    return args;
}

std::vector<std::string> CommandLineUtf8(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }
