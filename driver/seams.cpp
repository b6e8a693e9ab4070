// Default (real) implementations of the seams.
#include "seams.h"

namespace seams {
namespace {

class SendInputSink : public IInput {
public:
    UINT Send(UINT count, INPUT* inputs, int size) override { return SendInput(count, inputs, size); }
};

constexpr ULONGLONG kEpoch1970 = 116444736000000000ULL;  // 1970-01-01 in FILETIME units

class SystemClock : public IClock {
public:
    __time64_t Time64() override {
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        // The cast must precede the shift: a 32-bit DWORD cannot be shifted by 32.
        const ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        // The division drops the fraction: 15,000,000 ticks past the epoch give 1.
        return static_cast<__time64_t>((ticks - kEpoch1970) / 10000000ULL);  // 100 ns units
    }
    void SystemTime(SYSTEMTIME* st) override { GetSystemTime(st); }
    DWORD Wait(HANDLE h, DWORD ms) override { return WaitForSingleObject(h, ms); }
    // Without the :: this method would call itself endlessly.
    void Sleep(DWORD ms) override { ::Sleep(ms); }
};

}  // namespace

IInput& RealInput() {
    // Built on the first call, so constructors of global objects, such as the soft-key players,
    // can already use it.
    static SendInputSink input;
    return input;
}

IClock& RealClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace seams
