#include "softkey_decisions.h"

#include "softkey_actions.h"

namespace {
constexpr long long kLongPressMs = 1000;
constexpr int kLostAfterFailures = 2;  // the loss is reported when the count exceeds this

long long MillisecondsBetween(PressStamp from, PressStamp to) {
    return (to.seconds - from.seconds) * 1000LL + (static_cast<int>(to.milliseconds) - from.milliseconds);
}
}  // namespace

PressOutcome CPressDecoder::OnRead(int result, int group, unsigned char key, PressStamp now) {
    if (!result) {
        m_pending = ACTION_NONE;  // the press in progress is dropped
        RestartPressClock(now);
        return {};
    }
    if (key == 0) {  // released, or idle
        if (m_pending == ACTION_NONE) {
            RestartPressClock(now);
            return {};
        }
        const int row = m_pending;
        m_pending = ACTION_NONE;  // the press clock is not restarted here
        // The calibration rows have no long-press variant: short or long, they calibrate.
        if (IsCalibrationRow(row)) return {PressOutcome::Calibration, row};
        if (MillisecondsBetween(m_pressStart, now) >= kLongPressMs) return {PressOutcome::LongPress, row};
        return {PressOutcome::Play, row};
    }
    if (group == 1 || group == 2) {
        const unsigned char index =
            group == 1 ? static_cast<unsigned char>(key - 1) : static_cast<unsigned char>(key + 15);  // 8 bits
        if (index == m_pending)
            m_lastPoll = now;
        else
            m_pending = index;
    } else if (group == 3 || group == 4) {
        m_pending = key;  // a direct action number; no time is recorded
    } else {
        m_pending = 0;
        RestartPressClock(now);
    }
    return {};
}

MonitorSteps CFrameMonitor::OnCycle(bool opened, bool readerRuns) {
    MonitorSteps steps;
    if (opened) {
        m_failures = 1;
        steps.reportConnected = true;
        steps.startReader = !readerRuns;
        steps.checkReader = readerRuns;
        return steps;
    }
    if (++m_failures > kLostAfterFailures) {
        m_failures = 0;
        steps.reportLost = true;
        steps.stopReader = readerRuns;
    }
    return steps;
}

MonitorSteps CFrameMonitor::OnReaderStuck() {
    // The open succeeded, so the count stays at 1.
    MonitorSteps steps;
    steps.reportLost = true;
    steps.stopReader = true;
    return steps;
}
