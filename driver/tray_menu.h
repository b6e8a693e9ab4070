// The tray menu: its build and the command handlers (members of CNotifyDlg, see notify_dlg.h).
#pragma once
#include "notify_dlg.h"
