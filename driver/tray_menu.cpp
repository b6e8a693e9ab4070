#include "tray_menu.h"

// Placeholder bodies: the menu room replaces them.
LRESULT CNotifyDlg::OnTrayNotify(WPARAM wParam, LPARAM) { return wParam == kTrayIconId ? 0 : 1; }

void CNotifyDlg::OnMenuCommand(UINT nID) {
    if (nID == ID_TRAY_EXIT)
        ExitDriver();
}

void CNotifyDlg::OnLanguage(UINT) {}
void CNotifyDlg::OnCalibrationTool(UINT) {}
void CNotifyDlg::OnBackground(UINT) {}
void CNotifyDlg::OnDriverType(UINT) {}
void CNotifyDlg::OnPointMode(UINT) {}
void CNotifyDlg::OnSettingTool(UINT) {}

void CNotifyDlg::ExitDriver() { CDialog::OnCancel(); }
