/*
 * Fills the two small dialogs from their resource templates: the constructors only store the
 * texts, and OnInitDialog writes them into the caption and controls, which don't exist before
 * then.
 */
#include "dialogs.h"
#include "icons.h"
#include "res/resource.h"

CAboutDlg::CAboutDlg(SmallDialogTexts texts) : CDialog(IDD_ABOUTBOX), m_texts(std::move(texts)) {}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HICON hIcon = LoadDriverIcon(IDI_DRIVER);
    // TRUE sets the large icon, FALSE the small one; both share one handle.
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);
    SetWindowText(m_texts.caption);
    SetDlgItemText(IDOK, m_texts.ok);
    SetDlgItemText(IDC_ABOUT_TEXT, m_texts.text);
    return TRUE;
}

CMYDialogAbout::CMYDialogAbout(SmallDialogTexts texts) : CDialog(IDD_RUNNING), m_texts(std::move(texts)) {}

BOOL CMYDialogAbout::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_texts.caption);
    SetDlgItemText(IDOK, m_texts.ok);
    SetDlgItemText(IDC_RUNNING_TEXT, m_texts.text);
    // TRUE lets Windows give the first control the focus.
    return TRUE;
}
