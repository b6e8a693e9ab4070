// The running driver's tray menu: opened through the tray callback as the shell sends it,
// photographed from the screen, and used with the mouse. The driver runs from a temporary
// program folder with a language file and two background pictures of known colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "testkit/driver_in_folder.h"
#include "testkit/process.h"
#include "testkit/shell_fake.h"
#include "testkit/standin_log.h"
#include "testkit/text.h"
#include "menu_pictures.h"
#include "notify_dlg.h"
#include "tool_commands.h"

using namespace menutest;
using namespace orvextest;

namespace {

// bk1.png and bk2.png, in quadrants: top-left, top-right, bottom-left, bottom-right.
constexpr COLORREF kRed = RGB(220, 20, 20), kBlue = RGB(20, 20, 220), kGreen = RGB(20, 200, 20),
                   kYellow = RGB(230, 230, 10);
constexpr COLORREF kCyan = RGB(10, 200, 200), kPurple = RGB(200, 10, 200), kOrange = RGB(240, 140, 10),
                   kGrey = RGB(90, 90, 90);

const wchar_t kLanguageFile[] =
    L"[Language]\r\nLanguageCount=3\r\nLanguageSelect=1\r\nInterfaceSelect=0\r\nDriverSelectType=20502\r\n"
    L"Language_0=en\r\nLanguage_1=pl\r\nLanguage_2=de\r\n";

// A language section: the same texts in every language but the tip.
std::wstring Section(int i) {
    return L"[Language_" + std::to_wstring(i) + L"]\r\n" +
           L"0=Calibration\r\n1=Language\r\n2=About\r\n3=Exit\r\n4=Menu picture\r\n7=Driver type\r\n"
           L"szTip=Whiteboard driver " + std::to_wstring(i) + L"\r\nTouchPen=Touch pen\r\n"
           L"PointMode_0=Single point\r\nPointMode_1=Two points\r\nPointMode_2=Point mode\r\n"
           L"Seting_0=Levelling\r\nSeting_1=Update\r\nSeting_2=Settings\r\n"
           L"adjust_0_4=Four-point\r\nadjust_0_16=Sixteen-point\r\nadjust_1=Soft keys\r\n"
           L"sLanguage_0=English\r\nsLanguage_1=Polski\r\nsLanguage_2=Deutsch\r\n";
}

struct Rect : RECT {
    Rect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    LONG width() const { return right - left; }
    LONG height() const { return bottom - top; }
};

// The visible popup menus of a process, the first opened first.
std::vector<HWND> OpenMenus(DWORD pid) {
    std::vector<HWND> menus;
    for (HWND w : WindowsOf(pid, L"#32768"))
        if (IsWindowVisible(w)) menus.push_back(w);
    std::reverse(menus.begin(), menus.end());  // z-order lists the newest first
    return menus;
}

// Menus come and go fast: polled more often than the kit's default.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5s) {
    return orvextest::WaitUntil(pred, timeout, 20ms);
}

// Paints the menu now: the sent WM_PAINT returns once the driver's thread has drawn every
// item of it, so a snapshot taken afterwards shows the menu as drawn.
bool PaintNow(HWND menu) {
    RedrawWindow(menu, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(menu, WM_PAINT, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

Rect WindowRect(HWND w) {
    RECT r = {};
    GetWindowRect(w, &r);
    return Rect(r.left, r.top, r.right, r.bottom);
}

void ClickAt(int x, int y) {
    orvextest::ClickScreen(POINT{x, y});
}

// The place of the banner in a snapshot of the menu: the first run of rows more than half
// filled with its four colours (the picture submenu's item carries a small copy further down).
Rect FindBanner(const Snapshot& s, const Rect& menu, COLORREF a, COLORREF b, COLORREF c, COLORREF d) {
    Rect box(LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN);
    for (LONG y = menu.top; y < menu.bottom; ++y) {
        LONG first = LONG_MAX, last = LONG_MIN, n = 0;
        for (LONG x = menu.left; x < menu.right; ++x) {
            COLORREF p = s.At(x, y);
            if (p == a || p == b || p == c || p == d) {
                first = std::min(first, x);
                last = std::max(last, x);
                ++n;
            }
        }
        if (n * 2 <= menu.width()) {
            if (box.top != LONG_MAX) break;  // the end of the run
            continue;
        }
        if (box.top == LONG_MAX) box.top = y;
        box.bottom = y + 1;
        box.left = std::min(box.left, first);
        box.right = std::max(box.right, last + 1);
    }
    return box;
}

// Rows of one 24-pixel item of a menu whose items start at top.
Rect ItemRect(const Rect& banner, LONG top, int index) {
    return Rect(banner.left, top + 24 * index, banner.right, top + 24 * (index + 1));
}
Rect IconBox(const Rect& item) { return Rect(item.left + 10, item.top + 7, item.left + 25, item.top + 22); }
Rect TextBox(const Rect& item) { return Rect(item.left + 30, item.top + 5, item.right - 16, item.bottom - 3); }

// The driver started from a program folder that PrepareFolder fills.
class RunningDriver : public ::testing::Test {
protected:
    virtual void PrepareFolder() = 0;
    // The engine stand-in gives a driver object of kind 4446: the full menu.
    virtual bool WithEngine() const { return true; }
    void SetUp() override {
        ASSERT_TRUE(gdiplus_.ok());
        ASSERT_TRUE(folder_.ok());
        ASSERT_TRUE(CreateDirectoryW((folder_ / L"bk").c_str(), nullptr));
        DriverOptions options;
        options.engine = WithEngine() ? L"Orvex.dll" : L"";
        options.standins = {L"PanelTool.exe"};
        ASSERT_TRUE(run_.Prepare(options)) << Utf8(run_.error());
        PrepareFolder();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(run_.Start()) << Utf8(run_.error());
    }
    void TearDown() override {
        if (!window_) return;
        CloseMenus();
        if (driver_.Running()) run_.Exit();
    }

    // Sends the tray callback as the shell does, with the cursor at (x, y).
    void TrayCallback(int x, int y, WPARAM icon, LPARAM mouse) {
        SetCursorPos(x, y);
        PostMessageW(window_, WM_TRAYNOTIFY, icon, mouse);
    }
    // Opens the menu at (x, y) with a left-button release; its window's rectangle.
    Rect OpenAt(int x, int y) {
        TrayCallback(x, y, kTrayIconId, WM_LBUTTONUP);
        EXPECT_TRUE(WaitUntil([&] { return OpenMenus(driver_.pid()).size() == 1; }));
        auto menus = OpenMenus(driver_.pid());
        if (menus.empty()) return Rect(0, 0, 0, 0);
        EXPECT_TRUE(PaintNow(menus[0])) << "the menu was not drawn";
        return WindowRect(menus[0]);
    }
    void CloseMenus() {
        for (int i = 0; i < 5; ++i) {
            auto menus = OpenMenus(driver_.pid());
            if (menus.empty()) return;
            PostMessageW(menus.back(), WM_KEYDOWN, VK_ESCAPE, 0);
            WaitUntil([&] { return OpenMenus(driver_.pid()).size() < menus.size(); }, 2s);
        }
    }
    // Moves the pointer onto a popup item and waits for its submenu; the submenu's rectangle.
    Rect HoverPopup(const Rect& item) {
        SetCursorPos(item.left + 50, item.top + 12);
        EXPECT_TRUE(WaitUntil([&] { return OpenMenus(driver_.pid()).size() == 2; }));
        auto menus = OpenMenus(driver_.pid());
        if (menus.size() < 2) return Rect(0, 0, 0, 0);
        for (HWND m : menus) EXPECT_TRUE(PaintNow(m)) << "a menu was not drawn";
        return WindowRect(menus[1]);
    }
    int ReadLanguageKey(const wchar_t* key) {
        return static_cast<int>(GetPrivateProfileIntW(L"Language", key, -99, folder_.languageFile().c_str()));
    }
    // Saves the part of the screen that holds the menus, into this build's tests folder.
    void SaveShot(const Snapshot& s, const std::vector<Rect>& menus, const wchar_t* name) {
        RECT all = menus[0];
        for (const Rect& r : menus) UnionRect(&all, &all, &r);
        InflateRect(&all, 12, 12);
        EXPECT_TRUE(s.SavePng(TestExeFolder() + L"\\" + name, all));
    }

    GdiplusSession gdiplus_;
    DriverInFolder run_;
    DriverFolder& folder_ = run_.folder;
    Process& driver_ = run_.process;
    HWND& window_ = run_.window;
    const COLORREF menu_ = GetSysColor(COLOR_MENU), text_ = GetSysColor(COLOR_MENUTEXT),
                   hilite_ = GetSysColor(COLOR_MENUHILIGHT);
};

// A language file of three languages and two pictures of known colours.
class MenuOnScreen : public RunningDriver {
protected:
    void PrepareFolder() override {
        ASSERT_TRUE(folder_.WriteLanguageFile(kLanguageFile + Section(0) + Section(1) + Section(2)));
        ASSERT_TRUE(WriteQuadrantPng(folder_ / L"bk\\bk1.png", 161, 48, kRed, kBlue, kGreen, kYellow));
        ASSERT_TRUE(WriteQuadrantPng(folder_ / L"bk\\bk2.png", 161, 48, kCyan, kPurple, kOrange, kGrey));
    }
};

// The same without the touch engine: no driver object.
class MenuWithoutEngine : public MenuOnScreen {
protected:
    bool WithEngine() const override { return false; }
};

// The shipped language file and pictures, as installed.
class ShippedMenu : public RunningDriver {
protected:
    void PrepareFolder() override {
        ASSERT_TRUE(CopyInto(DistFolder() + L"\\OrvexDriver_language.ini", folder_.path()));
        for (const wchar_t* name : {L"bk1.png", L"bk2.png", L"bk3.png"})
            ASSERT_TRUE(CopyInto(DistFolder() + L"\\bk\\" + name, folder_ / L"bk"));
    }
};

// Only a button release over our own icon opens the menu, at the cursor.
TEST_F(MenuOnScreen, OpensOnButtonReleaseOnly) {
    struct Case {
        const char* name;
        WPARAM icon;
        LPARAM mouse;
        bool opens;
        LRESULT result;
    };
    const Case cases[] = {
        {"left press", kTrayIconId, WM_LBUTTONDOWN, false, 0},
        {"right press", kTrayIconId, WM_RBUTTONDOWN, false, 0},
        {"move", kTrayIconId, WM_MOUSEMOVE, false, 0},
        {"double click", kTrayIconId, WM_LBUTTONDBLCLK, false, 0},
        {"middle release", kTrayIconId, WM_MBUTTONUP, false, 0},
        {"left release of another icon", kTrayIconId + 1, WM_LBUTTONUP, false, 1},
        {"left release", kTrayIconId, WM_LBUTTONUP, true, 0},
        {"right release", kTrayIconId, WM_RBUTTONUP, true, 0},
    };
    int x = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 37;
        if (c.opens) {
            TrayCallback(x, 250, c.icon, c.mouse);
            ASSERT_TRUE(WaitUntil([&] { return OpenMenus(driver_.pid()).size() == 1; }));
            const Rect r = WindowRect(OpenMenus(driver_.pid())[0]);
            EXPECT_EQ(r.left, x);
            EXPECT_EQ(r.top, 250);
            CloseMenus();
            EXPECT_TRUE(OpenMenus(driver_.pid()).empty());
        } else {
            SetCursorPos(x, 250);
            DWORD_PTR result = 99;
            ASSERT_TRUE(SendMessageTimeoutW(window_, WM_TRAYNOTIFY, c.icon, c.mouse, SMTO_ABORTIFHUNG, 5000, &result));
            EXPECT_EQ(static_cast<LRESULT>(result), c.result);
            // A release posted now opens the menu at its own place; anything the callback
            // above opened or posted comes first, so the first menu must be this one.
            TrayCallback(x + 100, 260, kTrayIconId, WM_LBUTTONUP);
            ASSERT_TRUE(WaitUntil([&] { return !OpenMenus(driver_.pid()).empty(); }));
            const std::vector<HWND> menus = OpenMenus(driver_.pid());
            EXPECT_EQ(menus.size(), 1u);
            const Rect r = WindowRect(menus[0]);
            EXPECT_EQ(r.left, x + 100) << "a menu opened at the ignored callback's place";
            EXPECT_EQ(r.top, 260);
            CloseMenus();
        }
    }
}

// A click elsewhere closes the menu and chooses nothing.
TEST_F(MenuOnScreen, ClickElsewhereClosesIt) {
    const std::string before = ReadBytes(folder_.languageFile());
    OpenAt(400, 300);
    ASSERT_EQ(OpenMenus(driver_.pid()).size(), 1u);
    ClickAt(1100, 900);
    EXPECT_TRUE(WaitUntil([&] { return OpenMenus(driver_.pid()).empty(); }));
    EXPECT_TRUE(driver_.Running());
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_EQ(ReadBytes(folder_.languageFile()), before);
}

// The look: banner, 24-pixel items, highlight, icons, the marker beside the current language
// only, and the small copy of the banner beside the picture submenu.
TEST_F(MenuOnScreen, DrawnAsDesigned) {
    const Rect menu = OpenAt(200, 150);
    ASSERT_GT(menu.width(), 0);
    Snapshot closed = Snapshot::Screen();
    const Rect banner = FindBanner(closed, menu, kRed, kBlue, kGreen, kYellow);
    // The banner: 48 rows over the whole width of an item, the picture stretched over it.
    EXPECT_EQ(banner.height(), 48);
    EXPECT_EQ(banner.left - menu.left, menu.right - banner.right);
    EXPECT_GE(banner.width(), 130);
    const LONG midX = banner.left + banner.width() / 2, midY = banner.top + 24;
    EXPECT_TRUE(closed.All(Rect(banner.left, banner.top, midX - 1, midY - 1), kRed));
    EXPECT_TRUE(closed.All(Rect(midX + 1, banner.top, banner.right, midY - 1), kBlue));
    EXPECT_TRUE(closed.All(Rect(banner.left, midY + 1, midX - 1, banner.bottom), kGreen));
    EXPECT_TRUE(closed.All(Rect(midX + 1, midY + 1, banner.right, banner.bottom), kYellow));

    // Items 0 to 2 under the banner: calibration, language, pictures.
    const Rect calibration = ItemRect(banner, banner.bottom, 0), language = ItemRect(banner, banner.bottom, 1),
               pictures = ItemRect(banner, banner.bottom, 2);
    const Rect languages = HoverPopup(language);
    ASSERT_GT(languages.width(), 0);
    Snapshot open = Snapshot::Screen();
    SaveShot(open, {menu, languages}, L"menu_open.png");

    // The item under the pointer: exactly its 24 rows in the highlight colour, its text in the
    // menu colour, no text colour anywhere in it.
    const LONG edge = language.left + 3;
    EXPECT_TRUE(open.All(Rect(edge, language.top, edge + 5, language.bottom), hilite_));
    EXPECT_FALSE(open.At(edge, language.top - 1) == hilite_);
    EXPECT_FALSE(open.At(edge, language.bottom) == hilite_);
    EXPECT_GT(open.Count(TextBox(language), menu_), 10);
    EXPECT_EQ(open.Count(language, text_), 0);
    // The items not under the pointer: menu colour, text in the text colour.
    for (const Rect& item : {calibration, pictures}) {
        EXPECT_TRUE(open.All(Rect(item.left, item.top, item.left + 10, item.bottom), menu_));
        EXPECT_GT(open.Count(TextBox(item), text_), 10);
        EXPECT_EQ(open.Count(item, hilite_), 0);
    }
    // Icons beside the calibration and language captions.
    EXPECT_LT(open.Count(IconBox(calibration), menu_), 15 * 15 - 20);
    EXPECT_LT(open.Count(IconBox(language), hilite_), 15 * 15 - 20);
    // The picture submenu's item: the banner in 14 x 14 at the icon place.
    const LONG px = pictures.left + 10, py = pictures.top + 7;
    EXPECT_TRUE(open.All(Rect(px, py, px + 6, py + 6), kRed));
    EXPECT_TRUE(open.All(Rect(px + 8, py, px + 14, py + 6), kBlue));
    EXPECT_TRUE(open.All(Rect(px, py + 8, px + 6, py + 14), kGreen));
    EXPECT_TRUE(open.All(Rect(px + 8, py + 8, px + 14, py + 14), kYellow));
    EXPECT_TRUE(open.All(Rect(px - 2, py, px, py + 14), menu_));
    EXPECT_TRUE(open.All(Rect(px + 14, py, px + 16, py + 14), menu_));

    // The language submenu: three items, the marker beside the current one (index 1) only.
    const LONG border = banner.top - menu.top;
    const Rect firstLanguage(languages.left + border, languages.top + border, languages.right - border,
                             languages.top + border + 24);
    EXPECT_EQ(languages.height(), 3 * 24 + 2 * border);
    for (int i = 0; i < 3; ++i) {
        const Rect item = ItemRect(firstLanguage, firstLanguage.top, i);
        EXPECT_GT(open.Count(TextBox(item), text_), 10) << i;
        if (i == 1)
            EXPECT_LT(open.Count(IconBox(item), menu_), 15 * 15 - 20) << i;
        else
            EXPECT_TRUE(open.All(IconBox(item), menu_)) << i;
    }
}

// A picture chosen from its submenu is stored and shows at the next opening; a language chosen
// is written into Quorin.ini and the language file, and carries the marker next time.
TEST_F(MenuOnScreen, ChoicesFromTheMenu) {
    Rect menu = OpenAt(200, 150);
    Snapshot s = Snapshot::Screen();
    Rect banner = FindBanner(s, menu, kRed, kBlue, kGreen, kYellow);
    ASSERT_EQ(banner.height(), 48);
    const Rect pictures = HoverPopup(ItemRect(banner, banner.bottom, 2));
    ASSERT_GT(pictures.width(), 0);
    const LONG border = banner.top - menu.top;
    const Rect first(pictures.left + border, pictures.top + border, pictures.right - border,
                     pictures.top + border + 24);
    const Rect second = ItemRect(first, first.top, 1);
    Snapshot sub = Snapshot::Screen();
    SaveShot(sub, {menu, pictures}, L"menu_pictures.png");
    // Each picture fills its item from (left + 1, top + 1), 23 rows high.
    EXPECT_EQ(pictures.height(), 2 * 24 + 2 * border);
    EXPECT_EQ(sub.At(first.left + 3, first.top + 3), kRed);
    EXPECT_EQ(sub.At(first.right - 3, first.top + 3), kBlue);
    EXPECT_EQ(sub.At(first.left + 1, first.bottom - 1), kGreen);
    EXPECT_EQ(sub.At(first.right - 1, first.bottom - 1), kYellow);
    EXPECT_EQ(sub.At(second.left + 1, second.top + 1), kCyan);
    EXPECT_EQ(sub.At(second.right - 1, second.bottom - 1), kGrey);
    EXPECT_NE(sub.At(first.left, first.top + 10), kRed);
    EXPECT_NE(sub.At(first.left + 10, first.top), kRed);

    ClickAt(second.left + 40, second.top + 12);
    ASSERT_TRUE(WaitUntil([&] { return OpenMenus(driver_.pid()).empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return ReadLanguageKey(L"InterfaceSelect") == 1; }));
    // The next opening shows the second picture as its banner.
    menu = OpenAt(200, 150);
    s = Snapshot::Screen();
    banner = FindBanner(s, menu, kCyan, kPurple, kOrange, kGrey);
    EXPECT_EQ(banner.height(), 48);
    EXPECT_EQ(FindBanner(s, menu, kRed, kBlue, kGreen, kYellow).right, LONG_MIN);
    const Rect languages = HoverPopup(ItemRect(banner, banner.bottom, 1));
    ASSERT_GT(languages.width(), 0);
    const Rect german = Rect(languages.left + border, languages.top + border + 48, languages.right - border,
                             languages.top + border + 72);
    ClickAt(german.left + 40, german.top + 12);
    ASSERT_TRUE(WaitUntil([&] { return OpenMenus(driver_.pid()).empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return ReadLanguageKey(L"LanguageSelect") == 2; }));
    EXPECT_EQ(GetPrivateProfileIntW(L"Quorin_Config", L"Language", -99, (folder_ / L"Quorin.ini").c_str()), 2u);

    menu = OpenAt(200, 150);
    s = Snapshot::Screen();
    banner = FindBanner(s, menu, kCyan, kPurple, kOrange, kGrey);
    const Rect again = HoverPopup(ItemRect(banner, banner.bottom, 1));
    ASSERT_GT(again.width(), 0);
    s = Snapshot::Screen();
    for (int i = 0; i < 3; ++i) {
        const Rect item(again.left + border, again.top + border + 24 * i, again.right - border,
                        again.top + border + 24 * (i + 1));
        EXPECT_EQ(s.All(IconBox(item), menu_), i != 2) << i;
    }
}

// Exit from the menu: the notices reach their peers and the driver ends.
TEST_F(MenuOnScreen, ExitFromTheMenu) {
    ASSERT_TRUE(CopyInto(StandinFolder() + L"\\OrvexPeer.exe", folder_.path()));
    Process peer;
    ASSERT_TRUE(peer.Start(folder_ / L"OrvexPeer.exe", L"", L"listen"));
    ASSERT_NE(WaitForWindow(peer.pid(), nullptr), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return FindWindowW(nullptr, L"OrvexDriver_IR") != nullptr; }));

    const Rect menu = OpenAt(200, 150);
    ASSERT_GT(menu.width(), 0);
    Snapshot s = Snapshot::Screen();
    const Rect banner = FindBanner(s, menu, kRed, kBlue, kGreen, kYellow);
    const LONG border = banner.top - menu.top;
    ClickAt(menu.left + 60, menu.bottom - border - 12);  // the last item
    EXPECT_NE(driver_.WaitExit(10s), static_cast<DWORD>(-1));
    const StandinLog peerLog(folder_ / L"OrvexPeer.log");
    EXPECT_TRUE(WaitUntil([&] {
        return peerLog.Has("msg 2045 106 0") && peerLog.Has("Zuna-Lumaspan Whiteboard Command 1005 0");
    })) << peerLog.Text();
    PostMessageW(FindWindowW(nullptr, L"OrvexDriver_IR"), WM_CLOSE, 0, 0);
    peer.WaitExit(5s);
}

}  // namespace

namespace {

// The installed files: the default language (the fourth of five) carries the marker and the
// first picture is the banner; English chosen from the menu carries it at the next opening.
// The photographs are kept as menu_shipped_default.png and menu_shipped.png (the README's).
TEST_F(ShippedMenu, DefaultLanguageAndPicture) {
    Rect menu = OpenAt(200, 150);
    ASSERT_GT(menu.width(), 0);
    const Rect languageItem(menu.left + 10, menu.top + 48 + 24, menu.right - 10, menu.top + 48 + 48);
    Rect languages = HoverPopup(languageItem);
    ASSERT_GT(languages.width(), 0);
    Snapshot s = Snapshot::Screen();
    SaveShot(s, {menu, languages}, L"menu_shipped_default.png");
    const LONG border = (languages.height() - 5 * 24) / 2;
    ASSERT_GE(border, 0);
    ASSERT_LE(border, 6) << "five languages, 24 rows each";
    // The banner: the picture, not the menu colour, over its 48 rows; the first item below it.
    const Rect banner(menu.left + border, menu.top + border, menu.right - border, menu.top + border + 48);
    EXPECT_LT(s.Count(banner, menu_), banner.width() * banner.height() / 10);
    EXPECT_EQ(s.At(banner.left + 3, banner.bottom + 3), menu_);
    EXPECT_EQ(s.At(banner.left + 3, banner.bottom + 24 + 3), hilite_);
    for (int i = 0; i < 5; ++i) {
        const Rect item(languages.left + border, languages.top + border + 24 * i, languages.right - border,
                        languages.top + border + 24 * (i + 1));
        EXPECT_GT(s.Count(TextBox(item), text_), 10) << i;
        EXPECT_EQ(s.All(IconBox(item), menu_), i != 3) << i;
    }

    ClickAt(languages.left + 60, languages.top + border + 12);
    ASSERT_TRUE(WaitUntil([&] { return OpenMenus(driver_.pid()).empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return ReadLanguageKey(L"LanguageSelect") == 0; }));
    EXPECT_EQ(GetPrivateProfileIntW(L"Quorin_Config", L"Language", -99, (folder_ / L"Quorin.ini").c_str()), 0u);
    menu = OpenAt(200, 150);
    languages = HoverPopup(languageItem);
    ASSERT_GT(languages.width(), 0);
    s = Snapshot::Screen();
    SaveShot(s, {menu, languages}, L"menu_shipped.png");
    for (int i = 0; i < 5; ++i) {
        const Rect item(languages.left + border, languages.top + border + 24 * i, languages.right - border,
                        languages.top + border + 24 * (i + 1));
        EXPECT_EQ(s.All(IconBox(item), menu_), i != 0) << i;
    }
}

}  // namespace

namespace {

bool WaitForLine(const std::wstring& log, const std::string& line) {
    return WaitUntil([&] {
        const std::vector<std::string> lines = StandinLog(log).Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
}

// The commands as the menu sends them reach the maintenance tool through the driver object,
// with the language letter of the current language (index 1: b): every calibration tool and
// every other item that starts the tool (tool_commands.h).
TEST_F(MenuOnScreen, CommandsReachTheTool) {
    const std::wstring log = folder_ / L"PanelTool.log";
    std::vector<tooltest::ToolCommand> commands(std::begin(tooltest::kCalibrationTools),
                                                std::end(tooltest::kCalibrationTools));
    commands.insert(commands.end(), std::begin(tooltest::kMenuTools), std::end(tooltest::kMenuTools));
    for (const tooltest::ToolCommand& c : commands) {
        DeleteFileW(log.c_str());
        PostMessageW(window_, WM_COMMAND, c.id, 0);
        EXPECT_TRUE(WaitForLine(log, "cmdline " + tooltest::ToolCommandLine(c.toolSwitch, 'b')))
            << c.id << ": " << ReadBytes(log);
    }
}

// Without the engine: the calibration items start nothing, the touch-pen command does nothing,
// and About shows the about box with the language's texts.
TEST_F(MenuWithoutEngine, AboutBoxAndNoTool) {
    const std::wstring log = folder_ / L"PanelTool.log";
    for (UINT id : {20301u, 20302u, 20701u, UINT(ID_TRAY_TOUCHPEN)}) PostMessageW(window_, WM_COMMAND, id, 0);
    PostMessageW(window_, WM_COMMAND, ID_TRAY_ABOUT, 0);
    HWND about = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND w : WindowsOf(driver_.pid(), L"#32770"))
            if (w != window_ && IsWindowVisible(w)) about = w;
        return about != nullptr;
    }));
    EXPECT_EQ(WindowText(about), L"About");
    PressOk(about);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about) || !IsWindowVisible(about); }));
    EXPECT_TRUE(driver_.Running());
    EXPECT_EQ(GetFileAttributesW(log.c_str()), INVALID_FILE_ATTRIBUTES) << ReadBytes(log);
}

}  // namespace
