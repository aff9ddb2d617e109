// The window at densities other than the table's 96 pixels per inch: the
// scaling on its own, the real window told that its monitor changed to 144
// and back, and the program's icon at the sizes the window asks for.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "tests/win32/native_window_fixture.h"

namespace {

// Windows 10 1703's message, beyond the headers' Windows version.
constexpr UINT kGetDpiScaledSize = 0x02E4;

ClientRect RectOf(const LayoutRect& r) { return {r.left, r.top, r.width, r.height}; }

HFONT FontHandleOf(HWND control) { return reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)); }

LONG FontHeightOf(HWND control) {
    LOGFONTW font{};
    if (HFONT handle = FontHandleOf(control)) GetObjectW(handle, sizeof font, &font);
    return font.lfHeight;
}

int TextWidthIn(HWND control, const std::wstring& text) {
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, FontHandleOf(control));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size.cx;
}

SIZE ClientSizeOf(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

// ulkprog.exe beside this program's folder: build-win/app/ next to build-win/tests/.
std::filesystem::path BuiltProgram() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path().parent_path() / L"app" / L"ulkprog.exe";
}

SIZE IconSizeOf(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return {};
    BITMAP bitmap{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    // A monochrome icon's mask holds the image and the mask, one above the other.
    return {bitmap.bmWidth, info.hbmColor != nullptr ? bitmap.bmHeight : bitmap.bmHeight / 2};
}

} // namespace

TEST(DpiScaling, LengthsAndPlacesScaleByDpiOver96ToTheNearestPixel) {
    struct Case {
        int dpi;
        LayoutRect design;
        LayoutRect scaled;
    };
    const Case cases[] = {
        {96, {93, 13, 108, 24}, {93, 13, 108, 24}},
        // 139.5, 19.5 and the edges 301.5, 55.5 round up.
        {144, {93, 13, 108, 24}, {140, 20, 162, 36}},
        // 116.25, 16.25, edges 251.25, 46.25 round down.
        {120, {93, 13, 108, 24}, {116, 16, 135, 30}},
        {192, {351, 100, 642, 418}, {702, 200, 1284, 836}},
        {144, {0, 0, 1005, 532}, {0, 0, 1508, 798}},
        // Edges are scaled, not widths: boxes that touch at 96 still touch.
        {144, {10, 0, 5, 1}, {15, 0, 8, 2}},
        {144, {15, 1, 5, 1}, {23, 2, 7, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, " << c.design.left << "," << c.design.top);
        EXPECT_EQ(RectOf(ScaledForDpi(c.design, c.dpi)), RectOf(c.scaled));
    }

    struct Height {
        int dpi, pixels, scaled;
    };
    // The fonts: 13 and 11 pixels at 96.
    const Height heights[] = {{96, 13, 13},  {96, 11, 11},  {120, 13, 16}, {120, 11, 14},
                              {144, 13, 20}, {144, 11, 17}, {192, 13, 26}, {192, 11, 22}};
    for (const Height& h : heights)
        EXPECT_EQ(ScaledForDpi(h.pixels, h.dpi), h.scaled) << h.pixels << " px at " << h.dpi << " dpi";
}

using NativeDpi = NativeWindowTest;

TEST_F(NativeDpi, OnAMonitorOf144DpiTheWindowScalesAndBackAt96ItIsTheTableAgain) {
    const FormLayout& layout = Form1Layout();
    ASSERT_EQ(form->Dpi(), 96) << "the tests' prefix is expected to run at 96 pixels per inch";
    const HFONT oldFont = FontHandleOf(Child("EditZas"));
    const HFONT oldViewFont = FontHandleOf(Child("RichEdit2"));
    std::map<std::string, int> labelWidthAt96;
    for (std::size_t i = 0; i < layout.labelCount; ++i)
        labelWidthAt96[layout.labels[i].name] = PlaceOf(Child(layout.labels[i].name)).width;

    // As Windows sends it when the window moves to a monitor at 150%: the
    // size it suggests is its own guess, the place is taken.
    RECT suggested{200, 150, 200 + 1400, 150 + 700};
    SIZE asked{};
    ASSERT_TRUE(SendMessageW(window, kGetDpiScaledSize, 144, reinterpret_cast<LPARAM>(&asked)));
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    PumpPending();

    EXPECT_EQ(form->Dpi(), 144);
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 200);
    EXPECT_EQ(outer.top, 150);
    const SIZE client = ClientSizeOf(window);
    EXPECT_EQ(client.cx, 1508);
    EXPECT_EQ(client.cy, 798);
    EXPECT_GT(asked.cx, 1508);
    EXPECT_GT(asked.cy, 798);
    EXPECT_EQ(PlaceOf(Child("EditIP")), (ClientRect{140, 20, 162, 36}));
    EXPECT_EQ(PlaceOf(Child("Bevel1")), RectOf(ScaledForDpi(layout.bevels[0].place, 144)));
    EXPECT_EQ(FontHeightOf(Child("EditZas")), -20);
    EXPECT_EQ(FontHeightOf(Child("RichEdit2")), -17);
    for (std::size_t i = 0; i < layout.controlCount; ++i) {
        const ControlRow& row = layout.controls[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PlaceOf(Child(row.name)), RectOf(ScaledForDpi(row.place, 144)));
        EXPECT_EQ(FontHeightOf(Child(row.name)), -ScaledForDpi(row.fontPixels, 144));
    }
    for (std::size_t i = 0; i < layout.labelCount; ++i) {
        const LabelRow& row = layout.labels[i];
        SCOPED_TRACE(row.name);
        HWND label = Child(row.name);
        const ClientRect at = PlaceOf(label);
        EXPECT_EQ(at.left, ScaledForDpi(row.left, 144));
        EXPECT_EQ(at.top, ScaledForDpi(row.top, 144));
        EXPECT_EQ(at.height, 24);
        EXPECT_EQ(FontHeightOf(label), -20);
        // Measured with the larger font, not left at 96's width.
        EXPECT_GE(at.width, TextWidthIn(label, TextOf(label)));
        EXPECT_GT(at.width * 10, labelWidthAt96[row.name] * 13);
    }
    // The fonts they replaced are gone.
    EXPECT_EQ(GetObjectType(oldFont), 0u);
    EXPECT_EQ(GetObjectType(oldViewFont), 0u);

    // Still of a fixed size.
    GetWindowRect(window, &outer);
    SetWindowPos(window, nullptr, 0, 0, 1000, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpPending();
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.right - after.left, outer.right - outer.left);
    EXPECT_EQ(after.bottom - after.top, outer.bottom - outer.top);

    RECT home{330, 239, 330 + 800, 239 + 500};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&home));
    PumpPending();
    EXPECT_EQ(form->Dpi(), 96);
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 330);
    EXPECT_EQ(outer.top, 239);
    EXPECT_EQ(ClientSizeOf(window).cx, 1005);
    EXPECT_EQ(ClientSizeOf(window).cy, 532);
    for (std::size_t i = 0; i < layout.controlCount; ++i) {
        const ControlRow& row = layout.controls[i];
        EXPECT_EQ(PlaceOf(Child(row.name)), RectOf(row.place)) << row.name;
        EXPECT_EQ(FontHeightOf(Child(row.name)), -row.fontPixels) << row.name;
    }
    for (std::size_t i = 0; i < layout.labelCount; ++i)
        EXPECT_EQ(PlaceOf(Child(layout.labels[i].name)).width, labelWidthAt96[layout.labels[i].name])
            << layout.labels[i].name;
}

// Run in a prefix set to 144 pixels per inch (ULK_EXPECTED_DPI=144): the
// window is built at that density from the start.
TEST_F(NativeDpi, BuiltOnAMonitorOfTheExpectedDpiTheWindowIsScaledFromTheStart) {
    const char* expected = std::getenv("ULK_EXPECTED_DPI");
    if (expected == nullptr) GTEST_SKIP() << "ULK_EXPECTED_DPI is not set";
    const int dpi = std::atoi(expected);
    const FormLayout& layout = Form1Layout();
    ASSERT_EQ(form->Dpi(), dpi);
    const SIZE client = ClientSizeOf(window);
    EXPECT_EQ(client.cx, ScaledForDpi(layout.clientWidth, dpi));
    EXPECT_EQ(client.cy, ScaledForDpi(layout.clientHeight, dpi));
    // At the table's place scaled, moved left and up only as far as the
    // monitor's work area asks, never past its top-left corner.
    RECT outer{};
    GetWindowRect(window, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT& work = monitor.rcWork;
    const POINT place = ExpectedTopLeft(window, dpi);
    EXPECT_EQ(outer.left, place.x);
    EXPECT_EQ(outer.top, place.y);
    RecordProperty("work_area", std::to_string(work.right - work.left) + "x" + std::to_string(work.bottom - work.top));
    for (std::size_t i = 0; i < layout.controlCount; ++i) {
        const ControlRow& row = layout.controls[i];
        EXPECT_EQ(PlaceOf(Child(row.name)), RectOf(ScaledForDpi(row.place, dpi))) << row.name;
        EXPECT_EQ(FontHeightOf(Child(row.name)), -ScaledForDpi(row.fontPixels, dpi)) << row.name;
    }
    for (std::size_t i = 0; i < layout.labelCount; ++i) {
        HWND label = Child(layout.labels[i].name);
        EXPECT_GE(PlaceOf(label).width, TextWidthIn(label, TextOf(label))) << layout.labels[i].name;
        EXPECT_EQ(PlaceOf(label).height, ScaledForDpi(layout.labels[i].height, dpi)) << layout.labels[i].name;
    }
}

TEST_F(NativeDpi, ProgramIconLoadsAtEverySizeAndAProgramWithoutOneShowsTheStockIcon) {
    const std::filesystem::path program = BuiltProgram();
    ASSERT_TRUE(std::filesystem::exists(program)) << program.string();
    HMODULE resources =
        LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(resources, nullptr) << GetLastError();
    // The title bar's and the taskbar's sizes at 96, 120, 144 and 192 dpi.
    for (int pixels : {16, 20, 24, 32, 40, 48, 64}) {
        HICON icon = LoadProgramIcon(resources, pixels);
        ASSERT_NE(icon, nullptr) << pixels;
        const SIZE size = IconSizeOf(icon);
        EXPECT_EQ(size.cx, pixels);
        EXPECT_EQ(size.cy, pixels);
        DestroyIcon(icon);
    }
    FreeLibrary(resources);

    // The tests carry no icon: the window falls back to the stock one.
    EXPECT_EQ(LoadProgramIcon(GetModuleHandleW(nullptr), 16), nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICON)),
              LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION)));
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
}
