// Names the suite's programs share with the driver: the installers' helper finds and ends it by
// them, the tests and stand-ins talk to it by them. One copy: nothing else spells them out.
// Plain defines, so the resource compiler reads the command ids too (res/resource.h).
#pragma once

// The property the notify window carries while the driver runs: the one-instance signal.
#define ORVEX_INSTANCE_PROPERTY L"白板驱动实例信号量"

// Registered message that ends the driver as its Exit command does (wParam and lParam 0). The
// installers send it: the driver runs elevated and admits this one message of its own from
// unelevated senders, which could not post it a menu command; it can do nothing but Exit.
#define ORVEX_EXIT_REQUEST_MESSAGE L"OrvexDriver_ExitRequest"

// Registered messages of the suite's other programs: the frame's state the driver broadcasts,
// and the board-state commands peers send it (the driver's exit broadcast goes out on the second).
#define ORVEX_BOARD_MESSAGE L"UWM_ZUNABOARD"
#define ORVEX_WHITEBOARD_COMMAND_MESSAGE L"Zuna-Lumaspan Whiteboard Command"
#define ORVEX_STUDIO_COMMAND_MESSAGE L"ZUNAStudio_IO_COMMAND"

// The title of the window the driver tells of its exit (protocol.h, WM_IR_DRIVER_NOTICE).
#define ORVEX_IR_WINDOW_TITLE L"OrvexDriver_IR"

// Tray-menu commands (WM_COMMAND wParam): single items, then ranges of ID_TRAY_RANGE_SIZE
// entries. Tests, the demo and the helper send or read them as the menu gives them.
#define ID_TRAY_BANNER 20160
#define ID_TRAY_ABOUT 20161
#define ID_TRAY_EXIT 20162
#define ID_TRAY_TOUCHPEN 20163
#define ID_TRAY_RANGE_SIZE 100
#define ID_TRAY_LANGUAGE_FIRST 20165
#define ID_TRAY_LANGUAGE_LAST (ID_TRAY_LANGUAGE_FIRST + ID_TRAY_RANGE_SIZE - 1)
#define ID_TRAY_CALIBRATION_FIRST 20301
#define ID_TRAY_CALIBRATION_LAST (ID_TRAY_CALIBRATION_FIRST + ID_TRAY_RANGE_SIZE - 1)
#define ID_TRAY_BACKGROUND_FIRST 20401
#define ID_TRAY_BACKGROUND_LAST (ID_TRAY_BACKGROUND_FIRST + ID_TRAY_RANGE_SIZE - 1)
#define ID_TRAY_DRIVERTYPE_FIRST 20501
#define ID_TRAY_DRIVERTYPE_LAST (ID_TRAY_DRIVERTYPE_FIRST + ID_TRAY_RANGE_SIZE - 1)
#define ID_TRAY_POINTMODE_FIRST 20601
#define ID_TRAY_POINTMODE_LAST (ID_TRAY_POINTMODE_FIRST + ID_TRAY_RANGE_SIZE - 1)
#define ID_TRAY_SETTING_FIRST 20701
#define ID_TRAY_SETTING_LAST (ID_TRAY_SETTING_FIRST + ID_TRAY_RANGE_SIZE - 1)
