// A form on a headless event loop, in a temporary working directory so the
// communication log it writes can be read back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/Unit1.h"
#include "app/status_texts.h"
#include "platform/application.h"
#include "platform/sounds.h"

class RecordingSounds : public SoundOutput {
public:
    void MessageBeep(unsigned type) override { calls.push_back("MessageBeep " + std::to_string(type)); }
    void Beep(unsigned hz, unsigned ms) override {
        calls.push_back("Beep " + std::to_string(hz) + " " + std::to_string(ms));
    }
    std::vector<std::string> calls;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/ulk-form-XXXXXX";
        dir_ = mkdtemp(templ);
        char cwd[4096];
        oldCwd_ = getcwd(cwd, sizeof cwd);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        SetSoundsForTesting(&sounds);
        Application()->SetExceptionHandlerForTesting([this](const std::string& text) { errors.push_back(text); });
        form = std::make_unique<TForm1>();
        form->EditIP.SetText("127.0.0.1");
    }

    void TearDown() override {
        timers_.clear();
        form.reset();
        // Let retired socket notifiers go before the next test.
        Application()->ProcessMessages();
        SetSoundsForTesting(nullptr);
        Application()->SetExceptionHandlerForTesting({});
        ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // Runs the event loop until pred holds or the time is up.
    bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            Application()->ProcessMessagesWaiting(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        }
        return true;
    }

    // Runs `f` from the event loop after `ms` milliseconds.
    void After(int ms, std::function<void()> f) {
        timers_.push_back(Application()->Loop().CallAfter(ms, std::move(f)));
    }

    void Pump(int ms) {
        PumpUntil([] { return false; }, ms);
    }

    // Every line of every log file in the working directory, in file-name order.
    std::string LogText() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n.rfind("Komunikace", 0) == 0) names.push_back(n);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        std::string all;
        for (const auto& n : names) {
            std::ifstream in(dir_ + "/" + n, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            all += ss.str();
        }
        return all;
    }

    std::string dir_;
    std::string oldCwd_;
    RecordingSounds sounds;
    std::vector<std::string> errors;
    std::unique_ptr<TForm1> form;
    std::vector<std::unique_ptr<SocketWatch>> timers_;
};
