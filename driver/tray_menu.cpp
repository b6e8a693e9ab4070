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
void AppendList(CMenu& submenu, const CStringList& list, UINT first) {
    POSITION pos = list.GetHeadPosition();
    for (int i = 0; pos && i < ID_TRAY_RANGE_SIZE; ++i) {
        const CString& text = list.GetNext(pos);
        submenu.AppendMenu(MF_STRING, first + i, text);
        MakeOwnerDrawn(submenu, first + i);
    }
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

BOOL BuildTrayMenu(CMenu& menu) {
    const COrvexDriverApp& app = theApp;
    const bool kindIO = IsDriverKindIO();
    if (!menu.CreatePopupMenu()) return FALSE;

    // The banner: an owner-drawn, grayed item, never chosen.
    menu.AppendMenu(MF_SEPARATOR, ID_TRAY_BANNER, nullptr);
    MakeOwnerDrawn(menu, ID_TRAY_BANNER, MF_GRAYED);

    CMenu calibration, language, background;
    calibration.CreatePopupMenu();
    AppendList(calibration, app.m_lstAdjustTool, ID_TRAY_CALIBRATION_FIRST);
    HMENU calibrationHandle = calibration.GetSafeHmenu();
    AppendPopup(menu, calibration, app.m_strAdjust);

    language.CreatePopupMenu();
    AppendList(language, app.m_lstLanguageName, ID_TRAY_LANGUAGE_FIRST);
    HMENU languageHandle = language.GetSafeHmenu();
    AppendPopup(menu, language, app.m_strLanguage);

    background.CreatePopupMenu();
    const int images = Shown(app.m_lstBkImage.GetCount());
    for (int i = 0; i < images; ++i) {  // drawn as the picture, so no text
        background.AppendMenu(MF_STRING, ID_TRAY_BACKGROUND_FIRST + i, L"");
        MakeOwnerDrawn(background, ID_TRAY_BACKGROUND_FIRST + i);
    }
    HMENU backgroundHandle = background.GetSafeHmenu();
    AppendPopup(menu, background, app.m_strInterfacePicture);

    HMENU settingHandle = nullptr;
    if (kindIO) {
        menu.AppendMenu(MF_SEPARATOR);
        if (app.m_lstSetting.GetCount() >= 3) {
            CMenu setting;
            setting.CreatePopupMenu();
            POSITION pos = app.m_lstSetting.GetHeadPosition();
            const CString& first = app.m_lstSetting.GetNext(pos);
            const CString& second = app.m_lstSetting.GetNext(pos);
            const CString& caption = app.m_lstSetting.GetNext(pos);
            setting.AppendMenu(MF_STRING, ID_TRAY_SETTING_FIRST, first);
            MakeOwnerDrawn(setting, ID_TRAY_SETTING_FIRST);
            setting.AppendMenu(MF_STRING, ID_TRAY_SETTING_FIRST + 1, second);
            MakeOwnerDrawn(setting, ID_TRAY_SETTING_FIRST + 1);
            settingHandle = setting.GetSafeHmenu();
            AppendPopup(menu, setting, caption);
        }
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, ID_TRAY_TOUCHPEN, app.m_strTouchPen);
    }
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_TRAY_ABOUT, app.m_strAbout);
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_TRAY_EXIT, app.m_strExit);

    if (kindIO) MakeOwnerDrawn(menu, ID_TRAY_TOUCHPEN);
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
    CMenu menu;  // destroyed with its submenus when it goes out of scope
    if (!BuildTrayMenu(menu)) return 0;
    // Foreground first, and a null message after, so a click elsewhere closes the menu.
    SetForegroundWindow();
    menu.TrackPopupMenu(0, pt.x, pt.y, this);
    PostMessage(WM_NULL);
    return 0;
}

void CNotifyDlg::OnMenuCommand(UINT id) {
    switch (id) {
    case ID_TRAY_ABOUT:
        if (IsDriverKindIO()) {
            g_pDriver->ShowVersion();
        } else {
            CAboutDlg about;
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
