// Arguments on Windows: the command line as the system keeps it, in UTF-16,
// split by the C runtime's own rules (as every program's argv is), converted
// to Windows-1250 with the program's own table so that both systems refuse
// the same characters.
#include "system/argument_text.h"

#include <climits>
#include <windows.h>

#include "system/wide_text.h"

// The runtime's wide argv, split as its narrow one is; msvcrt is loaded by
// every program already, where the shell's splitter would map a large
// library into every unattended run.
struct RuntimeStartupInfo {
    int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                              RuntimeStartupInfo* startupInfo);

std::optional<std::string> ArgumentToCp1250(std::string_view argument) {
    // A narrow argument on Windows is in the ANSI code page.
    if (argument.empty()) return std::string();
    if (argument.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const int size = static_cast<int>(argument.size());
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, argument.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, argument.data(), size, wide.data(), length);
    return Cp1250FromWideExact(wide);
}

namespace {

// The words of the wide command line, the executable's name first; the
// runtime owns them. None when the runtime cannot split it.
std::vector<const wchar_t*> WideWords() {
    int count = 0;
    wchar_t** words = nullptr;
    wchar_t** environment = nullptr;
    RuntimeStartupInfo startup{0};
    if (__wgetmainargs(&count, &words, &environment, 0, &startup) < 0 || words == nullptr) return {};
    return std::vector<const wchar_t*>(words, words + count);
}

} // namespace

std::vector<std::optional<std::string>> CommandLineArgumentsCp1250(int, char**) {
    std::vector<std::optional<std::string>> args;
    const std::vector<const wchar_t*> words = WideWords();
    for (std::size_t i = 1; i < words.size(); ++i) args.push_back(Cp1250FromWideExact(words[i]));
    return args;
}

std::vector<std::string> CommandLineUtf8(int argc, char** argv) {
    const std::vector<const wchar_t*> words = WideWords();
    // Without the wide words, argv in the ANSI code page is the best there is.
    if (words.empty()) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> utf8;
    for (const wchar_t* word : words) utf8.push_back(Utf8FromWide(word));
    return utf8;
}
