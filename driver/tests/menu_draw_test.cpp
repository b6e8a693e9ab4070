// Drawing single menu items into a memory picture: sizes, colours by the selected bit, the
// banner and the background pictures, the icon rules, and the device context left as found.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "menu_draw.h"
#include "menu_fixture.h"
#include "menu_pictures.h"
#include "tray_menu.h"
#include "testkit/process.h"

using namespace menutest;

namespace {

constexpr COLORREF kRed = RGB(220, 20, 20), kBlue = RGB(20, 20, 220), kGreen = RGB(20, 200, 20),
                   kYellow = RGB(230, 230, 10), kUntouched = RGB(255, 0, 255);

// A 32-bit memory picture with a device context, filled with kUntouched.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h) {
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        dib_ = CreateTopDownDib(dc_, w, h, &bits);
        old_ = SelectObject(dc_, dib_);
        RECT all = {0, 0, w, h};
        HBRUSH b = CreateSolidBrush(kUntouched);
        FillRect(dc_, &all, b);
        DeleteObject(b);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(dib_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    Snapshot Take() const {
        GdiFlush();
        return Snapshot(RECT{0, 0, w_, h_}, dc_);
    }

private:
    int w_, h_;
    HDC dc_;
    HBITMAP dib_;
    HGDIOBJ old_;
};

// The quadrant picture (red, blue / green, yellow) drawn exactly over rc, split at its middle.
void ExpectQuadrants(const Snapshot& s, RECT rc) {
    const LONG mx = (rc.left + rc.right) / 2, my = (rc.top + rc.bottom) / 2;
    EXPECT_TRUE(s.All({rc.left, rc.top, mx, my}, kRed)) << "top left";
    EXPECT_TRUE(s.All({mx, rc.top, rc.right, my}, kBlue)) << "top right";
    EXPECT_TRUE(s.All({rc.left, my, mx, rc.bottom}, kGreen)) << "bottom left";
    EXPECT_TRUE(s.All({mx, my, rc.right, rc.bottom}, kYellow)) << "bottom right";
}

// A decoded picture in four coloured quadrants.
std::unique_ptr<CImage> QuadrantImage(int w, int h) {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + L"menu_draw_quadrants.png";
    EXPECT_TRUE(WriteQuadrantPng(path, w, h, kRed, kBlue, kGreen, kYellow));
    auto image = std::make_unique<CImage>();
    EXPECT_EQ(image->Load(path.c_str()), S_OK);
    DeleteFileW(path.c_str());
    return image;
}

class MenuDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gdiplus_.ok());
        ASSERT_TRUE(BuildTrayMenu(menu_, model_));
    }
    // Draws the item as the model has it, with banner as the banner picture.
    bool Draw(const DRAWITEMSTRUCT& dis, const CImage* banner) {
        TrayMenuModel model = model_;
        model.banner = banner;
        return DrawTrayItem(dis, model);
    }
    // The drawing structure for item id of the given menu at rect (the menu's own sizes).
    DRAWITEMSTRUCT Item(HMENU menu, UINT id, RECT rect, bool selected) {
        DRAWITEMSTRUCT dis = {};
        dis.CtlType = ODT_MENU;
        dis.itemID = id;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = selected ? ODS_SELECTED : 0;
        dis.hwndItem = reinterpret_cast<HWND>(menu);
        dis.hDC = canvas_.dc();
        dis.rcItem = rect;
        return dis;
    }
    UINT PopupId(int position) {
        return static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetSubMenu(menu_, position)));
    }

    GdiplusSession gdiplus_;
    TrayMenuModel model_ = EnglishModel();  // what the menu shows, no driver object of kind 4446
    CMenu menu_;
    Canvas canvas_{200, 100};
};

TEST_F(MenuDraw, SizesOfBannerAndItems) {
    for (UINT id : {UINT(ID_TRAY_BANNER), UINT(ID_TRAY_ABOUT), UINT(20165), UINT(20401), PopupId(1)}) {
        MEASUREITEMSTRUCT mis = {};
        mis.CtlType = ODT_MENU;
        mis.itemID = id;
        MeasureTrayItem(mis);
        EXPECT_EQ(mis.itemWidth, 130u) << id;
        EXPECT_EQ(mis.itemHeight, id == ID_TRAY_BANNER ? 48u : 24u) << id;
    }
}

// The banner stretches the whole picture over its item and draws nothing else; an empty or
// missing picture draws nothing at all.
TEST_F(MenuDraw, BannerStretchedOverItsItem) {
    auto image = QuadrantImage(16, 8);
    const RECT rc = {3, 3, 145, 51};
    for (bool selected : {false, true}) {
        DRAWITEMSTRUCT dis = Item(menu_, ID_TRAY_BANNER, rc, selected);
        EXPECT_FALSE(Draw(dis, image.get()));
        Snapshot s = canvas_.Take();
        ExpectQuadrants(s, {3, 3, 145, 51});
        EXPECT_TRUE(s.All({0, 0, 200, 3}, kUntouched));
        EXPECT_TRUE(s.All({145, 0, 200, 100}, kUntouched));
        EXPECT_TRUE(s.All({0, 51, 200, 100}, kUntouched));
    }
    Canvas fresh(200, 100);
    CImage empty;
    for (const CImage* picture : {static_cast<const CImage*>(&empty), static_cast<const CImage*>(nullptr)}) {
        DRAWITEMSTRUCT dis = Item(menu_, ID_TRAY_BANNER, rc, false);
        dis.hDC = fresh.dc();
        Draw(dis, picture);
        EXPECT_TRUE(fresh.Take().All({0, 0, 200, 100}, kUntouched));
    }
}

// Colours by the selected bit: the whole item filled, the text in the other colour.
TEST_F(MenuDraw, ColoursBySelection) {
    const COLORREF menu = GetSysColor(COLOR_MENU), text = GetSysColor(COLOR_MENUTEXT),
                   hilite = GetSysColor(COLOR_MENUHILIGHT);
    ASSERT_NE(menu, hilite);
    ASSERT_NE(text, hilite);
    struct Case {
        bool selected;
        COLORREF fill, ink, absent;
    };
    const RECT rc = {0, 10, 142, 34};
    for (const Case c : {Case{false, menu, text, hilite}, Case{true, hilite, menu, text}}) {
        SCOPED_TRACE(c.selected ? "selected" : "normal");
        DRAWITEMSTRUCT dis = Item(menu_, ID_TRAY_EXIT, rc, c.selected);
        EXPECT_TRUE(Draw(dis, nullptr));
        Snapshot s = canvas_.Take();
        const int area = 142 * 24;
        // Filled everywhere but the text, which starts at (left + 30, top + 7).
        EXPECT_TRUE(s.All({0, 10, 30, 34}, c.fill));
        EXPECT_TRUE(s.All({0, 10, 142, 17}, c.fill));
        EXPECT_GT(s.Count({30, 17, 142, 34}, c.ink), 5);
        EXPECT_EQ(s.Count({0, 10, 142, 34}, c.absent), 0);
        EXPECT_GT(s.Count({0, 10, 142, 34}, c.fill), area * 3 / 4);
        EXPECT_TRUE(s.All({0, 0, 200, 10}, kUntouched));
        EXPECT_TRUE(s.All({0, 34, 200, 100}, kUntouched));
    }
}

// Background pictures fill their item from (left + 1, top + 1), width - 1 by 23, no text; an
// id with no picture leaves only the filled background.
TEST_F(MenuDraw, BackgroundPicturesAsItems) {
    auto quadrants = QuadrantImage(20, 10);
    const CImage undecoded;  // a file that did not decode
    model_.backgrounds = {quadrants.get(), &undecoded};
    const COLORREF menu = GetSysColor(COLOR_MENU);
    const RECT rc = {10, 20, 152, 44};
    DRAWITEMSTRUCT dis = Item(menu_, ID_TRAY_BACKGROUND_FIRST, rc, false);
    EXPECT_FALSE(Draw(dis, nullptr));
    Snapshot s = canvas_.Take();
    EXPECT_TRUE(s.All({10, 20, 152, 21}, menu));  // top row
    EXPECT_TRUE(s.All({10, 20, 11, 44}, menu));   // left column
    // 141 x 23 from (11, 21): quadrants split at x = 11 + 70.5, y = 21 + 11.5
    EXPECT_TRUE(s.All({11, 21, 81, 32}, kRed));
    EXPECT_TRUE(s.All({82, 21, 152, 32}, kBlue));
    EXPECT_TRUE(s.All({11, 33, 81, 44}, kGreen));
    EXPECT_TRUE(s.All({82, 33, 152, 44}, kYellow));

    for (UINT id : {UINT(ID_TRAY_BACKGROUND_FIRST + 1), UINT(ID_TRAY_BACKGROUND_FIRST + 2),
                    UINT(ID_TRAY_BACKGROUND_FIRST + 99)}) {
        Canvas fresh(200, 100);
        DRAWITEMSTRUCT d = Item(menu_, id, rc, true);
        d.hDC = fresh.dc();
        EXPECT_FALSE(Draw(d, nullptr));
        EXPECT_TRUE(fresh.Take().All(rc, GetSysColor(COLOR_MENUHILIGHT))) << id;
    }
}

// The picture submenu's own item carries a 14 x 14 copy of the banner picture.
TEST_F(MenuDraw, PictureSubmenuShowsTheBannerSmall) {
    auto image = QuadrantImage(16, 8);
    const RECT rc = {0, 0, 142, 24};
    DRAWITEMSTRUCT dis = Item(menu_, PopupId(3), rc, false);
    EXPECT_TRUE(Draw(dis, image.get()));
    Snapshot s = canvas_.Take();
    const COLORREF menu = GetSysColor(COLOR_MENU);
    ExpectQuadrants(s, {10, 7, 24, 21});
    EXPECT_TRUE(s.All({0, 0, 10, 24}, menu));
    EXPECT_TRUE(s.All({24, 0, 30, 24}, menu));
    EXPECT_TRUE(s.All({10, 21, 24, 24}, menu));
}

// The icon rules in their order: captions first, then the selection marker.
TEST_F(MenuDraw, IconRules) {
    model_.languageSelect = 1;
    model_.pointModeSelect = 2;
    struct Case {
        const wchar_t* text;
        UINT id;
        UINT icon;
        bool picture;
    };
    const Case cases[] = {
        {L"Calibrate", 65000, IDI_MENU_CALIBRATE, false},
        {L"Language", 65000, IDI_MENU_GROUP, false},
        {L"Switch", 65000, IDI_MENU_GROUP, false},      // last point mode
        {L"Settings", 65000, IDI_MENU_GROUP, false},    // last setting
        {L"Driver type", 65000, IDI_MENU_GROUP, false},
        {L"Touch pen", ID_TRAY_TOUCHPEN, IDI_DRIVER, false},
        {L"About", ID_TRAY_ABOUT, IDI_MENU_ABOUT, false},
        {L"Exit", ID_TRAY_EXIT, IDI_MENU_EXIT, false},
        {L"Pictures", 65000, 0, true},
        {L"English", 20166, IDI_MENU_SELECTED, false},  // the current language
        {L"Chinese", 20165, 0, false},
        {L"German", 20167, 0, false},
        {L"Switch mode", 20603, IDI_MENU_SELECTED, false},  // the current point mode
        {L"Single", 20601, 0, false},
        {L"Level", 20701, 0, false},
        {L"Four point", 20301, 0, false},
        // A language named like a caption gets the caption's icon, not the marker.
        {L"About", 20166, IDI_MENU_ABOUT, false},
        {L"Exit", 20603, IDI_MENU_EXIT, false},
        // Compared exactly.
        {L"about", ID_TRAY_ABOUT, 0, false},
        {L"", 20165, 0, false},
    };
    for (const Case& c : cases) {
        ItemMark mark = ChooseItemMark(model_, c.text, c.id);
        EXPECT_EQ(mark.icon, c.icon) << testing::PrintToString(std::wstring(c.text)) << " " << c.id;
        EXPECT_EQ(mark.picture, c.picture) << c.id;
    }
    // Empty lists have no last entry: an empty text matches nothing.
    model_.pointModes.clear();
    model_.settings.clear();
    EXPECT_EQ(ChooseItemMark(model_, L"", 65000).icon, 0u);
    EXPECT_EQ(ChooseItemMark(model_, L"Switch", 65000).icon, 0u);
    EXPECT_EQ(ChooseItemMark(model_, L"Settings", 65000).icon, 0u);
}

// Icons come from the driver's own resources, drawn 15 x 15 at (left + 10, top + 7).
TEST_F(MenuDraw, IconsBesideTheirItems) {
    std::wstring driver = orvextest::DistFolder() + L"\\OrvexDriver.exe";
    HMODULE resources = LoadLibraryExW(driver.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(resources, nullptr) << "the driver is built before its tests";
    CWinApp app(nullptr);  // the application whose resources the drawing takes, for this test
    app.m_hInstance = resources;
    const COLORREF menu = GetSysColor(COLOR_MENU);
    struct Case {
        UINT id;
        bool icon;
    };
    CMenu languages;
    languages.Attach(GetSubMenu(menu_, 2));
    for (const Case c : {Case{20165, false}, Case{20166, true}, Case{20167, false}}) {
        Canvas fresh(200, 30);
        DRAWITEMSTRUCT dis = Item(languages, c.id, RECT{0, 0, 142, 24}, false);
        dis.hDC = fresh.dc();
        Draw(dis, nullptr);
        Snapshot s = fresh.Take();
        EXPECT_EQ(s.Count({10, 7, 25, 22}, menu) < 15 * 15, c.icon) << c.id;
        EXPECT_TRUE(s.All({0, 0, 10, 24}, menu)) << c.id;
        EXPECT_TRUE(s.All({25, 0, 30, 24}, menu)) << c.id;
        EXPECT_TRUE(s.All({10, 22, 30, 24}, menu)) << c.id;
    }
    languages.Detach();
    for (UINT id : {UINT(ID_TRAY_ABOUT), UINT(ID_TRAY_EXIT), PopupId(1), PopupId(2)}) {
        Canvas fresh(200, 30);
        DRAWITEMSTRUCT dis = Item(menu_, id, RECT{0, 0, 142, 24}, false);
        dis.hDC = fresh.dc();
        Draw(dis, nullptr);
        EXPECT_LT(fresh.Take().Count({10, 7, 25, 22}, menu), 15 * 15 - 20) << id;
    }
    app.m_hInstance = nullptr;
    FreeLibrary(resources);
}

// The GDI handle slots the next 32 new objects would take. Freed slots are taken again first,
// so drawing that frees all it creates leaves this set as it was; an object kept takes a slot
// out of it. (Wine reports no GDI object count.)
std::set<WORD> NextGdiSlots() {
    std::vector<HGDIOBJ> probes;
    std::set<WORD> slots;
    for (int i = 0; i < 32; ++i) {
        probes.push_back(CreateSolidBrush(RGB(i, 0, 0)));
        slots.insert(LOWORD(reinterpret_cast<UINT_PTR>(probes.back())));
    }
    for (auto it = probes.rbegin(); it != probes.rend(); ++it) DeleteObject(*it);
    return slots;
}

// Each item leaves the device context's pen and brush as it found them, and frees the ones it
// made.
TEST_F(MenuDraw, PenAndBrushReleasedAfterEveryItem) {
    HGDIOBJ pen = GetCurrentObject(canvas_.dc(), OBJ_PEN);
    HGDIOBJ brush = GetCurrentObject(canvas_.dc(), OBJ_BRUSH);
    model_.backgrounds = {EmptyPicture()};
    const UINT items[] = {UINT(ID_TRAY_ABOUT), UINT(ID_TRAY_BACKGROUND_FIRST), UINT(ID_TRAY_BANNER)};
    for (UINT id : items) {  // once, for what is loaded once and kept (the icons)
        DRAWITEMSTRUCT dis = Item(menu_, id, RECT{0, 0, 142, 24}, false);
        Draw(dis, nullptr);
    }
    for (int round = 0; round < 200; ++round) {
        for (UINT id : items) {
            const std::set<WORD> slots = NextGdiSlots();
            DRAWITEMSTRUCT dis = Item(menu_, id, RECT{0, 0, 142, 24}, round % 2 == 0);
            Draw(dis, nullptr);
            ASSERT_EQ(GetCurrentObject(canvas_.dc(), OBJ_PEN), pen);
            ASSERT_EQ(GetCurrentObject(canvas_.dc(), OBJ_BRUSH), brush);
            ASSERT_EQ(NextGdiSlots(), slots) << "item " << id << " kept a GDI object, round " << round;
        }
    }
}

// A menu drawn after the language file was missing (empty point-mode and setting lists, empty
// texts) draws every item without failing.
TEST_F(MenuDraw, EmptyListsAndTextsDrawEveryItem) {
    model_.pointModes.clear();
    model_.settings.clear();
    model_.languageNames = {L""};
    model_.driverType = L"";
    model_.adjust = L"";
    CMenu menu;
    ASSERT_TRUE(BuildTrayMenu(menu, model_));
    CImage empty;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        UINT id = GetMenuItemID(menu, i);
        if (id == static_cast<UINT>(-1)) id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetSubMenu(menu, i)));
        DRAWITEMSTRUCT dis = Item(menu, id, RECT{0, 0, 142, 24}, i % 2 == 1);
        // Every item but the pictures goes on to its (empty) text.
        const bool picture = id == ID_TRAY_BANNER || (id >= ID_TRAY_BACKGROUND_FIRST && id <= ID_TRAY_BACKGROUND_LAST);
        EXPECT_EQ(Draw(dis, &empty), !picture) << "item " << i << ", id " << id;
    }
    DRAWITEMSTRUCT dis = Item(GetSubMenu(menu, 2), 20165, RECT{0, 0, 142, 24}, false);
    EXPECT_TRUE(Draw(dis, &empty));
}

}  // namespace
