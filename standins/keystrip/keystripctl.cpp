// KeyStripCtl: steers the KeyStrip.dll simulator of a folder (its own folder unless --dir).
//   KeyStripCtl [--dir FOLDER] COMMAND...   commands run in order:
//     plug | unplug          frame present or absent (KeyStripOpen's answer)
//     key G K                queue a report: key K of group G is down
//     release                queue a report: no key down (key 0, same group)
//     failread               queue a read that fails
//     block MS               queue a read that blocks MS milliseconds, then reads normally
//     lockblock MS           the same, holding the library's device lock, which its unload takes
//     reset                  unplug, empty the queue, no key down
//     quiet on|off           log a read only when its result changes (for benchmarks)
//     status                 print the state
// Each queued item is consumed by one ReadKeyStripInfo; with the queue empty a read repeats
// the last report.
#include "simstate.h"
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

bool ParseLong(const wchar_t* s, long lo, long hi, long* out) {
    if (!s || !*s) return false;
    wchar_t* end = nullptr;
    long v = wcstol(s, &end, 10);
    if (*end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

int Usage() {
    fwprintf(stderr, L"usage: KeyStripCtl [--dir FOLDER] plug|unplug|key G K|release|failread|"
                     L"block MS|lockblock MS|reset|quiet on|off|status ...\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int i = 1;
    std::wstring folder = keystrip::ModuleFolder(nullptr);
    if (i + 1 < argc && wcscmp(argv[i], L"--dir") == 0) {
        folder = argv[i + 1];
        i += 2;
    }
    if (i >= argc) return Usage();
    keystrip::Channel channel(folder);
    if (!channel.ok()) {
        fwprintf(stderr, L"KeyStripCtl: cannot open the control file in %ls\n", folder.c_str());
        return 1;
    }
    keystrip::Channel::Lock lock(channel);
    keystrip::Shared* s = channel.state();
    for (; i < argc; ++i) {
        const wchar_t* cmd = argv[i];
        bool ok = true;
        if (!wcscmp(cmd, L"plug")) {
            s->plugged = 1;
        } else if (!wcscmp(cmd, L"unplug")) {
            s->plugged = 0;
        } else if (!wcscmp(cmd, L"key")) {
            long g, k;
            if (i + 2 >= argc || !ParseLong(argv[i + 1], -1000000, 1000000, &g) ||
                !ParseLong(argv[i + 2], 0, 255, &k))
                return Usage();
            i += 2;
            ok = channel.Push({keystrip::kReport, g, k});
        } else if (!wcscmp(cmd, L"release")) {
            // The group of the last queued report, or of the held one.
            LONG g = s->heldGroup;
            for (LONG n = 0; n < s->count; ++n) {
                const keystrip::Item& it = s->queue[(s->head + n) % keystrip::kQueueSize];
                if (it.kind == keystrip::kReport) g = it.a;
            }
            ok = channel.Push({keystrip::kReport, g, 0});
        } else if (!wcscmp(cmd, L"failread")) {
            ok = channel.Push({keystrip::kFailRead, 0, 0});
        } else if (!wcscmp(cmd, L"block")) {
            long ms;
            if (i + 1 >= argc || !ParseLong(argv[i + 1], 0, 600000, &ms)) return Usage();
            i += 1;
            ok = channel.Push({keystrip::kBlockRead, ms, 0});
        } else if (!wcscmp(cmd, L"lockblock")) {
            long ms;
            if (i + 1 >= argc || !ParseLong(argv[i + 1], 0, 600000, &ms)) return Usage();
            i += 1;
            ok = channel.Push({keystrip::kBlockReadLocked, ms, 0});
        } else if (!wcscmp(cmd, L"reset")) {
            s->plugged = 0;
            s->head = s->count = 0;
            s->heldGroup = s->heldKey = 0;
        } else if (!wcscmp(cmd, L"quiet")) {
            if (i + 1 >= argc || (wcscmp(argv[i + 1], L"on") && wcscmp(argv[i + 1], L"off"))) return Usage();
            s->quiet = !wcscmp(argv[i + 1], L"on");
            i += 1;
        } else if (!wcscmp(cmd, L"status")) {
            wprintf(L"plugged %ld held %ld %ld queued %ld\n", s->plugged, s->heldGroup, s->heldKey,
                    s->count);
        } else {
            return Usage();
        }
        if (!ok) {
            fwprintf(stderr, L"KeyStripCtl: queue full\n");
            return 1;
        }
    }
    return 0;
}
