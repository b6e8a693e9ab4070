// Resource numbers of HantRes. The host loads everything by these numbers,
// so none of them may change.
#pragma once

#define IDR_MAINFRAME          128  // the emblem (icon)
#define IDB_LOGO               132  // the maker's logo, loaded by the host only

#define IDD_ABOUTBOX           100
#define IDD_MAIN               102
#define IDD_LEVELLING          104
#define IDD_CALIBRATE_CROSS    105
#define IDD_PROGRESS           106
#define IDD_CALIBRATE_POINTS   107
#define IDD_FIRMWARE_UPDATE    143
#define IDD_CALIBRATE_KEYS     160
#define IDD_KEY_TEST           163
#define IDD_SETTINGS           173
#define IDD_CONFIRM            176

#define RT_DLGINIT_TYPE        240  // initial combo-box items of a dialog
#define RT_MANIFEST_TYPE       24
