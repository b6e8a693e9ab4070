// HantRes: the Traditional-Chinese resource module of the calibration tool.
// It carries dialogs, strings, artwork and a version record; it has no exports.
#pragma once
#include "afxwin.h"

class CHantResApp : public CWinApp {
public:
    CHantResApp();
    ~CHantResApp() override;

    BOOL InitInstance() override;
};

extern CHantResApp theHantResApp;
