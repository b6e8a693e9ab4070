// The tray menu: its build from the application's texts and lists. CNotifyDlg's tray callback
// and command handlers (declared in notify_dlg.h) live in tray_menu.cpp.
#pragma once
#include "notify_dlg.h"

// True when the current driver object exists and is of kind 4446, the kind whose menu has the
// setting submenu and the touch-pen item.
bool IsDriverKindIO();

// Builds the tray menu into menu from theApp's texts and lists as they are now; FALSE when the
// system gives no menu. Each list shows at most ID_TRAY_RANGE_SIZE entries, so every item keeps
// an identifier of its own range. Every item but the separators is owner-drawn and keeps its
// text, which the drawing reads back. UI thread only.
BOOL BuildTrayMenu(CMenu& menu);
