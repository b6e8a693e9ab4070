// The key reader: the press decoder as a table (reads and their times in, decisions out, no
// thread and no clock), then the reader thread's body on fakes given to the service.
#include <gtest/gtest.h>

#include "softkey_decisions.h"
#include "softkey_fakes.h"

namespace {

using namespace softkey_test;

// One decision as the table writes it: "play 2", "long 0", "calibration 14".
std::string Describe(const PressOutcome& o) {
    switch (o.kind) {
    case PressOutcome::Play: return "play " + std::to_string(o.row);
    case PressOutcome::LongPress: return "long " + std::to_string(o.row);
    case PressOutcome::Calibration: return "calibration " + std::to_string(o.row);
    default: return "nothing";
    }
}

PressStamp At(long long ms) {
    PressStamp s;
    s.seconds = 1700000000 + ms / 1000;
    s.milliseconds = static_cast<WORD>(ms % 1000);
    return s;
}

// Feeds a script to a decoder as the reader polls: it starts at 750 ms, each read ends after the
// time it takes, and the next one comes 100 ms later. Returns the decisions that are not
// "nothing", in order.
std::vector<std::string> Decide(const std::vector<Step>& script) {
    long long now = 750;
    CPressDecoder decoder(At(now));
    std::vector<std::string> decisions;
    for (const Step& step : script) {
        now += step.takesMs;
        PressOutcome o = decoder.OnRead(step.result, step.group, static_cast<unsigned char>(step.key), At(now));
        if (o.kind != PressOutcome::Nothing) decisions.push_back(Describe(o));
        now += 100;
    }
    return decisions;
}

std::vector<Step> Held(int group, int key, int polls) { return std::vector<Step>(polls, Down(group, key)); }

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    std::vector<Step> script;
    std::vector<std::string> decisions;
};

// A read's last field is extra time the read itself takes. The idle poll before a press is T,
// so Up(g, 800) after one Down poll is seen at T + 1000.
const std::vector<Case> kCases = {
    {"group 1 key 1 short: Ctrl+N", {Idle(), Down(1, 1), Up(1)}, {"play 0"}},
    {"seen released at T + 999: short", {Idle(), Down(1, 3), Up(1, 799)}, {"play 2"}},
    {"seen released at T + 1000: long", {Idle(), Down(1, 3), Up(1, 800)}, {"long 2"}},
    {"held polls do not move the start", std::vector<Step>{Idle()} + Held(1, 5, 9) + std::vector<Step>{Up(1)},
     {"long 4"}},
    {"the start is the last idle poll, not the press", {Idle(), Idle(), Down(1, 3), Up(1, 700)}, {"play 2"}},
    {"key 1 long", {Idle(), Down(1, 1), Up(1, 900)}, {"long 0"}},
    {"key 15 group 1 short: 16-point calibration", {Idle(), Down(1, 15), Up(1)}, {"calibration 14"}},
    {"key 15 group 1 long: 16-point calibration", {Idle(), Down(1, 15), Up(1, 2000)}, {"calibration 14"}},
    {"key 15 group 2 short: 16-point calibration", {Idle(), Down(2, 15), Up(2)}, {"calibration 30"}},
    {"key 15 group 2 long: 16-point calibration", {Idle(), Down(2, 15), Up(2, 2000)}, {"calibration 30"}},
    {"group 2 key 1 acts as group 1 key 1", {Idle(), Down(2, 1), Up(2)}, {"play 16"}},
    {"group 2 key 1 long", {Idle(), Down(2, 1), Up(2, 1000)}, {"long 16"}},
    {"group 2 key index in 8 bits: 241 + 15 wraps to row 0", {Idle(), Down(2, 241), Up(2)}, {"play 0"}},
    {"group 3 key 37 plays row 37", {Idle(), Down(3, 37), Up(3)}, {"play 37"}},
    {"group 4 key 2 plays row 2", {Idle(), Down(4, 2), Up(4)}, {"play 2"}},
    {"group 3 key 100 does nothing", {Idle(), Down(3, 100), Up(3)}, {}},
    {"group 4 key 100 does nothing", {Idle(), Down(4, 100), Up(4)}, {}},
    {"group 3 key 41 has no row: the player ignores it", {Idle(), Down(3, 41), Up(3)}, {"play 41"}},
    {"group 1 key 50 has no row: the player ignores it", {Idle(), Down(1, 50), Up(1)}, {"play 49"}},
    {"group 5 then release plays row 0", {Idle(), Down(5, 9), Up(5)}, {"play 0"}},
    {"failed read between press and release drops it", {Idle(), Down(1, 2), Fail(), Up(1)}, {}},
    {"long press of key 6: its own row maps to itself", {Idle(), Down(1, 6), Up(1, 1500)}, {"long 5"}},
    {"a new key while one is held replaces it", {Idle(), Down(1, 1), Down(1, 2), Up(1)}, {"play 1"}},
    {"a release with nothing held does nothing", {Idle(), Up(1), Up(1)}, {}},
    {"two presses play twice", {Idle(), Down(1, 3), Up(1), Down(1, 4), Up(1)}, {"play 2", "play 3"}},
    {"a key down at the first read is timed from the reader's start", {Down(1, 3), Up(1, 900)}, {"long 2"}},
    {"a direct key records no time: timed from the idle poll", {Idle(), Down(3, 3), Down(3, 3), Up(3, 700)},
     {"long 3"}},
};

TEST(PressDecoder, ReadsBecomeDecisions) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decide(c.script), c.decisions);
    }
}

// The reader thread's body, on this thread, with the service built from fakes: decisions are
// carried out (played, mapped, calibrated), and reads are counted as the service's.
class SoftKeyReader : public ::testing::Test {
protected:
    struct Outcome {
        std::vector<int> rows;
        std::vector<std::string> requests;
        int reads = 0, readsWhileIdle = 0, closes = 0;
    };
    Outcome Run(const std::vector<Step>& script) {
        FakeClock clock;
        FakeKeyStrip device(&clock, script);
        FakeInput input;
        FakeReport host([&clock] { return clock.Now(); });
        CSoftKeyService service(host, device, clock, input);
        device.service = &service;
        EXPECT_EQ(CSoftKeyService::KeyReaderProc(&service), 1u);
        EXPECT_FALSE(service.IsReading()) << "not reading after the last read";
        Outcome out;
        out.rows = input.PlayedRows();
        for (const auto& e : host.Events()) out.requests.push_back(e.what);
        out.reads = device.reads;
        out.readsWhileIdle = device.readsWhileIdle;
        out.closes = device.closes;
        return out;
    }
};

TEST_F(SoftKeyReader, DecisionsAreCarriedOut) {
    struct Row {
        const char* name;
        std::vector<Step> script;
        std::vector<int> rows;
        std::vector<std::string> requests;
    };
    const Row rows[] = {
        {"short Ctrl+N is played", {Idle(), Down(1, 1), Up(1)}, {0}, {}},
        {"long key 1 starts the whiteboard app and injects nothing", {Idle(), Down(1, 1), Up(1, 900)}, {}, {"whiteboard app"}},
        {"long Page Up plays Home", {Idle(), Down(2, 3), Up(2, 900)}, {32}, {}},
        {"long Alt+F4 asks for the shut-down dialog", {Idle(), Down(1, 16), Up(1, 900)}, {}, {"shutdown dialog"}},
        {"key 15 asks for the calibration, then the reader goes on", {Idle(), Down(1, 15), Up(1), Down(1, 2), Up(1)},
         {1}, {"calibration"}},
        {"no row: nothing injected", {Idle(), Down(3, 41), Up(3)}, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Outcome out = Run(r.script);
        EXPECT_EQ(out.rows, r.rows);
        EXPECT_EQ(out.requests, r.requests);
        EXPECT_EQ(out.reads, static_cast<int>(r.script.size()) + 1);  // the last one stops it
        EXPECT_EQ(out.readsWhileIdle, 0) << "the service counts itself reading during every read";
        EXPECT_EQ(out.closes, 1);
    }
}

TEST(SoftKeyReaderStop, StopFlagAndStopEventEndTheReader) {
    IgnoresAllSoftKeyCalls host;
    FakeInput input;
    {
        FakeClock clock;
        FakeKeyStrip device(&clock, std::vector<Step>(50, Idle()));
        CSoftKeyService service(host, device, clock, input);
        service.RequestStop();
        EXPECT_EQ(CSoftKeyService::KeyReaderProc(&service), 1u);
        EXPECT_EQ(device.reads, 0);
        EXPECT_EQ(device.closes, 1);
    }
    {
        // The stop flag is read afresh on every poll: set during the third read.
        FakeClock clock;
        struct StopAtThirdRead : FakeKeyStrip {
            using FakeKeyStrip::FakeKeyStrip;
            int Read(int* group, unsigned char* key) override {
                if (reads == 2) service->RequestStop();
                return FakeKeyStrip::Read(group, key);
            }
        } stopping(&clock, std::vector<Step>(50, Idle()));
        CSoftKeyService service(host, stopping, clock, input);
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
        CSoftKeyService service(host, device, stopping, input);
        EXPECT_EQ(CSoftKeyService::KeyReaderProc(&service), 1u);
        EXPECT_EQ(device.reads, 0) << "the first wait ends it before any read";
        EXPECT_EQ(device.closes, 1);
    }
}

}  // namespace
