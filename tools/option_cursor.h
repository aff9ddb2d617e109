// Walks a command line of "--name value" and "--name=value" options.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/argument_text.h"

// The command line as the option parsers take it (argc, argv), in UTF-8 on
// every system: on Windows from the wide command line, so a path keeps the
// letters the ANSI code page cannot spell.
class Utf8CommandLine {
public:
    Utf8CommandLine(int argc, char** argv) : words_(CommandLineUtf8(argc, argv)) {
        for (std::string& word : words_) pointers_.push_back(word.data());
        pointers_.push_back(nullptr);
    }
    Utf8CommandLine(const Utf8CommandLine&) = delete;
    Utf8CommandLine& operator=(const Utf8CommandLine&) = delete;
    int argc() const { return static_cast<int>(words_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

class OptionCursor {
public:
    OptionCursor(int argc, char** argv) : argc_(argc), argv_(argv) {}

    // Moves to the next option; false at the end.
    bool Next() {
        if (++i_ >= argc_) return false;
        const std::string_view arg = argv_[i_];
        arg_ = arg;
        name_ = arg;
        inline_.reset();
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name_ = arg.substr(0, eq);
            inline_ = arg.substr(eq + 1);
        }
        return true;
    }

    std::string_view Arg() const { return arg_; } // the whole argument, as typed
    std::string_view Name() const { return name_; }
    bool HasInlineValue() const { return inline_.has_value(); }

    // The option's value: after "=", or the next argument (consumed).
    std::optional<std::string_view> Value() {
        if (inline_) return inline_;
        if (i_ + 1 < argc_) return std::string_view(argv_[++i_]);
        return std::nullopt;
    }

private:
    int argc_;
    char** argv_;
    int i_ = 0;
    std::string_view arg_;
    std::string_view name_;
    std::optional<std::string_view> inline_;
};
