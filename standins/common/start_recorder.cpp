// A stand-in program (PanelTool.exe, BoardApp.exe): records how it was started and ends.
#include "standin_log.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    standin::Log(nullptr, std::wstring(L"cmdline ") + GetCommandLineW());
    wchar_t cwd[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(ARRAYSIZE(cwd), cwd);
    standin::Log(nullptr, std::wstring(L"cwd ") + cwd);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    GetStartupInfoW(&si);
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1;
    standin::Log(nullptr, L"show " + std::to_wstring(show));
    return 0;
}
