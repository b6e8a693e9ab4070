// The About box and the already-running notice. Each is given its texts when it is made (the
// application takes them from its language table).
#pragma once
#include "afxwin.h"

struct SmallDialogTexts {
    CString caption;
    CString ok;    // the OK button
    CString text;  // the message
};

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(SmallDialogTexts texts);

protected:
    BOOL OnInitDialog() override;

private:
    SmallDialogTexts m_texts;
};

class CMYDialogAbout : public CDialog {
public:
    explicit CMYDialogAbout(SmallDialogTexts texts);

protected:
    BOOL OnInitDialog() override;

private:
    SmallDialogTexts m_texts;
};
