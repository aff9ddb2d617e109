// One headless application object for the whole test program, on the plain
// event loop the unattended run uses.
#include <gtest/gtest.h>

#include <memory>

#include "platform/application.h"
#include "platform/core/poll_event_loop.h"

namespace {
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        app_ = std::make_unique<TApplication>(std::make_unique<PollEventLoop>());
        app_->SetTitle("ULK client");
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<TApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
} // namespace
