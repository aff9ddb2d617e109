/*
 * Holds the window's design as constant tables of controls, labels and one bevel, gathered in
 * kLayout for whoever builds the window. Texts are kept in UTF-8, and DesignText converts a
 * control's text to Windows-1250 when the form asks for it by name. The form's constructor and
 * this table are tied together only by those names.
 */
#include "app/Unit1_layout.h"

#include <cstring>

#include "shared/cp1250.h"

namespace {

constexpr int kFont = 13;         // Arial, every control but the received view
constexpr int kReceivedFont = 11; // the received view
constexpr int kLabelHeight = 16;

// In tab order: a row's index is its tab position.
const ControlRow kControls[] = {
    // EditIP's design text is always replaced from the settings at start.
    {ControlKind::Edit, "EditIP", "192.168.1.10", {93, 13, 108, 24}, false, nullptr, kFont},
    {ControlKind::Edit, "EditPort", "2050", {243, 13, 70, 24}, false, nullptr, kFont},
    {ControlKind::Button, "ButtonOpen", "Otevření", {682, 14, 72, 20}, false, "Otevření komunikačního kanálu", kFont},
    {ControlKind::Button, "ButtonZas", "Zaslání", {761, 14, 72, 20}, false, "Přímé zaslání textu", kFont},
    {ControlKind::Button, "ButtonHB", "HeartBeat", {842, 14, 72, 20}, false, "Udržování spojení", kFont},
    {ControlKind::Button, "ButtonClose", "Zavření", {920, 14, 72, 20}, false, "Zavření komunikačního kanálu", kFont},
    // A complete payment request, so the operator can send something at once.
    {ControlKind::Edit,
     "EditZas",
     "<STX>B001        140526124328000000167673<FS>B1500<FS>T00<FS>S0123456789<ETX>",
     {93, 39, 900, 24},
     false,
     nullptr,
     kFont},
    {ControlKind::Edit, "EditVysl", "Nepřipojeno", {13, 85, 222, 24}, true, nullptr, kFont},
    {ControlKind::Edit, "EditErr", "", {243, 85, 79, 24}, true, nullptr, kFont},
    {ControlKind::Button, "ButtonDel", "Výmaz příjmu", {897, 70, 95, 23}, false, nullptr, kFont},
    {ControlKind::LineView, "RichEdit2", "", {351, 100, 642, 418}, true, nullptr, kReceivedFont},
    {ControlKind::Button, "Button1", "Platba", {24, 147, 73, 25}, false, nullptr, kFont},
    {ControlKind::Edit, "EditCena", "15", {160, 136, 89, 24}, false, nullptr, kFont},
    {ControlKind::Edit, "EditVS", "0123456789", {160, 161, 167, 24}, false, nullptr, kFont},
    {ControlKind::Edit, "EditBack", "", {160, 185, 89, 24}, false, nullptr, kFont},
    {ControlKind::Button, "ButtonRefund", "Refund", {24, 219, 73, 25}, false, nullptr, kFont},
    {ControlKind::Button, "Button2", "Reverse", {24, 251, 73, 25}, false, nullptr, kFont},
    {ControlKind::Edit, "EditF", "", {160, 281, 167, 24}, false, nullptr, kFont},
    // Today's journal, in the frame's free lower part.
    {ControlKind::List, "ListBox1", "", {21, 313, 308, 198}, false, nullptr, kFont},
};

// Labels have a position and a height but no width. Label4 starts at 84 and is 16 high, so it ends
// at 100, just where RichEdit2 begins.
const LabelRow kLabels[] = {
    {"Label3", "IP adresa", 31, 15, kLabelHeight},     {"Label5", "Port", 213, 15, kLabelHeight},
    {"Label2", "Zasílaný text", 13, 41, kLabelHeight}, {"Label1", "Výsledek", 13, 70, kLabelHeight},
    {"Label6", "Kód chyby", 243, 70, kLabelHeight},    {"Label4", "Přijato", 351, 84, kLabelHeight},
    {"Label7", "Částka", 112, 139, kLabelHeight},      {"Label8", "VS", 135, 164, kLabelHeight},
    {"Label9", "Cashback", 95, 188, kLabelHeight},     {"Label10", "Autorizace", 92, 284, kLabelHeight},
};

// The numbers are left, top, width and height, as for the controls. This frame spans 13 to 337
// across and 124 to 517 down, so ListBox1, ending at 329 and 511, stays inside it.
const BevelRow kBevels[] = {
    {"Bevel1", {13, 124, 324, 393}},
};

// Points at the tables above instead of copying them, and takes the counts from std::size, so an
// added row is counted without a change here.
const FormLayout kLayout = {
    "Socket application",
    330,
    239,
    1005,
    532,
    "Arial",
    kFont,
    kControls,
    std::size(kControls),
    kLabels,
    std::size(kLabels),
    kBevels,
    std::size(kBevels),
};

} // namespace

const FormLayout& Form1Layout() { return kLayout; }

// The name must be a valid string and match exactly, including case. "ButtonOpen" gives
// "Otevření", which is ten bytes in UTF-8 and eight in Windows-1250, one for each letter.
std::string DesignText(const char* controlName) {
    for (const ControlRow& row : kControls)
        if (std::strcmp(row.name, controlName) == 0) return Utf8ToCp1250(row.textUtf8);
    // An unknown name gives the same empty text as a control designed empty, such as EditErr, so a
    // misspelled name raises no error.
    return {};
}
