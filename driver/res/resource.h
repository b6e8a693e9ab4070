// Resource and command identifiers of OrvexDriver.
#pragma once

// Dialog templates
#define IDD_NOTIFY 151
#define IDD_ABOUTBOX 159
#define IDD_RUNNING 163

// Icons
#define IDI_DRIVER 148
#define IDI_TRAY_OFFLINE 149
#define IDI_MENU_CALIBRATE 153
#define IDI_MENU_EXIT 154
#define IDI_TRAY_ONLINE 155
#define IDI_MENU_ABOUT 156
#define IDI_MENU_GROUP 157
#define IDI_MENU_SELECTED 160
#define IDI_RUNNING 1011

// The built-in menu banner, a PNG of the custom type "PNG"
#define IDR_MENU_BANNER 161

// Controls
#define IDC_ABOUT_TEXT 1009
#define IDC_RUNNING_TEXT 1010
#define IDC_RUNNING_ICON 1011

// Tray-menu commands: shared with the suite's other programs
#include "../names.h"
