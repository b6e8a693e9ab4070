// The tray menu: built anew at every click from the application's texts and lists, tracked at
// the cursor, and its commands. Every handler runs on the notify window's thread.
#include "tray_menu.h"

#include <algorithm>

#include "dialogs.h"
#include "engine.h"
#include "notify_dlg.h"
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

// Appends sub as a popup of menu with the given text; menu owns it from then on.
void AppendPopup(CMenu& menu, CMenu& sub, LPCWSTR text) {
    HMENU handle = sub.GetSafeHmenu();
    if (menu.AppendMenu(MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(handle), text))
        sub.Detach();
}

}  // namespace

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
    m_pMenuModel = std::make_unique<TrayMenuModel>(m_host.MenuModel(m_pMenuImage));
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
    COrvexDriver* driver = m_host.DriverIO();
    switch (id) {
    case ID_TRAY_ABOUT:
        if (driver) {
            driver->ShowVersion();
        } else {
            CAboutDlg about(m_host.AboutTexts());
            about.DoModal();
        }
        break;
    case ID_TRAY_EXIT:
        ExitDriver();
        break;
    case ID_TRAY_TOUCHPEN:
        if (driver) driver->RunTouchPen();
        break;
    default:
        break;
    }
}

void CNotifyDlg::ExitDriver() {
    // The soft-key threads end at their next poll.
    if (COrvexDriver* driver = m_host.DriverIO()) driver->RequestStop();
    PostExitNotices();
    CDialog::OnCancel();
}

void CNotifyDlg::OnLanguage(UINT id) {
    if (m_host.SelectLanguage(static_cast<int>(id - ID_TRAY_LANGUAGE_FIRST))) RefreshTrayTip();
}

void CNotifyDlg::OnCalibrationTool(UINT id) {
    if (COrvexDriver* driver = m_host.DriverIO()) driver->RunCommand(static_cast<int>(id));
}

void CNotifyDlg::OnBackground(UINT id) {
    if (CImage* image = m_host.SelectPicture(static_cast<int>(id - ID_TRAY_BACKGROUND_FIRST))) m_pMenuImage = image;
}

void CNotifyDlg::OnDriverType(UINT id) { m_host.SelectDriverType(static_cast<int>(id)); }

void CNotifyDlg::OnPointMode(UINT id) {
    if (m_host.SelectPointMode(static_cast<int>(id - ID_TRAY_POINTMODE_FIRST))) RefreshTrayTip();
}

void CNotifyDlg::OnSettingTool(UINT id) {
    const int index = static_cast<int>(id - ID_TRAY_SETTING_FIRST);
    RefreshTrayTip();
    // The setting items run the levelling and update tools: calibration commands 5 and 6.
    if (COrvexDriver* driver = m_host.DriverIO()) driver->RunCommand(ID_TRAY_CALIBRATION_FIRST + 4 + index);
}
