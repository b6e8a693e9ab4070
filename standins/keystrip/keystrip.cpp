// KeyStrip.dll stand-in: a scriptable soft-key frame. KeyStripCtl.exe (or a test, through
// simstate.h) plugs and unplugs the frame and queues what the next reads return; every call
// the DLL receives is appended to KeyStrip.log beside it, one line per event.
#include "simstate.h"
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

HMODULE g_module = nullptr;
std::unique_ptr<keystrip::Channel> g_channel;
HANDLE g_log = INVALID_HANDLE_VALUE;
volatile LONG g_open = 0;  // this process opened the device and has not closed it since
// The device lock of a real driver library: held by a read that waits for the device
// (kBlockReadLocked) and taken by the library's unload to shut the device down.
CRITICAL_SECTION g_deviceLock;

long long NowMicroseconds() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<long long>(c.QuadPart / f.QuadPart * 1000000 +
                                  (c.QuadPart % f.QuadPart) * 1000000 / f.QuadPart);
}

// One line per event, written straight through so a reader never sees a partial record.
void Log(const char* fmt, ...) {
    if (g_log == INVALID_HANDLE_VALUE) return;
    char line[256];
    int n = snprintf(line, sizeof line, "%lld %lu %lu ", NowMicroseconds(),
                     GetCurrentProcessId(), GetCurrentThreadId());
    va_list ap;
    va_start(ap, fmt);
    int m = vsnprintf(line + n, sizeof line - n - 2, fmt, ap);
    va_end(ap);
    if (n < 0 || m < 0) return;
    n += (m < static_cast<int>(sizeof line) - n - 2) ? m : static_cast<int>(sizeof line) - n - 3;
    line[n++] = '\r';
    line[n++] = '\n';
    DWORD written = 0;
    WriteFile(g_log, line, static_cast<DWORD>(n), &written, nullptr);
}

// The last read's result, for the quiet log; touched by the reading thread only.
struct LastRead {
    LONG ok = -1, group = -1, key = -1;
} g_lastRead;

void LogRead(LONG ok, LONG group, LONG key, const char* why, bool quiet) {
    if (quiet && g_lastRead.ok == ok && g_lastRead.group == group && g_lastRead.key == key) return;
    g_lastRead = {ok, group, key};
    if (ok)
        Log("read 1 %ld %ld", group, key);
    else
        Log("read 0 %s", why);
}

}  // namespace

extern "C" {

int WINAPI KeyStripOpen() {
    int present = 0;
    if (g_channel && g_channel->ok()) {
        keystrip::Channel::Lock lock(*g_channel);
        present = g_channel->state()->plugged != 0;
    }
    InterlockedExchange(&g_open, present);
    Log("open %d", present);
    return present;
}

int WINAPI ReadKeyStripInfo(int* group, unsigned char* key) {
    if (!group || !key || !g_channel || !g_channel->ok()) {
        Log("read 0 badcall");
        return 0;
    }
    volatile keystrip::Shared* shared = g_channel->state();
    bool quiet = shared->quiet != 0;
    // Nothing queued: the frame's state is read without the lock, as a device would report
    // it, so an idle poll costs little.
    if (shared->count == 0) {
        LONG plugged = shared->plugged, g = shared->heldGroup, k = shared->heldKey;
        if (!plugged || !g_open) {
            LogRead(0, 0, 0, plugged ? "closed" : "unplugged", quiet);
            return 0;
        }
        *group = g;
        *key = static_cast<unsigned char>(k);
        LogRead(1, g, k, "", quiet);
        return 1;
    }
    keystrip::Item item{};
    bool queued;
    {
        keystrip::Channel::Lock lock(*g_channel);
        keystrip::Shared* s = g_channel->state();
        if (!s->plugged || !g_open) {
            LogRead(0, 0, 0, s->plugged ? "closed" : "unplugged", false);
            return 0;
        }
        queued = g_channel->Pop(&item);
    }
    if (queued && item.kind == keystrip::kFailRead) {
        LogRead(0, 0, 0, "fail", false);
        return 0;
    }
    if (queued && item.kind == keystrip::kBlockRead) {
        // A stuck device: hold the caller without holding the channel lock, so the
        // caller may be terminated here without leaving the lock abandoned.
        DWORD ms = item.a > 0 ? static_cast<DWORD>(item.a) : 0;
        Log("read block %lu", ms);
        Sleep(ms);
        Log("read unblock");
    }
    if (queued && item.kind == keystrip::kBlockReadLocked) {
        // A stuck device inside the device lock: a caller terminated here leaves it held.
        DWORD ms = item.a > 0 ? static_cast<DWORD>(item.a) : 0;
        EnterCriticalSection(&g_deviceLock);
        Log("read lockblock %lu", ms);
        Sleep(ms);
        Log("read unblock");
        LeaveCriticalSection(&g_deviceLock);
    }
    LONG g, k;
    {
        keystrip::Channel::Lock lock(*g_channel);
        keystrip::Shared* s = g_channel->state();
        if (queued && item.kind == keystrip::kReport) {
            s->heldGroup = item.a;
            s->heldKey = item.b;
        }
        g = s->heldGroup;
        k = s->heldKey;
    }
    *group = g;
    *key = static_cast<unsigned char>(k);
    LogRead(1, g, k, "", false);
    return 1;
}

int WINAPI KeyStripClose() {
    InterlockedExchange(&g_open, 0);
    Log("close");
    return 1;
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        InitializeCriticalSection(&g_deviceLock);
        DisableThreadLibraryCalls(instance);
        std::wstring folder = keystrip::ModuleFolder(instance);
        g_log = CreateFileW((folder + L"\\KeyStrip.log").c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        g_channel = std::make_unique<keystrip::Channel>(folder);
        Log("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        if (!reserved) {
            // Unloaded by FreeLibrary: shut the device down under its lock. (At process exit
            // the other threads are gone and no lock may be taken.)
            EnterCriticalSection(&g_deviceLock);
            Log("detach device");
            LeaveCriticalSection(&g_deviceLock);
            DeleteCriticalSection(&g_deviceLock);
        }
        Log("detach");
        g_channel.reset();
        if (g_log != INVALID_HANDLE_VALUE) CloseHandle(g_log);
        g_log = INVALID_HANDLE_VALUE;
    }
    return TRUE;
}
