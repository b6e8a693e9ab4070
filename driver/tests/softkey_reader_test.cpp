// The key reader on a virtual clock and a scripted device: how reports become actions.
#include <gtest/gtest.h>

#include "app.h"
#include "engine.h"
#include "softkey_fakes.h"

namespace {

using namespace softkey_test;

// Records the commands the reader asks of the driver object.
class RecordingDriver : public COrvexDriver {
public:
    RecordingDriver() : COrvexDriver(theApp) {}
    int GetDriverKind() override { return 0; }
    int Start() override { return 1; }
    void RunCommand(int id) override { commands.push_back(id); }
    std::vector<int> commands;
};

struct Outcome {
    std::vector<int> rows;              // table rows played, in order
    std::vector<std::string> started;   // programs started
    std::vector<int> commands;          // driver commands
    int reads = 0, readsWhileIdle = 0, closes = 0;
};

// Runs the reader of a service with the application object as its host on this thread until
// the script is used up.
Outcome RunReader(const std::vector<Step>& script) {
    Outcome out;
    FakeClock clock;
    FakeKeyStrip device(&clock, script);
    FakeInput input;
    FakePrograms programs;
    RecordingDriver driver;
    COrvexDriver* saved = g_pDriver;
    g_pDriver = &driver;
    CSoftKeyService service(theApp);
    device.service = &service;
    EXPECT_EQ(CSoftKeyService::KeyReaderProc(&service), 1u);
    EXPECT_FALSE(service.IsReading()) << "not reading after the last read";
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
        EXPECT_EQ(out.readsWhileIdle, 0) << "the service counts itself reading during every read";
        EXPECT_EQ(out.closes, 1);
    }
}

// Key 15 without a driver object asks for nothing, and the reader reads on: the next press
// still plays.
TEST(SoftKeyReader, CalibrationWithoutDriverObjectIsSkippedAndTheReaderGoesOn) {
    FakeClock clock;
    FakeKeyStrip device(&clock, {Idle(), Down(1, 15), Up(1), Down(1, 2), Up(1)});
    FakeInput input;
    FakePrograms programs;
    COrvexDriver* saved = g_pDriver;
    g_pDriver = nullptr;
    CSoftKeyService service(theApp);
    device.service = &service;
    EXPECT_EQ(CSoftKeyService::KeyReaderProc(&service), 1u);
    g_pDriver = saved;
    EXPECT_EQ(input.PlayedRows(), std::vector<int>{1}) << "only the second press, Ctrl+S";
    EXPECT_TRUE(programs.Started().empty()) << "no tool is started";
    EXPECT_EQ(device.reads, 6);
}

TEST(SoftKeyReader, StopFlagAndStopEventEndTheReader) {
    {
        FakeClock clock;
        FakeKeyStrip device(&clock, std::vector<Step>(50, Idle()));
        CSoftKeyService service(theApp);
        service.RequestStop();
        EXPECT_EQ(CSoftKeyService::KeyReaderProc(&service), 1u);
        EXPECT_EQ(device.reads, 0);
        EXPECT_EQ(device.closes, 1);
    }
    {
        // The stop flag is read afresh on every poll: set during the third read.
        FakeClock clock;
        CSoftKeyService service(theApp);
        struct StopAtThirdRead : FakeKeyStrip {
            using FakeKeyStrip::FakeKeyStrip;
            int Read(int* group, unsigned char* key) override {
                if (reads == 2) service->RequestStop();
                return FakeKeyStrip::Read(group, key);
            }
        } stopping(&clock, std::vector<Step>(50, Idle()));
        stopping.service = &service;
        EXPECT_EQ(CSoftKeyService::KeyReaderProc(&service), 1u);
        EXPECT_EQ(stopping.reads, 3);
        EXPECT_EQ(stopping.closes, 1);
    }
    {
        // A clock whose first wait finds the reader's only event, the key-stop event, signalled.
        struct StoppingClock : FakeClock {
            DWORD Wait(HANDLE h, DWORD ms) override {
                SetEvent(h);
                return FakeClock::Wait(h, ms);
            }
        } stopping;
        FakeKeyStrip device(&stopping, std::vector<Step>(50, Idle()));
        CSoftKeyService service(theApp);
        EXPECT_EQ(CSoftKeyService::KeyReaderProc(&service), 1u);
        EXPECT_EQ(device.reads, 0) << "the first wait ends it before any read";
        EXPECT_EQ(device.closes, 1);
    }
}

}  // namespace
