// The tray menu as built from models of what it shows, read back item by item with the menu API.
#include <gtest/gtest.h>

#include "menu_fixture.h"
#include "tray_menu.h"

using namespace menutest;

namespace {

std::wstring Build(const TrayMenuModel& model) {
    CMenu menu;
    EXPECT_TRUE(BuildTrayMenu(menu, model));
    return DumpMenu(menu);
}

struct Situation {
    const char* name;
    bool kindIO;  // a driver object of kind 4446 is bound
    void (*prepare)(TrayMenuModel&);
    std::wstring expected;
};

// Parts of the menu most situations share, each spelled once; every row below is still the
// whole menu, item by item.
const std::wstring kBanner = L"20160 '' od grayed\n";
const std::wstring kEnglishTools =
    L"popup 'Calibrate' od\n"
    L"  20301 'Four point' od\n"
    L"  20302 'Sixteen point' od\n"
    L"  20303 'Keys' od\n";
const std::wstring kEnglishLanguages =  // and the pictures' popup after them
    L"popup 'Language' od\n"
    L"  20165 'Chinese' od\n"
    L"  20166 'English' od\n"
    L"  20167 'German' od\n"
    L"popup 'Pictures' od\n";
const std::wstring kSettings = L"popup 'Settings' od\n  20701 'Level' od\n  20702 'Update' od\n";
const std::wstring kEnglishEnd = L"sep\n20161 'About' od\nsep\n" + std::to_wstring(ID_TRAY_EXIT) + L" 'Exit' od\n";
const std::wstring kPenAndEnd = L"sep\n20163 'Touch pen' od\n" + kEnglishEnd;

const Situation kSituations[] = {
    // 1. No driver object: no setting submenu, no touch-pen item, a single separator block.
    {"no driver object", false, [](TrayMenuModel& m) { m = WithPictures(m, 2); },
     kBanner + kEnglishTools + kEnglishLanguages + L"  20401 '' od\n  20402 '' od\n" + kEnglishEnd},
    // 2. A driver object of kind 4446: the setting submenu with its first two entries, and the touch pen.
    {"driver of kind 4446", true, [](TrayMenuModel& m) { m = WithPictures(m, 1); },
     kBanner + kEnglishTools + kEnglishLanguages + L"  20401 '' od\nsep\n" + kSettings + kPenAndEnd},
    // 3. No driver object of kind 4446 (one of another kind counts as none) and no pictures.
    {"no driver of kind 4446, no pictures", false, [](TrayMenuModel&) {},
     kBanner + kEnglishTools + kEnglishLanguages + kEnglishEnd},
    // 4. What the loader leaves without a language file (built-in texts, two fixed calibration
    //    entries, one language, empty point-mode and setting lists), with a driver object:
    //    the setting submenu is missing and its two separators meet.
    {"no language file, driver of kind 4446", true,
     [](TrayMenuModel& m) {
         SetMenuTexts(m, {L"校准", L"语言", L"界面图片", L"关于", L"退出", L"红外触摸笔"});
         m.adjustTools = {L"软按键定位", L"标准定位"};
         m.languageNames = {L"中文"};
         m.pointModes = {};
         m.settings = {};
         m.languageSelect = 0;
     },
     L"20160 '' od grayed\n"
     L"popup '校准' od\n"
     L"  20301 '软按键定位' od\n"
     L"  20302 '标准定位' od\n"
     L"popup '语言' od\n"
     L"  20165 '中文' od\n"
     L"popup '界面图片' od\n"
     L"sep\n"
     L"sep\n"
     L"20163 '红外触摸笔' od\n"
     L"sep\n"
     L"20161 '关于' od\n"
     L"sep\n" +
         std::to_wstring(ID_TRAY_EXIT) + L" '退出' od\n"},
    // 5. A language whose adjust_0_4 text is empty: the sixteen-point tool moves up to 20301.
    {"empty adjust_0_4", true, [](TrayMenuModel& m) { m.adjustTools = {L"Sixteen point", L"Keys"}; },
     kBanner + L"popup 'Calibrate' od\n  20301 'Sixteen point' od\n  20302 'Keys' od\n" + kEnglishLanguages +
         L"sep\n" + kSettings + kPenAndEnd},
    // 6. Empty lists still give their submenus; a setting list of two entries gives no submenu;
    //    empty setting texts stay items.
    {"empty lists, short setting list", true,
     [](TrayMenuModel& m) {
         m.adjustTools = {};
         m.languageNames = {};
         m.settings = {L"Level", L"Update"};
     },
     kBanner + L"popup 'Calibrate' od\npopup 'Language' od\npopup 'Pictures' od\nsep\n" + kPenAndEnd},
    {"empty setting texts", true,
     [](TrayMenuModel& m) {
         m.adjustTools = {L"A"};
         m.languageNames = {L"L"};
         m.settings = {L"", L"", L"", L"Extra"};
     },
     kBanner + L"popup 'Calibrate' od\n  20301 'A' od\npopup 'Language' od\n  20165 'L' od\npopup 'Pictures' od\nsep\n" +
         L"popup '' od\n  20701 '' od\n  20702 '' od\n" + kPenAndEnd},
};

TEST(MenuBuild, ItemsIdentifiersTextsAndFlagsPerSituation) {
    for (const Situation& s : kSituations) {
        SCOPED_TRACE(s.name);
        TrayMenuModel model = EnglishModel();
        model.kindIO = s.kindIO;
        s.prepare(model);
        EXPECT_EQ(Build(model), s.expected);
    }
}

// The banner is the only grayed item, and no item is checked: the drawing marks the choice.
TEST(MenuBuild, SelectionsAreNotMarkedByTheMenuItself) {
    TrayMenuModel model = WithPictures(EnglishModel(), 3);
    model.kindIO = true;
    model.languageSelect = 2;
    model.pointModeSelect = 1;
    const std::wstring dump = Build(model);
    EXPECT_EQ(dump.find(L"checked"), std::wstring::npos) << dump;
    EXPECT_EQ(dump.find(L"grayed"), dump.find(L'\n') - 6) << "only the first line, the banner:\n" << dump;
    EXPECT_EQ(dump.find(L"grayed", dump.find(L'\n')), std::wstring::npos) << dump;
}

// Lists longer than a command range are cut at 100 entries, so no identifier leaves its range.
TEST(MenuBuild, ListsAreCutAtTheirRange) {
    struct Case {
        const char* name;
        int entries;
        int shown;
    };
    for (const Case c : {Case{"100 entries", 100, 100}, Case{"101 entries", 101, 100}, Case{"250 entries", 250, 100},
                         Case{"99 entries", 99, 99}}) {
        SCOPED_TRACE(c.name);
        TrayMenuModel model = WithPictures(EnglishModel(), c.entries);
        std::vector<CString> names;
        for (int i = 0; i < c.entries; ++i) names.push_back(CString::FormatOf(L"L%d", i));
        model.languageNames = names;
        model.adjustTools = names;

        CMenu menu;
        ASSERT_TRUE(BuildTrayMenu(menu, model));
        struct Sub {
            int position;
            UINT first;
        };
        for (const Sub sub : {Sub{1, ID_TRAY_CALIBRATION_FIRST}, Sub{2, ID_TRAY_LANGUAGE_FIRST},
                              Sub{3, ID_TRAY_BACKGROUND_FIRST}}) {
            HMENU submenu = GetSubMenu(menu, sub.position);
            ASSERT_NE(submenu, nullptr);
            ASSERT_EQ(GetMenuItemCount(submenu), c.shown);
            for (int i = 0; i < c.shown; ++i) {
                UINT id = GetMenuItemID(submenu, i);
                EXPECT_EQ(id, sub.first + i);
                EXPECT_LT(id, sub.first + ID_TRAY_RANGE_SIZE);
            }
        }
    }
}

// The popup items are owner-drawn and keep their text, read back by command through the
// submenu's handle the way the drawing reads it.
TEST(MenuBuild, PopupTextsReadBackByTheirSubmenuHandle) {
    TrayMenuModel model = EnglishModel();
    model.kindIO = true;
    CMenu menu;
    ASSERT_TRUE(BuildTrayMenu(menu, model));
    struct Popup {
        int position;
        const wchar_t* text;
    };
    for (const Popup p : {Popup{1, L"Calibrate"}, Popup{2, L"Language"}, Popup{3, L"Pictures"}, Popup{5, L"Settings"}}) {
        HMENU submenu = GetSubMenu(menu, p.position);
        ASSERT_NE(submenu, nullptr) << p.position;
        wchar_t text[64] = {};
        GetMenuStringW(menu, static_cast<UINT>(reinterpret_cast<UINT_PTR>(submenu)), text, 64, MF_BYCOMMAND);
        EXPECT_STREQ(text, p.text);
    }
}

}  // namespace
