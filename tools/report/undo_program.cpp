/*
 * Works out the word that starts ulkprog in a command. UndoProgramHere does the looking, at the
 * running program's folder, the disk and the environment; UndoProgram decides from its two
 * arguments alone. An empty folder passed between them stands for no usable folder and gives the
 * plain name.
 */
#include "tools/report/undo_program.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "system/exe_dir.h"

std::string UndoProgram(const std::string& reportDirectory, std::string_view pathVariable) {
    if (reportDirectory.empty()) return "ulkprog";
    if (reportDirectory.back() == '\\') return "\"" + reportDirectory + "ulkprog.exe\"";
    std::string_view folder = reportDirectory;
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    // With no further colon, end is the size and at steps past it, which ends the loop: for
    // "/usr/bin:/opt" the entries are [0,8) and [9,13), then at is 14.
    for (std::size_t at = 0; at <= pathVariable.size();) {
        const std::size_t end = std::min(pathVariable.find(':', at), pathVariable.size());
        std::string_view entry = pathVariable.substr(at, end - at);
        while (entry.size() > 1 && entry.back() == '/') entry.remove_suffix(1);
        if (entry == folder) return "ulkprog";
        at = end + 1;
    }
    const std::string path = reportDirectory + (reportDirectory.back() == '/' ? "" : "/") + "ulkprog";
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/' || c == '.' ||
               c == '_' || c == '+' || c == '-';
    });
    if (plain) return path;
    std::string quoted = "'";
    // A single quote can't stand inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string UndoProgramHere() {
    // Named by its folder only when ulkprog is there (an installed pair); in
    // a build tree the two programs lie apart, and the plain name stays.
    std::string folder = ExecutableDirectory();
    const bool windows = !folder.empty() && folder.back() == '\\';
    std::error_code ec;
    const std::string program = folder + (windows ? "ulkprog.exe" : "ulkprog");
    if (folder.empty() ||
        !std::filesystem::exists(std::filesystem::path(std::u8string(program.begin(), program.end())), ec))
        folder.clear();
    const char* path = std::getenv("PATH");
    return UndoProgram(folder, path ? path : "");
}
