// The action table row by row, playing rows, and the long-press remapping.
#include <gtest/gtest.h>

#include "softkey_fakes.h"

namespace {

using softkey_test::FakeInput;

// One expected input event. For a mouse event the release is a flag of its own in code, so the up
// field is not looked at.
struct Ev {
    char kind;   // 'K' keyboard, 'M' mouse
    DWORD code;  // virtual key, or the mouse button flag
    bool up;     // keyboard release
};

constexpr DWORD CTRL = 17, SHIFT = 16, ALT = 18;
// Six events: the keys go down in the order Ctrl, Shift, vk and come up in reverse. Rows 0, 1 and
// 15 differ: there the modifier is released before the letter or function key.
std::vector<Ev> CtrlShift(DWORD vk) {
    return {{'K', CTRL, false}, {'K', SHIFT, false}, {'K', vk, false},
            {'K', vk, true},    {'K', SHIFT, true},  {'K', CTRL, true}};
}

// Rows 0 to 15; rows 16 to 31 must repeat them.
const std::vector<std::vector<Ev>> kGroupRows = {
    /* 0 */ {{'K', CTRL, false}, {'K', 78, false}, {'K', CTRL, true}, {'K', 78, true}},
    /* 1 */ {{'K', CTRL, false}, {'K', 83, false}, {'K', CTRL, true}, {'K', 83, true}},
    /* 2 */ {{'K', 33, false}, {'K', 33, true}},
    /* 3 */ {{'K', 34, false}, {'K', 34, true}},
    /* 4 */ CtrlShift(147),
    /* 5 */ {{'M', MOUSEEVENTF_RIGHTDOWN, false}, {'M', MOUSEEVENTF_RIGHTUP, false}},
    /* 6 */ CtrlShift(124),
    /* 7 */ CtrlShift(125),
    /* 8 */ CtrlShift(126),
    /* 9 */ CtrlShift(127),
    /* 10 */ CtrlShift(128),
    /* 11 */ CtrlShift(129),
    /* 12 */ CtrlShift(130),
    /* 13 */ CtrlShift(131),
    /* 14 */ {},
    /* 15 */ {{'K', ALT, false}, {'K', 115, false}, {'K', ALT, true}, {'K', 115, true}, {'K', ALT, true}},
};

// Entry i is row 32 + i. Rows 35 and 36 are empty on purpose: long presses that ask the host for
// something map to them, so playing the mapped row injects nothing.
const std::vector<std::vector<Ev>> kExtraRows = {
    /* 32 */ {{'K', 36, false}, {'K', 36, true}},
    /* 33 */ {{'K', 35, false}, {'K', 35, true}},
    /* 34 */ {{'M', MOUSEEVENTF_LEFTDOWN, false}, {'M', MOUSEEVENTF_LEFTUP, false},
              {'M', MOUSEEVENTF_LEFTDOWN, false}, {'M', MOUSEEVENTF_LEFTUP, false}},
    /* 35 */ {},
    /* 36 */ {},
    /* 37 */ CtrlShift(133),
    /* 38 */ CtrlShift(134),
    /* 39 */ CtrlShift(135),
    /* 40 */ CtrlShift(106),
};

// Valid for rows 0 to 40 only, with no range check. Row 17 gives kGroupRows[1], row 34 gives
// kExtraRows[2].
const std::vector<Ev>& Expected(int row) {
    if (row < 32) return kGroupRows[row % 16];
    return kExtraRows[row - 32];
}

// Reads expected.size() entries from inputs, so the caller must compare the counts first. A failed
// ASSERT here leaves only this helper; the calling test goes on with its next row.
void ExpectEvents(const INPUT* inputs, const std::vector<Ev>& expected, int row) {
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(row) + " event " + std::to_string(i));
        const INPUT& in = inputs[i];
        const Ev& ev = expected[i];
        if (ev.kind == 'K') {
            // INPUT keeps its keyboard and mouse data in a union, so the type must be right before
            // the ki fields mean anything.
            ASSERT_EQ(in.type, static_cast<DWORD>(INPUT_KEYBOARD));
            EXPECT_EQ(in.ki.wVk, ev.code);
            EXPECT_EQ(in.ki.wScan, 0);
            EXPECT_EQ(in.ki.dwFlags, ev.up ? static_cast<DWORD>(KEYEVENTF_KEYUP) : 0u);  // never extended
            EXPECT_EQ(in.ki.time, 0u);
            EXPECT_EQ(in.ki.dwExtraInfo, 0u);
        } else {
            ASSERT_EQ(in.type, static_cast<DWORD>(INPUT_MOUSE));
            EXPECT_EQ(in.mi.dwFlags, ev.code);  // button only: no move, no absolute position
            EXPECT_EQ(in.mi.dx, 0);
            EXPECT_EQ(in.mi.dy, 0);
            EXPECT_EQ(in.mi.mouseData, 0u);
            EXPECT_EQ(in.mi.time, 0u);
            EXPECT_EQ(in.mi.dwExtraInfo, 0u);
        }
    }
}

TEST(SoftKeyTable, EveryRowHoldsItsEventsInOrder) {
    CSoftKeyActions actions;
    for (int row = 0; row < kSoftKeyActionCount; ++row) {
        const SoftKeyAction& a = g_softKeyActions[row];
        EXPECT_EQ(a.index, row);
        // Stops the test on a wrong count, before ExpectEvents compares entries the row does not
        // have.
        ASSERT_EQ(a.count, static_cast<int>(Expected(row).size())) << "row " << row;
        ExpectEvents(a.inputs, Expected(row), row);
    }
}

TEST(SoftKeyTable, PlayActionSendsTheRowInOneCallAndRebuildsFirst) {
    for (int row = 0; row < kSoftKeyActionCount; ++row) {
        // A new recorder for each row, so the calls seen below belong to this row alone.
        FakeInput input;
        CSoftKeyActions actions(input);
        // Damaged since the last build: playing rebuilds. A row with events loses them; a row
        // without any gains two, which only a rebuild takes away again.
        if (Expected(row).empty()) {
            // Borrows the press and release of row 2, which was damaged and rebuilt earlier in
            // this loop. Without a rebuild these two events would be sent and the empty check
            // below would fail.
            g_softKeyActions[row].count = 2;
            g_softKeyActions[row].inputs[0] = g_softKeyActions[2].inputs[0];
            g_softKeyActions[row].inputs[1] = g_softKeyActions[2].inputs[1];
        } else {
            g_softKeyActions[row].count = 0;
            // Catches a rebuild that restores only the count. In a mouse row these bytes overlap
            // mi.dx, which ExpectEvents wants to be 0.
            g_softKeyActions[row].inputs[0].ki.wVk = 0xFF;
        }
        actions.PlayAction(row);
        std::vector<FakeInput::Call> calls = input.Calls();
        if (Expected(row).empty()) {
            EXPECT_TRUE(calls.empty()) << "row " << row << " injects nothing";
            continue;
        }
        // One call matters because SendInput does not let other input in between the events of a
        // single call.
        ASSERT_EQ(calls.size(), 1u) << "row " << row;
        EXPECT_EQ(calls[0].count, Expected(row).size());
        EXPECT_EQ(calls[0].size, static_cast<int>(sizeof(INPUT)));
        ExpectEvents(calls[0].inputs.data(), Expected(row), row);
    }
}

TEST(SoftKeyTable, IndicesWithoutARowAreIgnored) {
    FakeInput input;
    CSoftKeyActions actions(input);
    // 41 is the first index past the last row. 256 cut to 8 bits would be 0 and play Ctrl+N, so
    // the index must be checked at full width.
    for (int index : {-1, 41, 42, 99, 100, 255, 256, 100000}) actions.PlayAction(index);
    EXPECT_TRUE(input.Calls().empty());
}

// What the remapping asks of the host, in order.
std::vector<std::string> Requests(softkey_test::FakeReport& host) {
    std::vector<std::string> what;
    for (const auto& e : host.Events()) what.push_back(e.what);
    return what;
}

TEST(SoftKeyTable, LongPressMapsAndStartsOrAsks) {
    struct Case {
        int index, mapped;
        const char* request;  // what the host is asked for, or null
    };
    const Case cases[] = {
        {0, 35, "whiteboard app"}, {16, 35, "whiteboard app"}, {2, 32, nullptr},  {18, 32, nullptr},
        {3, 33, nullptr},          {19, 33, nullptr},          {4, 34, nullptr},  {20, 34, nullptr},
        {15, 36, "shutdown dialog"}, {31, 36, "shutdown dialog"},
    };
    FakeInput input;
    CSoftKeyActions actions(input);
    for (int index = -1; index <= 45; ++index) {
        // An index not listed above must map to itself and ask for nothing: 5 stays 5, while 18
        // becomes 32. This also holds for -1 and for 41 to 45, which have no row.
        Case expect{index, index, nullptr};
        for (const Case& c : cases)
            if (c.index == index) expect = c;
        // A fresh host for each index keeps earlier requests out of the comparison. The clock can
        // stand at 0 because Requests drops the times.
        softkey_test::FakeReport host([] { return 0LL; });
        EXPECT_EQ(actions.MapLongPress(index, host), expect.mapped) << "index " << index;
        // A null request becomes an empty list, since a std::string must not be built from a null
        // pointer.
        const std::vector<std::string> expected =
            expect.request ? std::vector<std::string>{expect.request} : std::vector<std::string>{};
        EXPECT_EQ(Requests(host), expected) << "index " << index;
        EXPECT_TRUE(input.Calls().empty()) << "remapping injects nothing, index " << index;
    }
}

}  // namespace
