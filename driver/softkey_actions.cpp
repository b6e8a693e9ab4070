// The soft-key action table: what each action index injects, and the long-press remapping.
#include "softkey_actions.h"

#include <initializer_list>

#include "seams.h"

SoftKeyAction g_softKeyActions[kSoftKeyActionCount];

namespace {

INPUT Key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;  // never KEYEVENTF_EXTENDEDKEY, also for Page Up/Down, Home, End
    return in;
}

INPUT Mouse(DWORD buttonFlags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = buttonFlags;  // no move or absolute flag: the click lands where the pointer is
    return in;
}

void SetRow(int index, std::initializer_list<INPUT> events) {
    SoftKeyAction& row = g_softKeyActions[index];
    row = SoftKeyAction{};
    row.index = index;
    for (const INPUT& e : events) row.inputs[row.count++] = e;
}

// Ctrl+Shift+key, released in reverse order.
void SetCtrlShiftRow(int index, WORD vk) {
    SetRow(index, {Key(VK_CONTROL, false), Key(VK_SHIFT, false), Key(vk, false), Key(vk, true),
                   Key(VK_SHIFT, true), Key(VK_CONTROL, true)});
}

constexpr WORD kVkOem147 = 147;  // OEM-specific code; the receiving application gives it meaning

}  // namespace

// The two instances are built before any other static object of the program, the
// application object included, so the table is ready before a soft key can be read.
CSoftKeyActions g_softKeyPlayer __attribute__((init_priority(1000)));
CSoftKeyActions g_softKeyHelper __attribute__((init_priority(1000)));

CSoftKeyActions::CSoftKeyActions() : CSoftKeyActions(seams::RealInput()) {}

CSoftKeyActions::CSoftKeyActions(seams::IInput& input) : m_pInput(&input) { BuildActionTable(); }

void CSoftKeyActions::BuildActionTable() {
    SetRow(0, {Key(VK_CONTROL, false), Key('N', false), Key(VK_CONTROL, true), Key('N', true)});
    SetRow(1, {Key(VK_CONTROL, false), Key('S', false), Key(VK_CONTROL, true), Key('S', true)});
    SetRow(2, {Key(VK_PRIOR, false), Key(VK_PRIOR, true)});
    SetRow(3, {Key(VK_NEXT, false), Key(VK_NEXT, true)});
    SetCtrlShiftRow(4, kVkOem147);
    SetRow(5, {Mouse(MOUSEEVENTF_RIGHTDOWN), Mouse(MOUSEEVENTF_RIGHTUP)});
    for (int i = 6; i <= 13; ++i) SetCtrlShiftRow(i, static_cast<WORD>(VK_F13 + (i - 6)));
    SetRow(14, {});
    SetRow(15, {Key(VK_MENU, false), Key(VK_F4, false), Key(VK_MENU, true), Key(VK_F4, true),
                Key(VK_MENU, true)});
    for (int i = 16; i <= 31; ++i) {
        g_softKeyActions[i] = g_softKeyActions[i - 16];
        g_softKeyActions[i].index = i;
    }
    SetRow(32, {Key(VK_HOME, false), Key(VK_HOME, true)});
    SetRow(33, {Key(VK_END, false), Key(VK_END, true)});
    SetRow(34, {Mouse(MOUSEEVENTF_LEFTDOWN), Mouse(MOUSEEVENTF_LEFTUP), Mouse(MOUSEEVENTF_LEFTDOWN),
                Mouse(MOUSEEVENTF_LEFTUP)});
    SetRow(35, {});
    SetRow(36, {});
    SetCtrlShiftRow(37, VK_F22);
    SetCtrlShiftRow(38, VK_F23);
    SetCtrlShiftRow(39, VK_F24);
    SetCtrlShiftRow(40, VK_MULTIPLY);
}

void CSoftKeyActions::PlayAction(int index) {
    BuildActionTable();
    if (index < 0 || index >= kSoftKeyActionCount) return;  // no row: ignored
    SoftKeyAction& row = g_softKeyActions[index];
    if (row.count <= 0) return;
    m_pInput->Send(static_cast<UINT>(row.count), row.inputs, sizeof(INPUT));
}

int CSoftKeyActions::MapLongPress(int index, ISoftKeyHost& host) {
    switch (index) {
    case 0:
    case 16:
        host.StartWhiteboardApp();
        return kRowLongBoardApp;
    case 2:
    case 18:
        return kRowLongHome;
    case 3:
    case 19:
        return kRowLongEnd;
    case 4:
    case 20:
        return kRowLongDoubleClick;
    case 15:
    case 31:
        host.AskShutdownDialog();
        return kRowLongShutdown;
    default:
        return index;
    }
}
