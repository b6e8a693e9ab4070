// OrvexDriver.exe as users start it, under Wine's null graphics driver with a fake tray.
#include <gtest/gtest.h>
#include "testkit/driver_in_folder.h"
#include "testkit/process.h"
#include "testkit/text.h"
#include "testkit/icons.h"
#include "testkit/shell_fake.h"
#include "names.h"
#include <shellapi.h>
#include <algorithm>
#include <thread>

using namespace orvextest;

namespace {
// Written out here instead of taken from the driver, so a change of the callback message there
// shows up as a failed comparison.
constexpr UINT kTrayCallback = WM_USER + 200;
constexpr WPARAM kExitCommand = ID_TRAY_EXIT;

// Builds a one-language ini, with language 0 selected. The tests expect szTip back as the icon's
// tooltip and as the caption of the driver's messages, key 6 on the notice's button and
// szFindDriverTip as the already-running text.
std::wstring LanguageFile(const std::wstring& tip, const std::wstring& ok = L"OK",
                          const std::wstring& running = L"Already running") {
    return L"[Language]\r\nLanguageCount=1\r\nLanguageSelect=0\r\nLanguage_0=Test\r\n[Language_0]\r\nszTip=" + tip +
           L"\r\n6=" + ok + L"\r\nszFindDriverTip=" + running + L"\r\n";
}

// Keeps the order in which the shell got the calls, so the first and last entries can be checked
// by position.
std::vector<TrayCall> CallsFrom(ShellFake& tray, DWORD pid) {
    std::vector<TrayCall> mine;
    for (const TrayCall& c : tray.Calls())
        if (c.sender == pid)
            mine.push_back(c);
    return mine;
}

size_t CountKind(const std::vector<TrayCall>& calls, int kind) {
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [kind](const TrayCall& c) { return c.kind == kind; }));
}

// Ends a running driver the way its Exit command does, and checks it went.
void ExitDriver(Process& p, HWND hWnd) {
    // Posted, not sent: the call returns at once, and the wait for the exit code below is what
    // shows that the command was handled.
    PostMessageW(hWnd, WM_COMMAND, kExitCommand, 0);
    EXPECT_EQ(p.WaitExit(), 0u);
}

// Posts a board state (idle, the picture a driver without a frame shows) and waits until the
// shell gets its picture: every message posted to the window before it has been handled then.
bool PostedMessagesHandled(ShellFake& tray, HWND hWnd, DWORD pid) {
    // Counted before the post, so pictures sent earlier cannot satisfy the wait: with 2 before,
    // only a third one ends it.
    const size_t before = CountKind(CallsFrom(tray, pid), TrayCall::Modify);
    // A registered message name gives the same number in every process of the session, so the
    // driver recognises the one made here.
    if (!PostMessageW(hWnd, RegisterWindowMessageW(L"Zuna-Lumaspan Whiteboard Command"), 1006, 0)) return false;
    return tray.WaitFor([&](const std::vector<TrayCall>& all) {
        std::vector<TrayCall> mine;
        for (const TrayCall& c : all)
            if (c.sender == pid) mine.push_back(c);
        return CountKind(mine, TrayCall::Modify) > before;
    });
}

// A dialog (or message box) of the process: its caption and its controls' texts.
struct SeenDialog {
    // Stays null when no dialog appeared in time, so callers check it before they use the rest.
    HWND hWnd = nullptr;
    std::wstring caption;
    std::vector<std::wstring> texts;
};

SeenDialog WaitForDialog(DWORD pid) {
    SeenDialog d;
    // #32770 is the window class of every standard dialog, message boxes included, so this one
    // search serves both.
    d.hWnd = WaitForWindow(pid, L"#32770", nullptr, 20s);
    // Shown, and answering from its modal loop: its initialisation has run.
    if (d.hWnd && WaitUntil([&] { return IsWindowVisible(d.hWnd) && AnswersWithin(d.hWnd); }, 20s)) {
        d.caption = WindowText(d.hWnd);
        d.texts = ChildTexts(d.hWnd);
    }
    // A dialog that was found but never became visible and responsive comes back with its handle
    // and no texts, so the caller's text checks fail.
    return d;
}

bool Contains(const std::vector<std::wstring>& v, const std::wstring& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Waits for the process's message box, checks its caption and that it says `text`, and presses OK.
void AnswerMessageBox(const Process& p, const std::wstring& caption, const std::wstring& text) {
    SeenDialog box = WaitForDialog(p.pid());
    // A fatal assertion leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to end their test as well.
    ASSERT_NE(box.hWnd, nullptr);
    EXPECT_EQ(box.caption, caption);
    EXPECT_TRUE(Contains(box.texts, text));
    PressOk(box.hWnd);
}
}  // namespace

TEST(DriverProcess, TrayIconAndInstancePropertyLiveFromStartToExit) {
    // Made before the driver starts, so that the icon call made during start-up is recorded too.
    ShellFake tray;
    ASSERT_TRUE(tray.ok());
    DriverInFolder run;
    ASSERT_TRUE(run.Launch({L"", false, LanguageFile(L"Board tip")}, &tray)) << Utf8(run.error());
    const DriverFolder& folder = run.folder;
    Process& p = run.process;
    const HWND hWnd = run.window;

    std::vector<TrayCall> calls = CallsFrom(tray, p.pid());
    ASSERT_EQ(calls.size(), 1u);
    const TrayCall& add = calls[0];
    EXPECT_EQ(add.hWnd, hWnd);
    EXPECT_EQ(add.uID, 149u);
    EXPECT_EQ(add.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(add.uCallbackMessage, kTrayCallback);
    EXPECT_EQ(add.tip, L"Board tip");
    ASSERT_TRUE(add.hasIcon);
    EXPECT_EQ(add.iconBits, ProgramIconBits(folder.exe(), 149)) << "the offline picture";
    // Icon 155 must differ from the one shown; a driver that starts with that picture fails here.
    EXPECT_NE(add.iconBits, ProgramIconBits(folder.exe(), 155));

    // Keys and close requests that must not end the driver.
    PostMessageW(hWnd, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    // In the last argument the low word is the repeat count and the next byte the scan code (1 for
    // Escape, 1C for Enter). The leading C sets the two top bits, which mark a key that was down
    // and is now released.
    PostMessageW(hWnd, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    PostMessageW(hWnd, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(hWnd, WM_KEYUP, VK_RETURN, 0xC01C0001);
    PostMessageW(hWnd, WM_COMMAND, IDOK, 0);
    // The leading 2 is bit 29, the Alt flag, and 3E is the scan code of F4.
    PostMessageW(hWnd, WM_SYSKEYDOWN, VK_F4, 0x203E0001);  // with Alt held
    PostMessageW(hWnd, WM_SYSKEYUP, VK_F4, 0xE03E0001);
    PostMessageW(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(hWnd, WM_CLOSE, 0, 0);
    // Messages posted from one thread to one window are taken in order, so once this later post is
    // handled, the driver has already dealt with the keys and close requests above.
    ASSERT_TRUE(PostedMessagesHandled(tray, hWnd, p.pid())) << "a later post was never handled";
    EXPECT_TRUE(p.Running());
    EXPECT_TRUE(IsWindow(hWnd));
    EXPECT_NE(GetPropW(hWnd, kInstanceProp), nullptr);
    EXPECT_EQ(CountKind(CallsFrom(tray, p.pid()), TrayCall::Delete), 0u);

    ExitDriver(p, hWnd);
    calls = CallsFrom(tray, p.pid());  // the window is gone, so match by handle
    calls = tray.Calls();
    ASSERT_FALSE(calls.empty());
    // The removal has to be the last call: a picture or a new icon sent after it would fail here.
    EXPECT_EQ(calls.back().kind, TrayCall::Delete);
    EXPECT_EQ(calls.back().uID, 149u);
    // Only the handle's value is compared; it no longer names a window by now.
    EXPECT_EQ(calls.back().hWnd, hWnd);
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_TRUE(WindowsOf(p.pid(), nullptr, kInstanceProp).empty());
}

TEST(DriverProcess, TooltipIsCutTo127Characters) {
    ShellFake tray;
    ASSERT_TRUE(tray.ok());
    std::wstring tip;
    for (int i = 0; i < 200; ++i)
        tip += static_cast<wchar_t>(L'A' + i % 26);
    DriverInFolder run;
    ASSERT_TRUE(run.Launch({L"", false, LanguageFile(tip)}, &tray)) << Utf8(run.error());
    // The shell's tip field holds 128 characters including the terminator, which leaves 127. The
    // letters repeat every 26, so the last one kept is at index 126, and 126 % 26 = 22 gives W.
    EXPECT_EQ(tray.Calls().front().tip, tip.substr(0, 127));
    ExitDriver(run.process, run.window);
}

TEST(DriverProcess, ShellRestartGetsTheIconAgain) {
    ShellFake tray;
    ASSERT_TRUE(tray.ok());
    DriverInFolder run;
    ASSERT_TRUE(run.Launch({L"", false, LanguageFile(L"Again")}, &tray)) << Utf8(run.error());
    // The shell announces its restart to every top-level window.
    PostMessageW(run.window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    // The count includes the icon from start-up, so 2 means one new Add, which is then read as
    // calls[1].
    ASSERT_TRUE(tray.WaitForCount(TrayCall::Add, 2, 10s));
    std::vector<TrayCall> calls = tray.Calls();
    EXPECT_EQ(calls[1].uID, 149u);
    EXPECT_EQ(calls[1].tip, L"Again");
    EXPECT_EQ(calls[1].uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(calls[1].iconBits, calls[0].iconBits);
    ExitDriver(run.process, run.window);
}

TEST(DriverProcess, SecondStartShowsItsOwnNoticeAndLeavesTheFirstRunning) {
    ShellFake tray;
    ASSERT_TRUE(tray.ok());
    DriverFolder first, second;
    // The two folders differ in every text, so the notice shows whose language file it was read
    // from.
    ASSERT_TRUE(first.WriteLanguageFile(LanguageFile(L"First tip", L"First OK", L"First running")));
    ASSERT_TRUE(second.WriteLanguageFile(LanguageFile(L"Second tip", L"Second OK", L"Second running")));
    Process one;
    ASSERT_TRUE(one.Start(first.exe()));
    HWND hWnd = WaitForDriverWindow(one.pid());
    ASSERT_NE(hWnd, nullptr);
    // The first driver's icon must be up before the second starts; otherwise the count of one call
    // at the end would prove nothing.
    ASSERT_TRUE(tray.WaitForCount(TrayCall::Add, 1));

    Process two;
    ASSERT_TRUE(two.Start(second.exe()));
    SeenDialog notice = WaitForDialog(two.pid());
    ASSERT_NE(notice.hWnd, nullptr);
    EXPECT_EQ(notice.caption, L"Second tip");
    EXPECT_TRUE(Contains(notice.texts, L"Second running"));
    EXPECT_TRUE(Contains(notice.texts, L"Second OK"));
    // GetDlgItem gives null for a missing control and GetDlgCtrlID then gives 0, so a missing icon
    // fails the comparison.
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(notice.hWnd, 1011)), 1011) << "the notice's icon control";
    PressOk(notice.hWnd);
    EXPECT_EQ(two.WaitExit(), 0u);

    EXPECT_TRUE(one.Running());
    EXPECT_NE(GetPropW(hWnd, kInstanceProp), nullptr);
    std::vector<TrayCall> calls = tray.Calls();
    // These calls are not filtered by process, so one from the second driver would be counted as
    // well.
    ASSERT_EQ(calls.size(), 1u) << "the second start neither added nor removed an icon";
    ExitDriver(one, hWnd);
}

TEST(DriverProcess, SecondStartWithoutAWindowShowsThePlainMessage) {
    // The semaphore is held, but no window carries the property.
    HANDLE held = CreateSemaphoreW(nullptr, 1, 1, kInstanceProp);
    ASSERT_NE(held, nullptr);
    // CreateSemaphoreW also succeeds when the name exists and tells so only through the last
    // error, so a valid handle alone does not prove that the name was free.
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "no driver may run now";
    DriverFolder folder;
    ASSERT_TRUE(folder.WriteLanguageFile(LanguageFile(L"Plain tip", L"OK", L"Plain running")));
    Process p;
    ASSERT_TRUE(p.Start(folder.exe()));
    ASSERT_NO_FATAL_FAILURE(AnswerMessageBox(p, L"Plain tip", L"Plain running"));
    EXPECT_EQ(p.WaitExit(), 0u);
    EXPECT_TRUE(WindowsOf(p.pid(), nullptr, kInstanceProp).empty());
    // The name disappears with its last handle, so drivers started by later tests are not taken
    // for second ones.
    CloseHandle(held);
}

TEST(DriverProcess, MissingLanguageFileIsReportedOnceUnderTheProgramName) {
    ShellFake tray;
    ASSERT_TRUE(tray.ok());
    DriverFolder folder;  // no language file
    Process p;
    ASSERT_TRUE(p.Start(folder.exe()));
    ASSERT_NO_FATAL_FAILURE(AnswerMessageBox(p, L"OrvexDriver", L"没有找到多语言配置文件，使用默认语言！"));

    HWND hWnd = WaitForDriverWindow(p.pid());
    ASSERT_NE(hWnd, nullptr);
    ASSERT_TRUE(tray.WaitForCount(TrayCall::Add, 1));
    // With no file to read szTip from, the tooltip is the driver's built-in text.
    EXPECT_EQ(tray.Calls().front().tip, L"白板驱动");
    // A second message would be up before the window handles a post from its message loop.
    ASSERT_TRUE(PostedMessagesHandled(tray, hWnd, p.pid())) << "a later post was never handled";
    EXPECT_TRUE(WindowsOf(p.pid(), L"#32770", nullptr).size() == 1u) << "only the notify window: no second message";
    ExitDriver(p, hWnd);
}
