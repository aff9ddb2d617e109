// The window on a kiosk's screen of 1024 x 768 with no window manager: the
// layout's place (330, 239) would put the connection buttons off it, so the
// window is moved left and up just as far as it must.
#include <QPushButton>
#include <QScreen>

#include "tests/qt/window_fixture.h"

namespace {

using WindowPlacement = WindowTest;

TEST_F(WindowPlacement, OnAKioskScreenTheWholeWindowAndEveryButtonLieOnIt) {
    const QRect area = window->screen()->availableGeometry();
    ASSERT_EQ(area, QRect(0, 0, 1024, 768)) << "the test program's screen";
    // Before it is shown it has no frame: 1024 - 1005 and 768 - 532.
    EXPECT_EQ(window->pos(), QPoint(19, 236));

    ShowActive();
    const QRect whole = window->frameGeometry();
    EXPECT_TRUE(area.contains(whole)) << whole.x() << "," << whole.y() << " " << whole.width() << "x" << whole.height();
    EXPECT_EQ(whole.right(), area.right()) << "moved left no further than it must";
    EXPECT_EQ(whole.bottom(), area.bottom()) << "moved up no further than it must";
    int buttons = 0;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(area.contains(onScreen)) << button->objectName().toStdString();
        ++buttons;
    }
    EXPECT_EQ(buttons, 8);
}

} // namespace
