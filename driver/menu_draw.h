// Measuring and drawing the owner-drawn tray-menu items (members of CNotifyDlg).
#pragma once
#include "notify_dlg.h"
