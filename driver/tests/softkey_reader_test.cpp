// The key reader on a virtual clock and a scripted device: how reports become actions.
#include <gtest/gtest.h>

#include "engine.h"
#include "softkey_fakes.h"

namespace {

using namespace softkey_test;

// Records the commands the reader asks of the driver object.
class RecordingDriver : public COrvexDriver {
public:
    int GetDriverKind() override { return 0; }
    int Start() override { return 1; }
    void RunCommand(int id) override { commands.push_back(id); }
    std::vector<int> commands;
};

void EnsureEvents() {
    CreateReadIdleEvent();
    if (!g_hKeyStopEvent) g_hKeyStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(g_hReadIdleEvent, nullptr);
    ASSERT_NE(g_hKeyStopEvent, nullptr);
}

struct Outcome {
    std::vector<int> rows;              // table rows played, in order
    std::vector<std::string> started;   // programs started
    std::vector<int> commands;          // driver commands
    int reads = 0, readsWhileIdle = 0, closes = 0;
};

// Runs the reader on this thread until the script is used up.
Outcome RunReader(const std::vector<Step>& script) {
    Outcome out;
    EnsureEvents();
    g_bServiceStop = 0;
    FakeClock clock;
    FakeKeyStrip device(&clock, script);
    FakeInput input;
    FakePrograms programs;
    RecordingDriver driver;
    COrvexDriver* saved = g_pDriver;
    g_pDriver = &driver;
    CSoftKeyActions actions;
    EXPECT_EQ(KeyReaderProc(&actions), 1u);
    g_pDriver = saved;
    out.rows = input.PlayedRows();
    out.started = programs.Started();
    out.commands = driver.commands;
    out.reads = device.reads;
    out.readsWhileIdle = device.readsWhileIdle;
    out.closes = device.closes;
    return out;
}

std::vector<Step> Held(int group, int key, int polls) { return std::vector<Step>(polls, Down(group, key)); }

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    std::vector<Step> script;
    std::vector<int> rows;
    std::vector<std::string> started;
    std::vector<int> commands;
};

// Each poll waits 100 ms; a read's last field is extra time the read itself takes. The idle
// poll before a press is T, so Up(g, 800) after one Down poll is seen at T + 1000.
const std::vector<Case> kCases = {
    {"group 1 key 1 short: Ctrl+N", {Idle(), Down(1, 1), Up(1)}, {0}, {}, {}},
    {"seen released at T + 999: short", {Idle(), Down(1, 3), Up(1, 799)}, {2}, {}, {}},
    {"seen released at T + 1000: long", {Idle(), Down(1, 3), Up(1, 800)}, {32}, {}, {}},
    {"held polls do not move the start", std::vector<Step>{Idle()} + Held(1, 5, 9) + std::vector<Step>{Up(1)},
     {34}, {}, {}},
    {"key 1 long starts BoardApp, injects nothing", {Idle(), Down(1, 1), Up(1, 900)}, {}, {"BoardApp.exe"}, {}},
    {"key 15 group 1 short: 16-point calibration", {Idle(), Down(1, 15), Up(1)}, {}, {}, {20302}},
    {"key 15 group 1 long: 16-point calibration", {Idle(), Down(1, 15), Up(1, 2000)}, {}, {}, {20302}},
    {"key 15 group 2 short: 16-point calibration", {Idle(), Down(2, 15), Up(2)}, {}, {}, {20302}},
    {"key 15 group 2 long: 16-point calibration", {Idle(), Down(2, 15), Up(2, 2000)}, {}, {}, {20302}},
    {"group 2 key 1 acts as group 1 key 1", {Idle(), Down(2, 1), Up(2)}, {0}, {}, {}},
    {"group 2 key 1 long starts BoardApp", {Idle(), Down(2, 1), Up(2, 1000)}, {}, {"BoardApp.exe"}, {}},
    {"group 2 key index in 8 bits: 241 + 15 wraps to row 0", {Idle(), Down(2, 241), Up(2)}, {0}, {}, {}},
    {"group 3 key 37 plays row 37", {Idle(), Down(3, 37), Up(3)}, {37}, {}, {}},
    {"group 4 key 2 plays row 2", {Idle(), Down(4, 2), Up(4)}, {2}, {}, {}},
    {"group 3 key 100 does nothing", {Idle(), Down(3, 100), Up(3)}, {}, {}, {}},
    {"group 4 key 100 does nothing", {Idle(), Down(4, 100), Up(4)}, {}, {}, {}},
    {"group 3 key 41 has no row", {Idle(), Down(3, 41), Up(3)}, {}, {}, {}},
    {"group 1 key 50 has no row", {Idle(), Down(1, 50), Up(1)}, {}, {}, {}},
    {"group 5 then release plays row 0", {Idle(), Down(5, 9), Up(5)}, {0}, {}, {}},
    {"failed read between press and release drops it", {Idle(), Down(1, 2), Fail(), Up(1)}, {}, {}, {}},
    {"long press of key 6 is still a right click", {Idle(), Down(1, 6), Up(1, 1500)}, {5}, {}, {}},
    {"a new key while one is held replaces it", {Idle(), Down(1, 1), Down(1, 2), Up(1)}, {1}, {}, {}},
    {"a release with nothing held does nothing", {Idle(), Up(1), Up(1)}, {}, {}, {}},
    {"two presses play twice", {Idle(), Down(1, 3), Up(1), Down(1, 4), Up(1)}, {2, 3}, {}, {}},
    {"a key down at the first read is timed from the reader's start", {Down(1, 3), Up(1)}, {2}, {}, {}},
};

TEST(SoftKeyReader, ReportsBecomeActions) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Outcome out = RunReader(c.script);
        EXPECT_EQ(out.rows, c.rows);
        EXPECT_EQ(out.started, c.started);
        EXPECT_EQ(out.commands, c.commands);
        EXPECT_EQ(out.reads, static_cast<int>(c.script.size()) + 1);  // the last one stops it
        EXPECT_EQ(out.readsWhileIdle, 0) << "read-idle is unsignalled during every read";
        EXPECT_EQ(WaitForSingleObject(g_hReadIdleEvent, 0), WAIT_OBJECT_0) << "and signalled after";
        EXPECT_EQ(out.closes, 1);
    }
}

TEST(SoftKeyReader, RunCommandWithoutDriverObjectIsSkipped) {
    EnsureEvents();
    FakeClock clock;
    FakeKeyStrip device(&clock, {Idle(), Down(1, 15), Up(1)});
    FakeInput input;
    COrvexDriver* saved = g_pDriver;
    g_pDriver = nullptr;
    CSoftKeyActions actions;
    EXPECT_EQ(KeyReaderProc(&actions), 1u);
    g_pDriver = saved;
    EXPECT_TRUE(input.Calls().empty());
}

TEST(SoftKeyReader, StopFlagAndStopEventEndTheReader) {
    EnsureEvents();
    CSoftKeyActions actions;
    {
        FakeClock clock;
        // The stop flag is read afresh on every poll.
        FakeKeyStrip device(&clock, std::vector<Step>(50, Idle()));
        g_bServiceStop = 1;
        EXPECT_EQ(KeyReaderProc(&actions), 1u);
        g_bServiceStop = 0;
        EXPECT_EQ(device.reads, 0);
        EXPECT_EQ(device.closes, 1);
    }
    {
        // A clock whose poll wait reports the stop event signalled at the first wait.
        struct StoppingClock : FakeClock {
            DWORD Wait(HANDLE h, DWORD ms) override {
                if (h == g_hKeyStopEvent) SetEvent(h);
                return FakeClock::Wait(h, ms);
            }
        } stopping;
        FakeKeyStrip device(&stopping, std::vector<Step>(50, Idle()));
        EXPECT_EQ(KeyReaderProc(&actions), 1u);
        EXPECT_EQ(device.reads, 0) << "the first wait ends it before any read";
        EXPECT_EQ(device.closes, 1);
    }
}

}  // namespace
