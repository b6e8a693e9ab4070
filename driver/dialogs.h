// The About box and the already-running notice; their texts come from the language table.
#pragma once
#include "afxwin.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();

protected:
    BOOL OnInitDialog() override;
};

class CMYDialogAbout : public CDialog {
public:
    CMYDialogAbout();

protected:
    BOOL OnInitDialog() override;
};
