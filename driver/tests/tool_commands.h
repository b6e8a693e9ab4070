// The commands that start the maintenance tool, and the command line each gives it:
// "PanelTool.exe <switch> -<language letter>". One table for the tests of the driver object, of
// the running driver and of its menu.
#pragma once
#include <string>

#include "res/resource.h"

namespace tooltest {

struct ToolCommand {
    unsigned id;
    const char* toolSwitch;
};

// The calibration tools: the driver object's RunCommand identifiers, the same as the menu's.
inline constexpr ToolCommand kCalibrationTools[] = {
    {20301, "-4cal"}, {20302, "-16cal"}, {20303, "-key"}, {20304, "-ir"}, {20305, "-adj"}, {20306, "-update"},
};

// The menu's other items that start the tool: the levelling and update settings (calibration
// commands 5 and 6), the touch pen and About.
inline constexpr ToolCommand kMenuTools[] = {
    {20701, "-adj"}, {20702, "-update"}, {ID_TRAY_TOUCHPEN, "-ir"}, {ID_TRAY_ABOUT, "-ver"},
};

// RunCommand identifiers that start nothing: beside the calibration range, and a peer's board
// state (20600 active, 20601 idle), which the driver object of this kind ignores.
inline constexpr int kCommandsStartingNothing[] = {20300, 20307, 20600, 20601, 0};

inline std::string ToolCommandLine(const char* toolSwitch, char languageLetter) {
    return std::string("PanelTool.exe ") + toolSwitch + " -" + languageLetter;
}

}  // namespace tooltest
