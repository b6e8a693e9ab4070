// The tray menu: built anew at every click from theApp's texts and lists, tracked at the
// cursor, and its commands. Every handler runs on the notify window's thread.
#include "tray_menu.h"

#include <algorithm>

#include "app.h"
#include "dialogs.h"
#include "engine.h"
#include "protocol.h"

namespace {

// Entries a list may show: one identifier range each.
int Shown(int count) { return std::min(count, ID_TRAY_RANGE_SIZE); }

// Makes an item owner-drawn by command. The item keeps its text: the drawing reads it back
// to choose the item's icon.
void MakeOwnerDrawn(CMenu& menu, UINT_PTR id, UINT extra = 0) {
    menu.ModifyMenu(static_cast<UINT>(id), MF_BYCOMMAND | MF_OWNERDRAW | extra, id, nullptr);
}

// Appends one string item per list entry, identifiers first, first + 1, ... (at most a range).
void AppendList(CMenu& submenu, const std::vector<CString>& list, UINT first) {
    for (int i = 0; i < Shown(static_cast<int>(list.size())); ++i) {
        submenu.AppendMenu(MF_STRING, first + i, list[static_cast<size_t>(i)]);
        MakeOwnerDrawn(submenu, first + i);
    }
}

std::vector<CString> ToVector(const CStringList& list) {
    std::vector<CString> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
    return out;
}

// Appends sub as a popup of menu with the given text; menu owns it from then on.
void AppendPopup(CMenu& menu, CMenu& sub, LPCWSTR text) {
    HMENU handle = sub.GetSafeHmenu();
    if (menu.AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(handle), text))
        sub.Detach();
}

void WriteIniInt(LPCWSTR section, LPCWSTR key, int value, LPCWSTR file) {
    // A failed write is not reported; the selection in memory stays changed.
    WritePrivateProfileStringW(section, key, CString::FormatOf(L"%d", value), file);
}

// The production tool's settings file in the program folder, the folder that also holds the
// language file.
CString QuorinIniPath() {
    const CString& languageFile = theApp.m_strLanguageFile;
    const int slash = languageFile.ReverseFind(L'\\');
    return (slash >= 0 ? languageFile.Left(slash) : CString()) + L"\\Quorin.ini";
}

}  // namespace

bool IsDriverKindIO() { return g_pDriver != nullptr && g_pDriver->GetDriverKind() == kDriverKindIO; }

TrayMenuModel TrayMenuModelOf(const COrvexDriverApp& app, const CImage* banner) {
    TrayMenuModel m;
    m.kindIO = IsDriverKindIO();
    m.adjust = app.m_strAdjust;
    m.language = app.m_strLanguage;
    m.interfacePicture = app.m_strInterfacePicture;
    m.about = app.m_strAbout;
    m.exit = app.m_strExit;
    m.touchPen = app.m_strTouchPen;
    m.driverType = app.m_strDriverType;
    m.adjustTools = ToVector(app.m_lstAdjustTool);
    m.languageNames = ToVector(app.m_lstLanguageName);
    m.pointModes = ToVector(app.m_lstPointMode);
    m.settings = ToVector(app.m_lstSetting);
    m.languageSelect = app.m_nLanguageSelect;
    m.pointModeSelect = app.m_nPointModeSelect;
    for (int i = 0; i < app.m_lstBkImage.GetCount(); ++i) m.backgrounds.push_back(app.GetBkImage(i));
    m.banner = banner;
    return m;
}

BOOL BuildTrayMenu(CMenu& menu) { return BuildTrayMenu(menu, TrayMenuModelOf(theApp, nullptr)); }

BOOL BuildTrayMenu(CMenu& menu, const TrayMenuModel& model) {
    if (!menu.CreatePopupMenu()) return FALSE;

    // The banner: an owner-drawn, grayed item, never chosen.
    menu.AppendMenu(MF_SEPARATOR, ID_TRAY_BANNER, nullptr);
    MakeOwnerDrawn(menu, ID_TRAY_BANNER, MF_GRAYED);

    CMenu calibration, language, background;
    calibration.CreatePopupMenu();
    AppendList(calibration, model.adjustTools, ID_TRAY_CALIBRATION_FIRST);
    HMENU calibrationHandle = calibration.GetSafeHmenu();
    AppendPopup(menu, calibration, model.adjust);

    language.CreatePopupMenu();
    AppendList(language, model.languageNames, ID_TRAY_LANGUAGE_FIRST);
    HMENU languageHandle = language.GetSafeHmenu();
    AppendPopup(menu, language, model.language);

    background.CreatePopupMenu();
    const int images = Shown(static_cast<int>(model.backgrounds.size()));
    for (int i = 0; i < images; ++i) {  // drawn as the picture, so no text
        background.AppendMenu(MF_STRING, ID_TRAY_BACKGROUND_FIRST + i, L"");
        MakeOwnerDrawn(background, ID_TRAY_BACKGROUND_FIRST + i);
    }
    HMENU backgroundHandle = background.GetSafeHmenu();
    AppendPopup(menu, background, model.interfacePicture);

    HMENU settingHandle = nullptr;
    if (model.kindIO) {
        menu.AppendMenu(MF_SEPARATOR);
        if (model.settings.size() >= 3) {
            CMenu setting;
            setting.CreatePopupMenu();
            setting.AppendMenu(MF_STRING, ID_TRAY_SETTING_FIRST, model.settings[0]);
            MakeOwnerDrawn(setting, ID_TRAY_SETTING_FIRST);
            setting.AppendMenu(MF_STRING, ID_TRAY_SETTING_FIRST + 1, model.settings[1]);
            MakeOwnerDrawn(setting, ID_TRAY_SETTING_FIRST + 1);
            settingHandle = setting.GetSafeHmenu();
            AppendPopup(menu, setting, model.settings[2]);
        }
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, ID_TRAY_TOUCHPEN, model.touchPen);
    }
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_TRAY_ABOUT, model.about);
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_TRAY_EXIT, model.exit);

    if (model.kindIO) MakeOwnerDrawn(menu, ID_TRAY_TOUCHPEN);
    MakeOwnerDrawn(menu, ID_TRAY_ABOUT);
    MakeOwnerDrawn(menu, ID_TRAY_EXIT);
    // Popup items are addressed by their submenu's handle.
    for (HMENU sub : {calibrationHandle, languageHandle, backgroundHandle, settingHandle})
        if (sub) MakeOwnerDrawn(menu, reinterpret_cast<UINT_PTR>(sub), MF_POPUP);
    return TRUE;
}

LRESULT CNotifyDlg::OnTrayNotify(WPARAM wParam, LPARAM lParam) {
    if (wParam != kTrayIconId) return 1;
    if (lParam != WM_LBUTTONUP && lParam != WM_RBUTTONUP) return 0;
    POINT pt = {};
    GetCursorPos(&pt);
    // What the menu shows is taken now; the build and the drawing of its items work on that.
    m_pMenuModel = std::make_unique<TrayMenuModel>(TrayMenuModelOf(theApp, m_pMenuImage));
    CMenu menu;  // destroyed with its submenus when it goes out of scope
    if (BuildTrayMenu(menu, *m_pMenuModel)) {
        // Foreground first, and a null message after, so a click elsewhere closes the menu.
        SetForegroundWindow();
        menu.TrackPopupMenu(0, pt.x, pt.y, this);
        PostMessage(WM_NULL);
    }
    m_pMenuModel.reset();
    return 0;
}

void CNotifyDlg::OnMenuCommand(UINT id) {
    switch (id) {
    case ID_TRAY_ABOUT:
        if (IsDriverKindIO()) {
            g_pDriver->ShowVersion();
        } else {
            CAboutDlg about(theApp.AboutTexts());
            about.DoModal();
        }
        break;
    case ID_TRAY_EXIT:
        ExitDriver();
        break;
    case ID_TRAY_TOUCHPEN:
        if (IsDriverKindIO()) g_pDriver->RunTouchPen();
        break;
    default:
        break;
    }
}

void CNotifyDlg::ExitDriver() {
    if (g_pDriver) g_pDriver->RequestStop();  // its soft-key threads end at their next poll
    PostExitNotices();
    CDialog::OnCancel();
}

void CNotifyDlg::OnLanguage(UINT id) {
    const int index = static_cast<int>(id - ID_TRAY_LANGUAGE_FIRST);
    if (index == theApp.m_nLanguageSelect) return;
    // The production tool reads its language from its own settings file.
    WriteIniInt(L"Quorin_Config", L"Language", index, QuorinIniPath());
    theApp.LoadLanguage(index);
    RefreshTrayTip();
}

void CNotifyDlg::OnCalibrationTool(UINT id) {
    if (g_pDriver) g_pDriver->RunCommand(static_cast<int>(id));
}

void CNotifyDlg::OnBackground(UINT id) {
    const int index = static_cast<int>(id - ID_TRAY_BACKGROUND_FIRST);
    CImage* image = theApp.GetBkImage(index);
    if (index == theApp.m_nInterfaceSelect || !image) return;
    theApp.m_nInterfaceSelect = index;
    m_pMenuImage = image;
    WriteIniInt(L"Language", L"InterfaceSelect", index, theApp.m_strLanguageFile);
}

void CNotifyDlg::OnDriverType(UINT id) { SelectDriverType(theApp, static_cast<int>(id), true); }

void CNotifyDlg::OnPointMode(UINT id) {
    const int index = static_cast<int>(id - ID_TRAY_POINTMODE_FIRST);
    if (index == theApp.m_nPointModeSelect) return;
    theApp.m_nPointModeSelect = index;  // kept in memory only
    RefreshTrayTip();
}

void CNotifyDlg::OnSettingTool(UINT id) {
    const int index = static_cast<int>(id - ID_TRAY_SETTING_FIRST);
    RefreshTrayTip();
    // The setting items run the levelling and update tools: calibration commands 5 and 6.
    if (IsDriverKindIO()) g_pDriver->RunCommand(ID_TRAY_CALIBRATION_FIRST + 4 + index);
}
