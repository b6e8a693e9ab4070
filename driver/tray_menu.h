// The tray menu: a model of what it shows, taken from the application when the icon is
// clicked, and the menu built from that model. CNotifyDlg's tray callback and command handlers
// (declared in notify_dlg.h) live in tray_menu.cpp: they ask the application to change a
// selection and never write its fields.
#pragma once
#include <vector>

#include "afxwin.h"
#include "atlimage.h"
#include "res/resource.h"

// What the tray menu shows: texts, lists, selections, pictures and the driver kind, as they were
// when the menu was asked for. The menu build and the item drawing work on it alone.
struct TrayMenuModel {
    bool kindIO = false;  // a driver object of kind 4446 is bound
    CString adjust, language, interfacePicture, about, exit, touchPen, driverType;  // captions
    std::vector<CString> adjustTools, languageNames, pointModes, settings;
    int languageSelect = 0;
    int pointModeSelect = 0;
    std::vector<const CImage*> backgrounds;  // the background pictures, in order
    const CImage* banner = nullptr;          // the banner picture (may be null or empty)
};

// Builds the tray menu into menu from the model; FALSE when the system gives no menu. Each list
// shows at most ID_TRAY_RANGE_SIZE entries, so every item keeps an identifier of its own range.
// Every item but the separators is owner-drawn and keeps its text, which the drawing reads back.
// The driver object's kind decides the setting submenu and the touch-pen item. UI thread only.
BOOL BuildTrayMenu(CMenu& menu, const TrayMenuModel& model);
