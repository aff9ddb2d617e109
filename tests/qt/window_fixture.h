// What every window test shares: an offscreen application for the whole run,
// a fresh form with its window per test, and small helpers that drive the
// window the way an operator does (keys, clicks) with bounded waits.
#pragma once

#include "support/loopback_peer.h"
#include "support/scratch_dir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/Unit1.h"

// Errors that reached the operator (a message box in the program); a test
// that expects none checks that this stays empty.
std::vector<std::string>& OperatorErrors();

// Runs pending events until `done` holds or `limit` has passed; the limit
// only guards against a hang.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
// Runs events for a while: long enough for the received view's batch timer.
void PumpFor(std::chrono::milliseconds time);

void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = QString());
// Types each character as its own key press, as a keyboard would.
void TypeText(QWidget* target, const QString& text);

// Makes a fresh temporary directory the working directory (where the
// communication log is written) and goes back and removes it afterwards.
class ScopedWorkDir {
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    const std::filesystem::path& Path() const { return dir_.Path(); }
    // The communication log files written there, by name.
    std::vector<std::filesystem::path> LogFiles() const;

private:
    std::filesystem::path previous_;
    ScratchDir dir_{"window"};
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template <class W = QWidget> W* Find(const char* name) const {
        W* widget = window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Shows the window and waits until it is the active window, so that the
    // focus and key events behave as on a desktop.
    void ShowActive();
    // Gives the named widget the keyboard focus and checks that it took it.
    QWidget* FocusOn(const char* name);
    QString FocusedName() const;
    // Points the address fields at a loopback peer's port and shows the window.
    void ShowConnectingTo(int port) {
        form->EditIP.SetText("127.0.0.1");
        form->EditPort.SetText(std::to_string(port));
        ShowActive();
    }
    // Opens a connection to the peer with "Otevření" and lets the peer take it.
    bool OpenConnectionTo(LoopbackPeer& peer);

    std::unique_ptr<TForm1> form;
    QWidget* window = nullptr;
};

// Texts of the program are Windows-1250; tests write them in UTF-8.
std::string Cp(const char* utf8);

// A line of the traffic view taken apart: "hh:mm:ss.mmm", the direction
// ("»" sent, "«" received) and the rest; none for a line not of that form.
struct TrafficLine {
    std::string time;
    bool sent;
    std::string text;
};
std::optional<TrafficLine> ReadTrafficLine(const std::string& line);
