#include "dialogs.h"
#include "app.h"
#include "res/resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HINSTANCE hRes = AfxFindResourceHandle(MAKEINTRESOURCEW(IDI_DRIVER), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    HICON hIcon = LoadIconW(hRes, MAKEINTRESOURCEW(IDI_DRIVER));
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
    SetWindowText(theApp.m_strAbout);
    SetDlgItemText(IDOK, theApp.m_strOK);
    SetDlgItemText(IDC_ABOUT_TEXT, theApp.m_strAboutTip);
    return TRUE;
}

CMYDialogAbout::CMYDialogAbout() : CDialog(IDD_RUNNING) {}

BOOL CMYDialogAbout::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(theApp.m_strTip);
    SetDlgItemText(IDOK, theApp.m_strOK);
    SetDlgItemText(IDC_RUNNING_TEXT, theApp.m_strFindDriverTip);
    return TRUE;
}
