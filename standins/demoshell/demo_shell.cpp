// DemoShell.exe: the user's side of the demo. It plays the shell's tray (recording every tray
// call of the driver and naming the icon it shows), records the input the driver injects, and
// clicks and types as a user would.
//   DemoShell.exe run LOG [DRIVER_EXE]   tray and input recorder, lines appended to LOG, until stop
//   DemoShell.exe click left|right [X Y] click the tray icon (cursor moved to X Y first)
//   DemoShell.exe keys NAME...           type keys (down, up, left, right, enter, escape, a, f1, ...)
//   DemoShell.exe clickin title=TEXT X Y  click at that point of the window's client area
//   DemoShell.exe rect menu|dialog|title=TEXT  print the window's rectangle as WxH+X+Y
//   DemoShell.exe close dialog|title=TEXT       press OK in that dialog
//   DemoShell.exe stop                   end the recorder
#include "testkit/icons.h"
#include "testkit/process.h"
#include "testkit/shell_fake.h"
#include "testkit/text.h"

#include <memory>

#include <cstdio>
#include <cwchar>

namespace {

const wchar_t kSimTitle[] = L"OrvexDemoShell";

struct FileCloser {
    void operator()(HANDLE h) const { if (h != INVALID_HANDLE_VALUE) CloseHandle(h); }
};


class LineLog {
public:
    explicit LineLog(const std::wstring& path)
        : file_(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)),
          start_(GetTickCount64()) {}
    ~LineLog() { FileCloser()(file_); }
    bool ok() const { return file_ != INVALID_HANDLE_VALUE; }
    void Write(const std::wstring& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string bytes = std::to_string(GetTickCount64() - start_) + " " + orvextest::Utf8(line) + "\n";
        DWORD written = 0;
        WriteFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
private:
    HANDLE file_;
    ULONGLONG start_;
    std::mutex mutex_;
};

std::wstring IconName(int id) {
    switch (id) {
        case 149: return L"offline (149)";
        case 155: return L"online (155)";
        case 0: return L"unknown picture";
        default: return L"icon " + std::to_wstring(id);
    }
}

HWND FindSim() {
    return FindWindowW(L"Shell_TrayWnd", kSimTitle);
}

int Run(const std::wstring& logPath, const std::wstring& driverExe) {
    LineLog log(logPath);
    if (!log.ok()) {
        fwprintf(stderr, L"DemoShell: cannot write %ls\n", logPath.c_str());
        return 1;
    }
    std::mutex catalogMutex;
    orvextest::IconCatalog catalog;
    UINT catalogW = 0, catalogH = 0;
    std::vector<int> ids;
    for (int id = 148; id <= 160; ++id) ids.push_back(id);
    ids.push_back(1011);

    orvextest::ShellFake::Options options;
    options.hooks = true;
    options.title = kSimTitle;
    options.onTray = [&](const orvextest::TrayCall& c) {
        std::wstring line = L"tray " + orvextest::KindName(c.kind);
        if (c.uFlags & NIF_ICON) {
            std::lock_guard<std::mutex> lock(catalogMutex);
            if (!driverExe.empty() && (c.iconWidth != catalogW || c.iconHeight != catalogH)) {
                catalog.Load(driverExe, c.iconWidth, c.iconHeight, ids);
                catalogW = c.iconWidth;
                catalogH = c.iconHeight;
            }
            line += L": icon " + IconName(catalog.Find(c.iconBits));
        }
        if (c.uFlags & NIF_TIP) line += L", tip \"" + c.tip + L"\"";
        log.Write(line);
    };
    options.onInput = [&](const orvextest::InputEvent& e) {
        if (!e.injected) return;  // only what a program injected, not the (absent) user
        log.Write(L"input " + orvextest::Describe(e) + (e.own ? L" (typed by the demo)" : L" (injected)"));
    };
    orvextest::ShellFake sim(options);
    if (!sim.ok()) {
        log.Write(L"DemoShell: tray window or hooks not available");
        return 1;
    }
    log.Write(L"ready");
    // Ends when stopped (WM_CLOSE ends the sim's thread) or after ten minutes.
    std::unique_ptr<void, decltype(&CloseHandle)> simThread(
        OpenThread(SYNCHRONIZE, FALSE, GetWindowThreadProcessId(sim.hwnd(), nullptr)), &CloseHandle);
    if (simThread) WaitForSingleObject(simThread.get(), 10 * 60 * 1000);
    log.Write(L"stopped");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fwprintf(stderr, L"usage: DemoShell run LOG [EXE] | click left|right [X Y] | keys NAME... | clickin title=TEXT X Y | "
                         L"rect menu|title=TEXT | close title=TEXT | stop\n");
        return 2;
    }
    std::wstring cmd = argv[1];
    if (cmd == L"run" && argc >= 3) return Run(argv[2], argc >= 4 ? argv[3] : L"");
    if (cmd == L"click" && argc >= 3) {
        HWND sim = FindSim();
        if (!sim) return 3;
        if (argc >= 5) SetCursorPos(_wtoi(argv[3]), _wtoi(argv[4]));
        bool right = wcscmp(argv[2], L"right") == 0;
        DWORD_PTR result = 0;
        SendMessageTimeoutW(sim, orvextest::kClickMessage, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, 0,
                            SMTO_ABORTIFHUNG, 5000, &result);
        if (!SendMessageTimeoutW(sim, orvextest::kClickMessage, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0,
                                 SMTO_ABORTIFHUNG, 5000, &result) || !result)
            return 4;  // no icon to click
        return 0;
    }
    if (cmd == L"keys") {
        std::vector<std::wstring> names(argv + 2, argv + argc);
        return orvextest::TypeKeys(names, 250) ? 0 : 1;
    }
    if (cmd == L"clickin" && argc >= 5 && wcsncmp(argv[2], L"title=", 6) == 0) {
        HWND hwnd = orvextest::FindVisibleWindow(0, nullptr, argv[2] + 6);
        if (!hwnd) return 3;
        SetForegroundWindow(hwnd);
        return orvextest::ClickClient(hwnd, POINT{_wtoi(argv[3]), _wtoi(argv[4])}) ? 0 : 1;
    }
    if ((cmd == L"rect" || cmd == L"close") && argc >= 3) {
        std::wstring what = argv[2];
        RECT r = {};
        if (what == L"menu") {  // the menu with its open submenus
            std::vector<HWND> menus = orvextest::FindVisibleWindows(0, L"#32768", nullptr);
            if (menus.empty() || cmd == L"close") return 3;
            GetWindowRect(menus[0], &r);
            for (HWND m : menus) {
                RECT one;
                GetWindowRect(m, &one);
                UnionRect(&r, &r, &one);
            }
        } else {
            HWND hwnd = nullptr;
            if (what == L"dialog") hwnd = orvextest::FindVisibleWindow(0, L"#32770", nullptr);
            else if (what.compare(0, 6, L"title=") == 0) hwnd = orvextest::FindVisibleWindow(0, nullptr, what.c_str() + 6);
            if (!hwnd) return 3;
            if (cmd == L"close") {
                PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                return 0;
            }
            GetWindowRect(hwnd, &r);
        }
        wprintf(L"%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
        return 0;
    }
    if (cmd == L"stop") {
        HWND sim = FindSim();
        if (!sim) return 3;
        PostMessageW(sim, WM_CLOSE, 0, 0);
        return 0;
    }
    return 2;
}
