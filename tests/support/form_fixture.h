// A form on a headless event loop, in a temporary working directory so the
// communication log it writes can be read back. Portable: the Windows build
// runs the same tests on its own message loop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h> // usleep, in the tests (mingw-w64 has it too)
#include <vector>

#include "app/Unit1.h"
#include "app/status_texts.h"
#include "components/application.h"
#include "components/operator_question.h"
#include "components/sounds.h"
#include "log/communication_log.h"
#include "support/loop_turns.h"
#include "support/scratch_dir.h"
#include "system/loop_clock.h"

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
        namespace fs = std::filesystem;
        dir_ = scratch_.Path().string();
        std::error_code error;
        oldCwd_ = fs::current_path().string();
        fs::current_path(dir_, error);
        ASSERT_FALSE(error) << error.message();
        SetSoundsForTesting(&sounds);
        // The operator's answer to a question is the test's: yes unless it says otherwise.
        SetOperatorAnswerForTesting([this](const std::string& question) {
            questions.push_back(question);
            return goOnWhenAsked;
        });
        Application()->SetExceptionHandlerForTesting([this](const std::string& text) { errors.push_back(text); });
        form = std::make_unique<TForm1>();
        form->EditIP.SetText("127.0.0.1");
    }

    void TearDown() override {
        timers_.clear();
        form.reset();
        SetCommunicationLogRun(""); // a form's run> line is its process's; the next test starts without

        // Let retired socket notifiers go before the next test.
        Application()->ProcessMessages();
        SetSoundsForTesting(nullptr);
        SetOperatorAnswerForTesting({});
        Application()->SetExceptionHandlerForTesting({});
        std::error_code error;
        std::filesystem::current_path(oldCwd_, error);
        ASSERT_FALSE(error) << error.message();
    }

    // Runs the event loop until pred holds or the time is up: by default a
    // guard against a hang only, which a loaded machine never reaches. The
    // guard is real time; each turn's sleep is on the loops' clock.
    bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            Application()->ProcessMessagesWaiting(LoopNow() + std::chrono::milliseconds(10));
        }
        return true;
    }

    // The traffic view's lines of received bytes, without the time and the
    // mark ("hh:mm:ss.mmm « "); the lines of sent frames are left out.
    std::vector<std::string> ReceivedInView() const {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < form->RichEdit2.Count(); ++i) {
            const std::string& line = form->RichEdit2.Line(i);
            if (line.size() >= 15 && line.compare(12, 3, " \xAB ") == 0) lines.push_back(line.substr(15));
        }
        return lines;
    }

    // Runs `f` from the event loop after `ms` milliseconds.
    void After(int ms, std::function<void()> f) {
        timers_.push_back(Application()->Loop().CallAfter(ms, std::move(f)));
    }

    // Before a check that nothing (more) happened: the loop has looked at
    // everything that was due by now, and run what that queued.
    static void Settle() {
        LoopTurns turns;
        ASSERT_TRUE(turns.Run()) << "the loop did not turn";
    }

    // Removes the log files of the working directory, so a case can start afresh.
    void RemoveLogs() const {
        std::error_code error;
        std::vector<std::filesystem::path> logs;
        for (const auto& entry : std::filesystem::directory_iterator(dir_, error))
            if (entry.path().filename().string().rfind("Komunikace", 0) == 0) logs.push_back(entry.path());
        for (const auto& path : logs) std::filesystem::remove(path, error);
    }

    // Every line of every log file in the working directory, in file-name order.
    std::string LogText() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
            const std::string n = entry.path().filename().string();
            if (n.rfind("Komunikace", 0) == 0) names.push_back(n);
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

    ScratchDir scratch_{"form"};
    std::string dir_;
    std::string oldCwd_;
    RecordingSounds sounds;
    std::vector<std::string> errors;
    std::vector<std::string> questions; // asked of the operator, in order
    bool goOnWhenAsked = true;
    std::unique_ptr<TForm1> form;
    std::vector<std::unique_ptr<SocketWatch>> timers_;
};
