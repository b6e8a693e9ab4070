// The frame monitor's decisions as a table: a run of cycles (the open's result, whether a key
// reader exists, whether its read is stuck) and what each cycle asks for. No thread, no clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "softkey_decisions.h"

namespace {

struct Cycle {
    bool opened;
    bool readerRuns;
    bool stuck;  // the answer of the reader check, when the cycle asks for one
};

// The steps of one cycle, written as "connected start", "connected check lost stop", "lost", "".
std::string Describe(const MonitorSteps& s) {
    std::string out;
    auto add = [&out](bool on, const char* what) {
        if (!on) return;
        if (!out.empty()) out += ' ';
        out += what;
    };
    add(s.reportConnected, "connected");
    add(s.startReader, "start");
    add(s.checkReader, "check");
    add(s.reportLost, "lost");
    add(s.stopReader, "stop");
    return out;
}

std::vector<std::string> StepsOf(const std::vector<Cycle>& cycles) {
    CFrameMonitor monitor;
    std::vector<std::string> out;
    for (const Cycle& c : cycles) {
        MonitorSteps steps = monitor.OnCycle(c.opened, c.readerRuns);
        std::string text = Describe(steps);
        if (steps.checkReader && c.stuck) text += " | " + Describe(monitor.OnReaderStuck());
        out.push_back(text);
    }
    return out;
}

const Cycle Open{true, false, false};          // found, no reader yet
const Cycle OpenReading{true, true, false};    // found, the reader reads
const Cycle OpenStuck{true, true, true};       // found, the reader is stuck in a read
const Cycle Absent{false, false, false};
const Cycle AbsentReading{false, true, false};

struct Case {
    const char* name;
    std::vector<Cycle> cycles;
    std::vector<std::string> steps;
};

const std::vector<Case> kCases = {
    {"never connected: the loss at every third failed open",
     {Absent, Absent, Absent, Absent, Absent, Absent}, {"", "", "lost", "", "", "lost"}},
    {"connected: the reports every cycle, the reader made once and then checked",
     {Open, OpenReading, OpenReading}, {"connected start", "connected check", "connected check"}},
    {"after a connected period the second failed open reports the loss and stops the reader",
     {Open, OpenReading, AbsentReading, AbsentReading}, {"connected start", "connected check", "", "lost stop"}},
    {"a loss without a reader stops none", {Open, Absent, Absent}, {"connected start", "", "lost"}},
    {"a stuck read is a loss with the reader, and the count stays at one",
     {Open, OpenStuck, Open, Absent, Absent}, {"connected start", "connected check | lost stop", "connected start", "", "lost"}},
    {"an open between failures starts the count again",
     {Absent, Absent, Open, Absent, Absent}, {"", "", "connected start", "", "lost"}},
    {"after a loss the count starts from nothing", {Open, Absent, Absent, Absent, Absent, Absent},
     {"connected start", "", "lost", "", "", "lost"}},
};

TEST(FrameMonitor, CyclesBecomeSteps) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StepsOf(c.cycles), c.steps);
    }
}

}  // namespace
