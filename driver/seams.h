// The few calls that tests observe: input injection, the clock, program starts and the
// device library. Each has the real call as its default.
#pragma once
#include <windows.h>
