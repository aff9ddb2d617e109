// One headless application object for the whole test program, on the event
// loop the unattended run uses: the plain poll loop, or on Windows the
// message loop.
#include <gtest/gtest.h>

#include <memory>

#include "components/application.h"
#include "components/unattended_loop.h"

namespace {
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        app_ = std::make_unique<TApplication>(CreateUnattendedLoop());
        app_->SetTitle("ULK client");
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<TApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
} // namespace
