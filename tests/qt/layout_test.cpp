// The window's look: every control's kind, text, place and tab position, the
// labels and the frame, the hints, the fonts and the fixed window.
#include <map>

#include <QFontMetrics>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>

#include "app/Unit1_layout.h"
#include "tests/qt/window_fixture.h"

namespace {

// Checks the layout in two steps: the shared table is compared with literals written out here,
// then the live widgets are compared with that table or directly with literals. KindOf and RectOf
// turn table rows into the types used for comparing, and TabChain and ShownText read the same
// facts from the widgets. Rows are matched by index, so the order of both literal arrays counts. A
// deliberate change to the design has to be made in the table and in the literals alike.
enum class Kind { Edit, ReadOnlyEdit, Button, ReceivedView, List };

// The window's design, written out here once more as a guard on the table
// the window systems build from.
struct LiteralControl {
    const char* name;
    Kind kind;
    const char* text; // UTF-8; nullptr where the start-up replaces it anyway
    QRect place;
};

// In tab order: the row's index is the control's tab position.
const LiteralControl kControls[] = {
    {"EditIP", Kind::Edit, nullptr, {93, 13, 108, 24}},
    {"EditPort", Kind::Edit, "2050", {243, 13, 70, 24}},
    {"ButtonOpen", Kind::Button, "Otevření", {682, 14, 72, 20}},
    {"ButtonZas", Kind::Button, "Zaslání", {761, 14, 72, 20}},
    {"ButtonHB", Kind::Button, "HeartBeat", {842, 14, 72, 20}},
    {"ButtonClose", Kind::Button, "Zavření", {920, 14, 72, 20}},
    {"EditZas",
     Kind::Edit,
     "<STX>B001        140526124328000000167673<FS>B1500<FS>T00<FS>S0123456789<ETX>",
     {93, 39, 900, 24}},
    {"EditVysl", Kind::ReadOnlyEdit, "Nepřipojeno", {13, 85, 222, 24}},
    {"EditErr", Kind::ReadOnlyEdit, "", {243, 85, 79, 24}},
    {"ButtonDel", Kind::Button, "Výmaz příjmu", {897, 70, 95, 23}},
    {"RichEdit2", Kind::ReceivedView, "", {351, 100, 642, 418}},
    {"Button1", Kind::Button, "Platba", {24, 147, 73, 25}},
    {"EditCena", Kind::Edit, "15", {160, 136, 89, 24}},
    {"EditVS", Kind::Edit, "0123456789", {160, 161, 167, 24}},
    {"EditBack", Kind::Edit, "", {160, 185, 89, 24}},
    {"ButtonRefund", Kind::Button, "Refund", {24, 219, 73, 25}},
    {"Button2", Kind::Button, "Reverse", {24, 251, 73, 25}},
    {"EditF", Kind::Edit, "", {160, 281, 167, 24}},
    {"ListBox1", Kind::List, "", {21, 313, 308, 198}},
};

// Name, caption and position are compared with the table as well as the widget; the last two
// members serve only the live test, where they choose which side of the field the label must keep
// clear of.
struct LiteralLabel {
    const char* name;
    const char* caption;
    QPoint at;
    const char* field;    // the control it names
    bool fieldToTheRight; // else below
};

// Kept in the table's own order, since the two are compared index by index; the numbers in the
// names do not follow it.
const LiteralLabel kLabels[] = {
    {"Label3", "IP adresa", {31, 15}, "EditIP", true},      {"Label5", "Port", {213, 15}, "EditPort", true},
    {"Label2", "Zasílaný text", {13, 41}, "EditZas", true}, {"Label1", "Výsledek", {13, 70}, "EditVysl", false},
    {"Label6", "Kód chyby", {243, 70}, "EditErr", false},   {"Label4", "Přijato", {351, 84}, "RichEdit2", false},
    {"Label7", "Částka", {112, 139}, "EditCena", true},     {"Label8", "VS", {135, 164}, "EditVS", true},
    {"Label9", "Cashback", {95, 188}, "EditBack", true},    {"Label10", "Autorizace", {92, 284}, "EditF", true},
};

// Controls that take the focus by Tab, in the order Tab visits them.
QStringList TabChain(QWidget* window) {
    QStringList chain;
    // The focus chain is a ring through all the window's widgets, labels included, so the walk
    // ends when it is back at the window. The policy is masked because TabFocus is one bit of
    // several: StrongFocus (3) contains it and stays, ClickFocus (2) does not and drops out.
    // Disabled widgets are still listed, as only the policy is looked at.
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) chain << w->objectName();
    return chain;
}

// The fallback is a text no table row holds, so a widget of an unexpected class fails the
// comparison instead of passing as empty.
QString ShownText(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
    if (auto* view = qobject_cast<QPlainTextEdit*>(widget)) return view->toPlainText();
    // Always empty, whatever rows the list has, which matches the empty text in its table row.
    if (qobject_cast<QListWidget*>(widget) != nullptr) return QString(); // its rows are the day's log's
    return QStringLiteral("(no text)");
}

// The read-only flag matters for edits alone, where it splits one table kind into two; for the
// other kinds it is ignored here.
Kind KindOf(const ControlRow& row) {
    switch (row.kind) {
    case ControlKind::Edit: return row.readOnly ? Kind::ReadOnlyEdit : Kind::Edit;
    case ControlKind::Button: return Kind::Button;
    case ControlKind::LineView: return Kind::ReceivedView;
    case ControlKind::List: return Kind::List;
    }
    // Reached only if the value is none of the enumerators above. With no default label, a
    // compiler can warn when a new kind is not handled.
    return Kind::Edit;
}

// QRect takes left, top, width and height, but its right() is the last column inside: EditIP at 93
// with width 108 ends at 200, not 201. The label checks below depend on this.
QRect RectOf(const LayoutRect& r) { return {r.left, r.top, r.width, r.height}; }

} // namespace

// The table every window system builds from holds the window's design.
TEST(WindowTable, HoldsTheDesign) {
    const FormLayout& layout = Form1Layout();
    // Fatal because the loop runs to the table's count while indexing kControls: a longer table
    // would read past the array.
    ASSERT_EQ(layout.controlCount, std::size(kControls));
    for (std::size_t tab = 0; tab < layout.controlCount; ++tab) {
        const ControlRow& row = layout.controls[tab];
        const LiteralControl& want = kControls[tab];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(row.name, want.name);
        EXPECT_EQ(KindOf(row), want.kind);
        EXPECT_EQ(RectOf(row.place), want.place);
        // EditIP's row has no expected text. EXPECT_STREQ treats null as equal only to null, so
        // passing it on would demand a null in the table.
        if (want.text != nullptr) {
            EXPECT_STREQ(row.textUtf8, want.text);
        }
    }
    // Fatal for the same reason as the control count: kLabels is indexed up to the table's size.
    ASSERT_EQ(layout.labelCount, std::size(kLabels));
    for (std::size_t i = 0; i < layout.labelCount; ++i) {
        EXPECT_STREQ(layout.labels[i].name, kLabels[i].name);
        EXPECT_STREQ(layout.labels[i].captionUtf8, kLabels[i].caption);
        EXPECT_EQ(QPoint(layout.labels[i].left, layout.labels[i].top), kLabels[i].at);
    }
    EXPECT_STREQ(layout.captionUtf8, "Socket application");
    // Position and client size are packed into one QRect, so a single comparison covers all four
    // numbers. The size excludes the window's frame, as QWidget::size() does in the tests below.
    EXPECT_EQ(QRect(layout.left, layout.top, layout.clientWidth, layout.clientHeight), QRect(330, 239, 1005, 532));
}

using WindowLayout = WindowTest;

TEST_F(WindowLayout, EveryControlHasItsKindTextPlaceAndTabPosition) {
    const FormLayout& layout = Form1Layout();
    const QStringList chain = TabChain(window);
    // Equal length here and the matching index of each name below together prove that the chain is
    // exactly the table's order, with no additional widget taking Tab. A missing name gives index
    // -1 and fails.
    ASSERT_EQ(chain.size(), static_cast<qsizetype>(layout.controlCount)) << chain.join(' ').toStdString();
    for (std::size_t tab = 0; tab < layout.controlCount; ++tab) {
        const ControlRow& row = layout.controls[tab];
        SCOPED_TRACE(row.name);
        QWidget* widget = Find(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), RectOf(row.place));
        EXPECT_EQ(chain.indexOf(QString::fromLatin1(row.name)), static_cast<qsizetype>(tab));
        EXPECT_TRUE(widget->isEnabled());
        // A row without a hint must leave the tooltip empty; Qt compares a null and an empty
        // QString as equal.
        EXPECT_EQ(widget->toolTip(), row.hintUtf8 != nullptr ? QString::fromUtf8(row.hintUtf8) : QString());
        // pixelSize() is -1 for a font set in points, so this also proves the size was given in
        // pixels and does not vary with the screen's resolution.
        EXPECT_EQ(widget->font().pixelSize(), row.fontPixels);
        switch (KindOf(row)) {
        case Kind::Edit:
        case Kind::ReadOnlyEdit: {
            auto* edit = qobject_cast<QLineEdit*>(widget);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->isReadOnly(), row.readOnly);
            break;
        }
        case Kind::Button: {
            auto* button = qobject_cast<QPushButton*>(widget);
            ASSERT_NE(button, nullptr);
            // A default or auto-default button in a dialog is pressed by Enter from other
            // controls, and Enter must start no command in this window.
            EXPECT_FALSE(button->isDefault());
            EXPECT_FALSE(button->autoDefault());
            // An access key would show as a mnemonic and answer Alt+letter.
            EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty());
            break;
        }
        case Kind::ReceivedView: {
            auto* view = qobject_cast<QPlainTextEdit*>(widget);
            ASSERT_NE(view, nullptr);
            EXPECT_TRUE(view->isReadOnly());
            // Each received line stays on one row however long it is, and the horizontal bar
            // reaches its end.
            EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);
            // A horizontal scroll bar only, as the layout gives it.
            EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            break;
        }
        case Kind::List: {
            auto* list = qobject_cast<QListWidget*>(widget);
            ASSERT_NE(list, nullptr);
            // Selecting a row fills the reversal fields from that one transaction, so two rows at
            // once would have no meaning.
            EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
            break;
        }
        }
        // EditIP's design text is replaced from the settings at start.
        if (std::string(row.name) != "EditIP")
            EXPECT_EQ(ShownText(widget), QString::fromUtf8(row.textUtf8));
        else
            EXPECT_FALSE(ShownText(widget).isEmpty());
    }
}

TEST_F(WindowLayout, LabelsSitAtTheirPlacesSizedToCaptionsAndOutOfTheTabOrder) {
    for (const LiteralLabel& row : kLabels) {
        SCOPED_TRACE(row.name);
        auto* label = Find<QLabel>(row.name);
        QWidget* field = Find(row.field);
        ASSERT_TRUE(label != nullptr && field != nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(row.caption));
        EXPECT_EQ(label->pos(), row.at);
        EXPECT_EQ(label->height(), 16);
        // Only a lower bound, since the width depends on the font in use: the caption must not be
        // cut off. The upper bound is the field beside it, checked below.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        // Keeps the label out of the chain that TabChain collects.
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        // A label ends before the field to its right, or starts above the field below it.
        if (row.fieldToTheRight)
            EXPECT_LT(label->geometry().right(), field->x());
        else
            EXPECT_LT(label->y(), field->y());
    }
    // The transaction labels end just before their fields at 160.
    for (const char* name : {"Label7", "Label8", "Label9", "Label10"}) {
        // A label's right edge follows from its left position and its caption's width. Label7
        // starts at 112, so it must be 29 to 48 pixels wide to end between 140 and 159; a font
        // much narrower or wider than the design expects fails here.
        auto* label = Find<QLabel>(name);
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->geometry().right(), 159) << name;
        EXPECT_GE(label->geometry().right(), 140) << name;
    }
}

TEST_F(WindowLayout, FrameIsALoweredBoxBeneathTheTransactionControls) {
    auto* bevel = Find<QFrame>("Bevel1");
    ASSERT_NE(bevel, nullptr);
    // The box spans columns 13 to 336 and rows 124 to 516, and the containment checks below
    // measure against these edges.
    EXPECT_EQ(bevel->geometry(), QRect(13, 124, 324, 393));
    EXPECT_EQ(bevel->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(bevel->focusPolicy(), Qt::NoFocus);
    for (const char* name :
         {"Button1", "ButtonRefund", "Button2", "EditCena", "EditVS", "EditBack", "EditF", "Label7", "Label10"}) {
        QWidget* inside = Find(name);
        ASSERT_NE(inside, nullptr);
        EXPECT_TRUE(bevel->geometry().contains(inside->geometry())) << name;
        // childAt() gives the topmost child at a point, for Button1 at (60, 159). If the frame
        // were stacked above the controls it would be returned instead, and would take their mouse
        // clicks.
        EXPECT_EQ(window->childAt(inside->geometry().center()), inside) << name << " is covered";
    }
}

TEST_F(WindowLayout, OnlyTheFourTopButtonsHaveHints) {
    const std::map<QString, QString> hints = {
        {"ButtonOpen", QString::fromUtf8("Otevření komunikačního kanálu")},
        {"ButtonZas", QString::fromUtf8("Přímé zaslání textu")},
        {"ButtonHB", QString::fromUtf8("Udržování spojení")},
        {"ButtonClose", QString::fromUtf8("Zavření komunikačního kanálu")},
    };
    int withHint = 0;
    // This visits nested widgets too, such as viewports and scroll bars; whatever is not named in
    // the map must have no tooltip.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const auto hint = hints.find(widget->objectName());
        if (hint == hints.end()) {
            EXPECT_TRUE(widget->toolTip().isEmpty()) << widget->objectName().toStdString();
            continue;
        }
        EXPECT_EQ(widget->toolTip(), hint->second);
        ++withHint;
    }
    // The loop alone would pass if one of the four buttons were missing or had another name; the
    // count catches that.
    EXPECT_EQ(withHint, 4);
    // findChildren() does not return the window itself, so it is checked separately.
    EXPECT_TRUE(window->toolTip().isEmpty());
}

TEST_F(WindowLayout, WindowHasItsCaptionFontAndColour) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Socket application"));
    EXPECT_EQ(window->size(), QSize(1005, 532));
    // The two palette roles are compared with each other rather than with a fixed colour, so the
    // check does not depend on the desktop's theme.
    EXPECT_EQ(window->palette().color(QPalette::Window), window->palette().color(QPalette::Button));
    EXPECT_TRUE(window->autoFillBackground());

    const QFont font = window->font();
    // family() returns the name that was asked for, not the face the system found, so this holds
    // even where Arial is not installed.
    EXPECT_EQ(font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());
    // A sample of an edit, a button and a label that share the window's size; the received view
    // further down has a smaller one of its own.
    for (const char* name : {"EditZas", "ButtonOpen", "Label4"}) {
        QWidget* widget = Find(name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->font().pixelSize(), 13) << name;
    }
    QWidget* view = Find("RichEdit2");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(view->font().pixelSize(), 11);
    // Whatever face stands in for Arial must be a real one at that size.
    EXPECT_GT(QFontMetrics(font).height(), 10);
}

TEST_F(WindowLayout, WindowCanBeMinimizedButNeitherMaximizedNorResized) {
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "without it the platform adds its own buttons";
    // Equal minimum and maximum sizes are what fix the window: the resize to 1200 by 700 below is
    // clamped back to 1005 by 532.
    EXPECT_EQ(window->minimumSize(), QSize(1005, 532));
    EXPECT_EQ(window->maximumSize(), QSize(1005, 532));

    ShowActive();
    window->resize(1200, 700);
    // Lets the platform's resize events arrive, so that a size changed late would be seen too.
    PumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(window->size(), QSize(1005, 532));
    window->showMinimized();
    PumpFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(window->isMinimized());
}
