// Benchmark: from a soft-key release to the SendInput call, with the real monitor, reader
// and clock against the KeyStrip.dll simulator; only SendInput is replaced by a recorder.
// Prints the release-to-send time (the 100 ms poll included) and our own processing time
// (from the read that returned the release to the send).
//   softkey_bench_latency.exe [presses]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testkit/process.h"
#include "testkit/standin_log.h"
#include "engine.h"
#include "seams.h"
#include "simstate.h"
#include "softkey_fakes.h"
#include "softkey_service.h"

namespace {

long long NowUs() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return c.QuadPart / f.QuadPart * 1000000 + (c.QuadPart % f.QuadPart) * 1000000 / f.QuadPart;
}

class TimedInput : public seams::IInput {
public:
    UINT Send(UINT count, INPUT*, int) override {
        long long t = NowUs();
        sends.push_back(t);
        SetEvent(sent);
        return count;
    }
    std::vector<long long> sends;
    HANDLE sent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

using SilentHost = softkey_test::IgnoresAllSoftKeyCalls;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    int presses = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    orvextest::TempFolder folder(L"skbench");
    if (!orvextest::CopyInto(orvextest::StandinFolder() + L"\\KeyStrip.dll", folder.path())) {
        fprintf(stderr, "no KeyStrip.dll stand-in\n");
        return 1;
    }
    keystrip::Channel channel(folder.path());
    seams::KeyStripDll library(folder.path());
    TimedInput input;
    SilentHost host;
    {
        keystrip::Channel::Lock lock(channel);
        channel.state()->plugged = 1;
    }
    CSoftKeyService service(host, library, seams::RealClock(), input);
    if (!service.Start()) {
        fprintf(stderr, "the monitor did not start\n");
        return 1;
    }
    Sleep(1800);  // the first cycle opens the frame and starts the reader

    std::vector<long long> released;
    for (int i = 0; i < presses; ++i) {
        {
            keystrip::Channel::Lock lock(channel);
            channel.Push({keystrip::kReport, 1, 3});
        }
        Sleep(250 + (i * 37) % 100);  // spread the release over the poll period
        {
            keystrip::Channel::Lock lock(channel);
            released.push_back(NowUs());
            channel.Push({keystrip::kReport, 1, 0});
        }
        if (WaitForSingleObject(input.sent, 2000) != WAIT_OBJECT_0) {
            fprintf(stderr, "press %d was not played\n", i);
            break;
        }
    }
    service.Stop();

    // The simulator's record: the read that returned each release follows a read of the key.
    std::vector<long long> releaseReads;
    bool held = false;
    for (const std::string& line : orvextest::StandinLog(folder / L"KeyStrip.log").Lines()) {
        long long t = atoll(line.c_str());
        if (line.find(" read 1 1 3") != std::string::npos) held = true;
        if (held && line.find(" read 1 1 0") != std::string::npos) {
            releaseReads.push_back(t);
            held = false;
        }
    }
    size_t n = std::min({released.size(), input.sends.size(), releaseReads.size()});
    if (n == 0) {
        fprintf(stderr, "no presses measured\n");
        return 1;
    }
    std::vector<double> total, own;
    for (size_t i = 0; i < n; ++i) {
        total.push_back((input.sends[i] - released[i]) / 1000.0);
        own.push_back((input.sends[i] - releaseReads[i]) / 1000.0);
    }
    printf("presses measured: %zu\n", n);
    printf("release -> SendInput (poll included): median %.2f ms, p90 %.2f ms, max %.2f ms\n",
           Percentile(total, 0.5), Percentile(total, 0.9), Percentile(total, 1.0));
    printf("read returned release -> SendInput (own processing): median %.3f ms, p90 %.3f ms, max %.3f ms\n",
           Percentile(own, 0.5), Percentile(own, 0.9), Percentile(own, 1.0));
    return 0;
}
