// Shared by the in-process menu tests: models of what the menu shows, a driver object that
// records what the menu asks of it, and the built menu read back as text.
#pragma once
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "tray_menu.h"

namespace menutest {

// A driver object of a chosen kind that records the calls the menu makes.
class RecordingDriver : public COrvexDriver {
public:
    RecordingDriver(int kind, IDriverHost& host) : COrvexDriver(host), kind_(kind) {}
    int GetDriverKind() override { return kind_; }
    int Start() override { return 1; }
    void RunCommand(int id) override { calls.push_back(L"RunCommand " + std::to_wstring(id)); }
    void OnLanguageChanged() override {
        calls.push_back(L"OnLanguageChanged");
        if (onLanguageChanged) onLanguageChanged();
    }
    void ShowVersion() override { calls.push_back(L"ShowVersion"); }
    void RunTouchPen() override { calls.push_back(L"RunTouchPen"); }

    std::vector<std::wstring> calls;
    void (*onLanguageChanged)() = nullptr;

private:
    int kind_;
};

// An empty picture: the menu only counts the background pictures.
inline const CImage* EmptyPicture() {
    static const CImage empty;
    return &empty;
}

// The menu's own captions: the three popups, About, Exit and the touch-pen item.
struct MenuTexts {
    const wchar_t* adjust;
    const wchar_t* language;
    const wchar_t* pictures;
    const wchar_t* about;
    const wchar_t* exit;
    const wchar_t* touchPen;
};

inline void SetMenuTexts(TrayMenuModel& m, const MenuTexts& t) {
    const std::pair<CString TrayMenuModel::*, const wchar_t*> texts[] = {
        {&TrayMenuModel::adjust, t.adjust}, {&TrayMenuModel::language, t.language},
        {&TrayMenuModel::interfacePicture, t.pictures}, {&TrayMenuModel::about, t.about},
        {&TrayMenuModel::exit, t.exit}, {&TrayMenuModel::touchPen, t.touchPen}};
    for (const auto& [member, text] : texts) m.*member = text;
}

// The menu of a language section with short English texts, without a driver object of kind
// 4446 and without pictures.
inline TrayMenuModel EnglishModel() {
    TrayMenuModel m;
    SetMenuTexts(m, {L"Calibrate", L"Language", L"Pictures", L"About", L"Exit", L"Touch pen"});
    m.driverType = L"Driver type";
    m.adjustTools = {L"Four point", L"Sixteen point", L"Keys"};
    m.languageNames = {L"Chinese", L"English", L"German"};
    m.pointModes = {L"Single", L"Double", L"Switch"};
    m.settings = {L"Level", L"Update", L"Settings"};
    m.languageSelect = 1;
    m.pointModeSelect = 0;
    return m;
}

// The model with n empty pictures.
inline TrayMenuModel WithPictures(TrayMenuModel m, int n) {
    m.backgrounds.assign(static_cast<size_t>(n), EmptyPicture());
    return m;
}

inline std::wstring Flags(const MENUITEMINFOW& mi) {
    std::wstring f;
    if (mi.fType & MFT_OWNERDRAW) f += L" od";
    if (mi.fType & MFT_SEPARATOR) f += L" separator";
    if (mi.fState & MFS_GRAYED) f += L" grayed";
    if (mi.fState & MFS_CHECKED) f += L" checked";
    if (mi.fState & MFS_DEFAULT) f += L" default";
    return f;
}

// One line per item, submenu items indented: "<id> '<text>'<flags>", "popup '<text>'<flags>"
// or "sep" for a plain separator (whatever its state).
inline void DumpMenu(HMENU menu, const std::wstring& indent, std::wstring& out) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[300] = {};
        MENUITEMINFOW mi = {};
        mi.cbSize = sizeof(mi);
        mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        mi.dwTypeData = text;
        mi.cch = 300;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mi)) {
            out += indent + L"?\n";
            continue;
        }
        if (mi.fType == MFT_SEPARATOR && !mi.hSubMenu) {  // Wine reports separators grayed
            out += indent + L"sep\n";
        } else if (mi.hSubMenu) {
            out += indent + L"popup '" + text + L"'" + Flags(mi) + L"\n";
            DumpMenu(mi.hSubMenu, indent + L"  ", out);
        } else {
            out += indent + std::to_wstring(mi.wID) + L" '" + text + L"'" + Flags(mi) + L"\n";
        }
    }
}

inline std::wstring DumpMenu(HMENU menu) {
    std::wstring out;
    DumpMenu(menu, L"", out);
    return out;
}

}  // namespace menutest
