// DispatcherSocketPath: the dispatcher's socket is "Dispečerský program"
// in $XDG_RUNTIME_DIR as the environment is at each call, or in /tmp/ when
// the variable is unset or empty; that name is what a dispatcher binds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "system/dispatcher_socket.h"

namespace {

const std::string kName = "Dispe\xC4\x8D"
                          "ersk\xC3\xBD program"; // in UTF-8, as the file system has it

class RuntimeDir {
public:
    RuntimeDir() {
        if (const char* v = std::getenv("XDG_RUNTIME_DIR")) saved_ = v;
    }
    ~RuntimeDir() { Set(saved_ ? saved_->c_str() : nullptr); }
    void Set(const char* value) {
        if (value)
            setenv("XDG_RUNTIME_DIR", value, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::optional<std::string> saved_;
};

} // namespace

TEST(DispatcherSocket, ThePathFollowsTheRuntimeFolderAsItIsAtEachCall) {
    RuntimeDir runtime;
    struct Case {
        const char* value;
        std::string expected;
    };
    for (const Case& c :
         {Case{"/run/user/1000", "/run/user/1000/" + kName}, Case{"/run/user/1000/", "/run/user/1000/" + kName},
          Case{"", "/tmp/" + kName}, Case{nullptr, "/tmp/" + kName}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        runtime.Set(c.value);
        EXPECT_EQ(DispatcherSocketPath(), c.expected);
    }
}
