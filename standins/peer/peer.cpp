// OrvexPeer.exe: a peer of the driver's window-message protocol, for tests and the demo.
//
//   OrvexPeer.exe post|send <message> <wParam> <lParam> [driver|broadcast|title=<text>]
//       Posts (or sends, 5 s time-out) one message. <message> is a registered name
//       ("UWM_ZUNABOARD", "Zuna-Lumaspan Whiteboard Command", "ZUNAStudio_IO_COMMAND"), one of the
//       short forms board, whiteboard, studio, or a number. The target defaults to the driver's
//       window, found by its instance property. Records "posted ..." or "sent ... result <r>";
//       exit code 2 when the target window is not found, 3 when the call failed.
//   OrvexPeer.exe listen [title [seconds]]
//       Creates a hidden top-level window titled <title> (default "OrvexDriver_IR"), records
//       "ready <title>", then "msg <name> <wParam> <lParam>" for every message it receives from
//       WM_USER up (named by its registered name when it has one). Ends on WM_CLOSE or after
//       <seconds> (120 by default).
//   OrvexPeer.exe signal-service
//       Opens and signals the named event "Global\OrvexBoard_Service".
// Every line goes to OrvexPeer.log beside the program.
#include "names.h"
#include "standin_log.h"
#include <shellapi.h>
#include <cwchar>
#include <memory>
#include <vector>

namespace {

const wchar_t kBoardMessage[] = ORVEX_BOARD_MESSAGE;
const wchar_t kWhiteboardMessage[] = ORVEX_WHITEBOARD_COMMAND_MESSAGE;
const wchar_t kStudioMessage[] = ORVEX_STUDIO_COMMAND_MESSAGE;

void Record(const std::wstring& line) { standin::Log(nullptr, line); }

UINT MessageFromArgument(const std::wstring& arg) {
    if (arg == L"board") return RegisterWindowMessageW(kBoardMessage);
    if (arg == L"whiteboard") return RegisterWindowMessageW(kWhiteboardMessage);
    if (arg == L"studio") return RegisterWindowMessageW(kStudioMessage);
    wchar_t* end = nullptr;
    unsigned long number = wcstoul(arg.c_str(), &end, 0);
    if (!arg.empty() && end && *end == L'\0') return static_cast<UINT>(number);
    return RegisterWindowMessageW(arg.c_str());
}

std::wstring MessageName(UINT message) {
    if (message >= 0xC000 && message <= 0xFFFF) {
        wchar_t name[256] = {};
        if (GetClipboardFormatNameW(message, name, ARRAYSIZE(name)) > 0) return name;
    }
    return std::to_wstring(message);
}

std::wstring Describe(UINT message, WPARAM w, LPARAM l) {
    return MessageName(message) + L" " + std::to_wstring(static_cast<unsigned long long>(w)) + L" " +
           std::to_wstring(static_cast<long long>(l));
}

BOOL CALLBACK FindDriverWindow(HWND hwnd, LPARAM param) {
    if (GetPropW(hwnd, ORVEX_INSTANCE_PROPERTY)) {
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND TargetFromArgument(const std::wstring& arg) {
    if (arg == L"broadcast") return HWND_BROADCAST;
    if (arg.compare(0, 6, L"title=") == 0) return FindWindowW(nullptr, arg.c_str() + 6);
    HWND found = nullptr;
    EnumWindows(FindDriverWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

int Deliver(bool send, const std::vector<std::wstring>& args) {
    if (args.size() < 5) return 1;
    UINT message = MessageFromArgument(args[2]);
    WPARAM w = static_cast<WPARAM>(wcstoull(args[3].c_str(), nullptr, 0));
    LPARAM l = static_cast<LPARAM>(wcstoll(args[4].c_str(), nullptr, 0));
    HWND target = TargetFromArgument(args.size() > 5 ? args[5] : L"driver");
    if (!target) {
        Record(L"notfound " + Describe(message, w, l));
        return 2;
    }
    if (send) {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(target, message, w, l, SMTO_ABORTIFHUNG, 5000, &result)) {
            Record(L"failed " + Describe(message, w, l));
            return 3;
        }
        Record(L"sent " + Describe(message, w, l) + L" result " + std::to_wstring(static_cast<long long>(result)));
        return 0;
    }
    if (!PostMessageW(target, message, w, l)) {
        Record(L"failed " + Describe(message, w, l));
        return 3;
    }
    Record(L"posted " + Describe(message, w, l));
    return 0;
}

LRESULT CALLBACK ListenerProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message >= WM_USER) {
        Record(L"msg " + Describe(message, w, l));
        return 0;
    }
    if (message == WM_CLOSE) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, w, l);
}

int Listen(const std::vector<std::wstring>& args) {
    std::wstring title = args.size() > 2 ? args[2] : ORVEX_IR_WINDOW_TITLE;
    // A listener left behind must not live on; a slow machine's session asks for longer.
    const long seconds = args.size() > 3 ? wcstol(args[3].c_str(), nullptr, 10) : 0;
    const UINT lifetimeMs = seconds > 0 ? static_cast<UINT>(seconds) * 1000u : 120000u;
    // Registered here too, so the names resolve in MessageName even before the driver runs.
    RegisterWindowMessageW(kBoardMessage);
    RegisterWindowMessageW(kWhiteboardMessage);
    RegisterWindowMessageW(kStudioMessage);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ListenerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OrvexPeerListener";
    if (!RegisterClassW(&wc)) return 3;
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                wc.hInstance, nullptr);
    if (!hwnd) return 3;
    SetTimer(hwnd, 1, lifetimeMs, nullptr);
    Record(L"ready " + title);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == hwnd) {
            DestroyWindow(hwnd);
            continue;
        }
        DispatchMessageW(&msg);
    }
    Record(L"closed " + title);
    return 0;
}

int SignalService() {
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Global\\OrvexBoard_Service");
    if (!event) {
        Record(L"notfound service");
        return 2;
    }
    std::unique_ptr<void, decltype(&CloseHandle)> owner(event, &CloseHandle);
    SetEvent(event);
    Record(L"signalled service");
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 1;
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    if (args.size() < 2) return 1;
    if (args[1] == L"post") return Deliver(false, args);
    if (args[1] == L"send") return Deliver(true, args);
    if (args[1] == L"listen") return Listen(args);
    if (args[1] == L"signal-service") return SignalService();
    return 1;
}
