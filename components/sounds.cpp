/*
 * Picks where sounds go on each call: a test's output first, then the window system's, then
 * silence.
 */
#include "components/sounds.h"

#include "components/application.h"
#include "components/window_system.h"

namespace {

class Silence : public SoundOutput {
public:
    void MessageBeep(unsigned) override {}
    void Beep(unsigned, unsigned) override {}
};

// Not owned: the object must outlive its use here, until nullptr is set.
SoundOutput* g_override = nullptr;

} // namespace

SoundOutput& Sounds() {
    static Silence silence;
    if (g_override != nullptr) return *g_override;
    if (TApplication* app = Application(); app != nullptr && app->Windows() != nullptr) return app->Windows()->Sounds();
    return silence;
}

void SetSoundsForTesting(SoundOutput* sounds) { g_override = sounds; }
