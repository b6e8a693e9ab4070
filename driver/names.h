// Names the suite's programs share with the driver: the installers' helper finds and ends it by
// them, the tests and stand-ins talk to it by them.
#pragma once

// The property the notify window carries while the driver runs: the one-instance signal.
#define ORVEX_INSTANCE_PROPERTY L"白板驱动实例信号量"

// Registered message that ends the driver as its Exit command does (wParam and lParam 0). The
// installers send it: the driver runs elevated and admits this one message of its own from
// unelevated senders, which could not post it a menu command; it can do nothing but Exit.
#define ORVEX_EXIT_REQUEST_MESSAGE L"OrvexDriver_ExitRequest"
