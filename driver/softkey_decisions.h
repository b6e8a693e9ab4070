// The soft-key service's decisions, as plain objects without threads, clocks or devices: the
// press decoder (what a read of the key strip means) and the frame monitor (what a cycle's open
// means). The service's threads feed them and carry out what they answer.
#pragma once
#include <windows.h>
#include <ctime>

constexpr unsigned char ACTION_NONE = 100;  // no key held

// A time as the press timing reads it: whole calendar seconds plus the millisecond field.
struct PressStamp {
    __time64_t seconds = 0;
    WORD milliseconds = 0;
};

// What a read asks the reader to do.
struct PressOutcome {
    enum Kind {
        Nothing,
        Play,         // play row `row`
        Calibration,  // the 16-point calibration (the calibration rows, short or long)
        LongPress,    // a press of 1000 ms or more of row `row`: map it (MapLongPress), then play
    };
    Kind kind = Nothing;
    int row = 0;
};

// The key reader's state: the key held and the press clock. Owned by one thread.
class CPressDecoder {
public:
    // A key already down at the first read is timed from `start`, the reader's start.
    explicit CPressDecoder(PressStamp start) : m_pressStart(start), m_lastPoll(start) {}

    // One read: its result, the report (valid when the result is nonzero) and the time it ended.
    PressOutcome OnRead(int result, int group, unsigned char key, PressStamp now);

    unsigned char Pending() const { return m_pending; }
    PressStamp PressStart() const { return m_pressStart; }

private:
    void RestartPressClock(PressStamp now) { m_pressStart = m_lastPoll = now; }

    unsigned char m_pending = ACTION_NONE;
    PressStamp m_pressStart;  // the last idle poll before the key was seen
    PressStamp m_lastPoll;    // the last poll that saw the key still held
};

// What a monitor cycle asks the monitor to do, in this order.
struct MonitorSteps {
    bool reportConnected = false;  // broadcast 1, tray online, device state 159
    bool startReader = false;      // make the key reader
    bool checkReader = false;      // wait for the reader's read; if it stays stuck, OnReaderStuck
    bool reportLost = false;       // broadcast 2, tray offline, device state 0, close the device
    bool stopReader = false;       // with the loss: stop the key reader
};

// The monitor's count of failed opens. Owned by the monitor thread.
class CFrameMonitor {
public:
    // A cycle's open: whether it found the device, and whether a key reader exists.
    MonitorSteps OnCycle(bool opened, bool readerRuns);
    // The reader stayed inside one read through the whole check: the device is lost.
    MonitorSteps OnReaderStuck();

    int Failures() const { return m_failures; }

private:
    int m_failures = 0;  // consecutive failed opens; 1 after a successful one
};
