// HaveDesktopSession on POSIX systems: an X or Wayland display, or a Qt
// platform named outright, is a desktop; none of them, or only empty ones,
// is none, and the program says so instead of failing in the toolkit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "system/desktop_session.h"

namespace {

const char* const kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Sets the three variables for one case and puts them back after it.
class SessionVariables {
public:
    SessionVariables() {
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(kNames[i])) saved_[i] = v;
    }
    ~SessionVariables() {
        for (int i = 0; i < 3; ++i) {
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    void Set(const char* display, const char* wayland, const char* platform) {
        const char* values[] = {display, wayland, platform};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(kNames[i], values[i], 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    std::optional<std::string> saved_[3];
};

} // namespace

TEST(DesktopSession, ADisplayOrANamedPlatformIsADesktop) {
    SessionVariables variables;
    struct Case {
        const char *display, *wayland, *platform;
        bool desktop;
    };
    for (const Case& c : {Case{nullptr, nullptr, nullptr, false}, Case{"", "", "", false},
                          Case{":0", nullptr, nullptr, true}, Case{nullptr, "wayland-0", nullptr, true},
                          Case{nullptr, nullptr, "offscreen", true}, Case{"", nullptr, "offscreen", true}}) {
        SCOPED_TRACE(std::string(c.display ? c.display : "-") + "/" + (c.wayland ? c.wayland : "-") + "/" +
                     (c.platform ? c.platform : "-"));
        variables.Set(c.display, c.wayland, c.platform);
        EXPECT_EQ(HaveDesktopSession(), c.desktop);
    }
}
