// State shared by the KeyStrip.dll frame simulator and its controller KeyStripCtl.exe.
// It lives in a small file, KeyStrip.ctl, beside the DLL and is mapped by every process
// that uses it, so a test or a shell script steers the simulator inside another process.
// A named mutex derived from the folder guards it: each folder is its own simulated frame.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cwchar>
#include <string>

namespace keystrip {

// kBlockRead holds the caller without any lock; kBlockReadLocked holds it inside the library's
// own device lock, which the library's unload (FreeLibrary) takes as well: a reader ended there
// leaves the lock held, and unloading the library then never returns.
enum ItemKind : LONG { kReport = 1, kFailRead = 2, kBlockRead = 3, kBlockReadLocked = 4 };

struct Item {
    LONG kind;
    LONG a;  // report: group; block: milliseconds
    LONG b;  // report: key number (0 = released)
};

constexpr DWORD kMagic = 0x4B535432;  // "KST2"
constexpr LONG kQueueSize = 64;

struct Shared {
    DWORD magic;
    LONG plugged;          // KeyStripOpen succeeds while nonzero
    LONG heldGroup;        // report returned by a read when the queue is empty
    LONG heldKey;
    LONG head;             // next item to take
    LONG count;            // items queued
    LONG quiet;            // log a read only when its result differs from the last one
    Item queue[kQueueSize];
};

// Folder of a module, without trailing backslash.
inline std::wstring ModuleFolder(HMODULE module) {
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
    if (n == 0 || n >= std::size(path)) return L".";
    std::wstring s(path, n);
    size_t cut = s.find_last_of(L"\\/");
    return cut == std::wstring::npos ? L"." : s.substr(0, cut);
}

// Object name unique to a folder: FNV-1a of the lower-cased full path.
inline std::wstring ObjectName(const std::wstring& folder, const wchar_t* what) {
    wchar_t full[MAX_PATH * 2];
    DWORD n = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    std::wstring f = (n > 0 && n < std::size(full)) ? std::wstring(full, n) : folder;
    uint32_t h = 2166136261u;
    for (wchar_t c : f) {
        c = static_cast<wchar_t>(towlower(c == L'/' ? L'\\' : c));
        h = (h ^ static_cast<uint32_t>(c)) * 16777619u;
    }
    wchar_t name[96];
    swprintf(name, std::size(name), L"Local\\OrvexKeyStripSim_%s_%08x", what, h);
    return name;
}

// The mapped control block of one folder, opened (and created zeroed when new).
class Channel {
public:
    explicit Channel(const std::wstring& folder) {
        mutex_ = CreateMutexW(nullptr, FALSE, ObjectName(folder, L"lock").c_str());
        if (!mutex_) return;
        Lock lock(*this);
        std::wstring path = folder + L"\\KeyStrip.ctl";
        file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) { file_ = nullptr; return; }
        map_ = CreateFileMappingW(file_, nullptr, PAGE_READWRITE, 0, sizeof(Shared), nullptr);
        if (!map_) return;
        view_ = static_cast<Shared*>(MapViewOfFile(map_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
        if (view_ && view_->magic != kMagic) {
            ZeroMemory(view_, sizeof(Shared));
            view_->magic = kMagic;
        }
    }
    ~Channel() {
        if (view_) UnmapViewOfFile(view_);
        if (map_) CloseHandle(map_);
        if (file_) CloseHandle(file_);
        if (mutex_) CloseHandle(mutex_);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool ok() const { return view_ != nullptr; }
    Shared* state() { return view_; }

    class Lock {
    public:
        explicit Lock(Channel& c) : m_(c.mutex_) {
            if (m_ && WaitForSingleObject(m_, 5000) == WAIT_TIMEOUT) m_ = nullptr;
        }
        ~Lock() { if (m_) ReleaseMutex(m_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    private:
        HANDLE m_;
    };

    // Appends an item; false when the queue is full.
    bool Push(const Item& item) {
        Shared* s = view_;
        if (s->count >= kQueueSize) return false;
        s->queue[(s->head + s->count) % kQueueSize] = item;
        ++s->count;
        return true;
    }
    bool Pop(Item* item) {
        Shared* s = view_;
        if (s->count <= 0 || s->count > kQueueSize || s->head < 0 || s->head >= kQueueSize) {
            s->count = 0;
            s->head = 0;
            return false;
        }
        *item = s->queue[s->head];
        s->head = (s->head + 1) % kQueueSize;
        --s->count;
        return true;
    }

private:
    HANDLE mutex_ = nullptr;
    HANDLE file_ = nullptr;
    HANDLE map_ = nullptr;
    Shared* view_ = nullptr;
};

}  // namespace keystrip
