// Shared by the in-process menu tests: theApp's state set directly, a driver object that
// records what the menu asks of it, and the built menu read back as text.
#pragma once
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "engine.h"

namespace menutest {

// A driver object of a chosen kind that records the calls the menu makes.
class RecordingDriver : public COrvexDriver {
public:
    explicit RecordingDriver(int kind) : COrvexDriver(theApp), kind_(kind) {}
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

inline void SetList(CStringList& list, const std::vector<std::wstring>& entries) {
    list.RemoveAll();
    for (const auto& e : entries) list.AddTail(e.c_str());
}

// n empty pictures (the menu only counts them).
inline void SetPictures(int n) {
    theApp.FreeBkImages();
    for (int i = 0; i < n; ++i) theApp.m_lstBkImage.AddTail(new CImage);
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

inline void SetMenuTexts(const MenuTexts& t) {
    using App = COrvexDriverApp;
    const std::pair<CString App::*, const wchar_t*> texts[] = {
        {&App::m_strAdjust, t.adjust}, {&App::m_strLanguage, t.language}, {&App::m_strInterfacePicture, t.pictures},
        {&App::m_strAbout, t.about},   {&App::m_strExit, t.exit},         {&App::m_strTouchPen, t.touchPen}};
    for (const auto& [member, text] : texts) theApp.*member = text;
}

// The texts and lists of a language section with short English texts.
inline void SetEnglishTexts() {
    SetMenuTexts({L"Calibrate", L"Language", L"Pictures", L"About", L"Exit", L"Touch pen"});
    theApp.m_strDriverType = L"Driver type";
    SetList(theApp.m_lstAdjustTool, {L"Four point", L"Sixteen point", L"Keys"});
    SetList(theApp.m_lstLanguageName, {L"Chinese", L"English", L"German"});
    SetList(theApp.m_lstPointMode, {L"Single", L"Double", L"Switch"});
    SetList(theApp.m_lstSetting, {L"Level", L"Update", L"Settings"});
    theApp.m_nLanguageSelect = 1;
    theApp.m_nPointModeSelect = 0;
    theApp.m_nInterfaceSelect = 0;
}

// Puts theApp and the driver object back to an empty start.
inline void ResetState() {
    delete g_pDriver;
    g_pDriver = nullptr;
    SetPictures(0);
    SetEnglishTexts();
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
