/*
 * Runs the program's real form inside one offscreen Qt application. A global test environment
 * builds the window system and the application once; each test then gets a fresh form, and the
 * helpers send it events and pump the event loop until a condition holds. Errors the application
 * reports are collected in one shared list, which is emptied before the form is built and must be
 * empty again at the end of each test. A test that provokes an error therefore has to clear the
 * list itself.
 */
#include "tests/qt/window_fixture.h"

#include <QPushButton>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "components/application.h"
#include "components/operator_question.h"
#include "qt/form_window.h"
#include "qt/window_system.h"
#include "shared/cp1250.h"

namespace {

// One application for the whole test program, on Qt's offscreen platform so
// the tests need no display and never put a window on a developer's desktop.
class OffscreenApplication : public ::testing::Environment {
public:
    // The order matters: Qt picks its platform when its application is created, so the screen file
    // and the environment variable must be ready before the window system is.
    void SetUp() override {
        // One screen of a kiosk's 1024 x 768, on which the layout's place
        // would put the window partly off it.
        screens_ = std::filesystem::temp_directory_path() / ("ulk-qt-screen-" + std::to_string(::getpid()) + ".json");
        {
            // The inner block closes the stream, so the whole description is on disk before Qt
            // reads it.
            std::ofstream out(screens_);
            out << R"({"screens": [{"name": "kiosk", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        }
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(screens_.string()));
        windows_ = CreateQtWindowSystem(argc_, argv_);
        app_ = std::make_unique<TApplication>(*windows_);
        app_->SetTitle("ULK client");
        app_->SetExceptionHandlerForTesting([](const std::string& text) { OperatorErrors().push_back(text); });
    }
    // Taken down in reverse order, because the application holds a reference to the window system.
    void TearDown() override {
        app_.reset();
        windows_.reset();
        std::error_code ignored;
        std::filesystem::remove(screens_, ignored);
    }

private:
    std::filesystem::path screens_;
    // Members and not locals, since Qt keeps referring to argc and argv for as long as its
    // application lives.
    int argc_ = 1;
    char name_[16] = "qt_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<WindowSystem> windows_;
    std::unique_ptr<TApplication> app_;
};

// Registered during static initialisation, before any test runs. The framework owns the object and
// deletes it; the pointer is there only to make the call happen.
[[maybe_unused]] ::testing::Environment* const g_offscreen =
    ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

} // namespace

// Built on first use, so it does not depend on the order in which static objects are initialised.
std::vector<std::string>& OperatorErrors() {
    static std::vector<std::string> errors;
    return errors;
}

// The condition is tested before any event runs, so one that already holds returns true at once.
// Each round waits at most about 5 ms for events, which lets conditions that change without an
// event be noticed too.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Application()->ProcessMessagesWaiting(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    }
    return true;
}

void PumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) Application()->ProcessMessagesWaiting(end);
}

// Both events go straight to the target, whether or not it has the focus.
void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void TypeText(QWidget* target, const QString& text) {
    // Qt's codes for letters are those of the capitals: "a" is sent as key 65 with the text "a".
    for (const QChar ch : text) PressKey(target, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
}

ScopedWorkDir::ScopedWorkDir() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.Path());
}

// Leaves the directory before the dir_ member is destroyed and removes it. The error code keeps
// the destructor from throwing.
ScopedWorkDir::~ScopedWorkDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

std::vector<std::filesystem::path> ScopedWorkDir::LogFiles() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        if (entry.path().filename().string().rfind("Komunikace", 0) == 0) found.push_back(entry.path());
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

void WindowTest::SetUp() {
    // Cleared before the form is built, so errors raised while building it count against this
    // test.
    OperatorErrors().clear();
    // A question box nobody answers would hang the test: the operator says
    // yes unless a test asks through the real box.
    SetOperatorAnswerForTesting([](const std::string&) { return true; });
    form = std::make_unique<TForm1>();
    auto* built = dynamic_cast<QtFormWindow*>(form->Window());
    ASSERT_NE(built, nullptr);
    // Not owned: the widget belongs to the form's window and must not be used after form.reset().
    window = built->Widget();
}

void WindowTest::TearDown() {
    EXPECT_TRUE(OperatorErrors().empty()) << OperatorErrors().front();
    // The form goes first, while questions are still answered automatically.
    form.reset();
    SetOperatorAnswerForTesting({});
}

void WindowTest::ShowActive() {
    form->DoShow();
    window->activateWindow();
    // Activation arrives as an event, so it has to be pumped for.
    ASSERT_TRUE(PumpUntil([this] { return QApplication::activeWindow() == window; }))
        << "the window never became active";
}

// Call ShowActive first: Qt reports no focus widget while no window is active.
QWidget* WindowTest::FocusOn(const char* name) {
    QWidget* widget = Find(name);
    if (widget == nullptr) return nullptr;
    widget->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), widget) << name << " did not take the focus";
    return widget;
}

QString WindowTest::FocusedName() const {
    QWidget* focused = QApplication::focusWidget();
    return focused != nullptr ? focused->objectName() : QStringLiteral("(none)");
}

std::string Cp(const char* utf8) { return Utf8ToCp1250(utf8); }

std::optional<TrafficLine> ReadTrafficLine(const std::string& line) {
    // 0xBB and 0xAB are » and « in Windows-1250. "10:00:00.000 » abc" gives that time, sent as
    // true and the text "abc".
    static const std::regex form("([0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3}) (\xBB|\xAB) (.*)");
    std::smatch match;
    if (!std::regex_match(line, match, form)) return std::nullopt;
    return TrafficLine{match[1], match[2] == "\xBB", match[3]};
}

bool WindowTest::OpenConnectionTo(LoopbackPeer& peer) {
    if (!peer.Listening()) return false;
    ShowConnectingTo(peer.Port());
    Find<QPushButton>("ButtonOpen")->click();
    return form->ClientSocket1.Active() && peer.Accept();
}
