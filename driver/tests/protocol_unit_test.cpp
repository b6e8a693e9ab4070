// The program side in process: the application object as the driver object's host, the exit
// notices and the shut-down request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app.h"
#include "engine.h"
#include "protocol.h"
#include "softkey_fakes.h"
#include "tray_menu.h"
#include "testkit/process.h"
#include "testkit/shell_fake.h"

namespace {

using softkey_test::FakePrograms;

// ---- The application as the driver object's host ----------------------------------------

// An application object of the test's own; the driver object it makes goes with the test.
class ApplicationHost : public ::testing::Test {
protected:
    void TearDown() override { ReleaseDriver(); }
    FakePrograms programs;
    COrvexDriverApp app{programs};
};

TEST_F(ApplicationHost, TheToolsLanguageLetterFollowsTheLanguageIndex) {
    const struct {
        int language;
        char letter;
    } rows[] = {{0, 'a'}, {1, 'b'}, {2, 'c'}, {4, 'e'}};
    for (const auto& row : rows) {
        app.m_nLanguageSelect = row.language;
        EXPECT_EQ(app.GetToolLanguageLetter(), row.letter) << "language " << row.language;
    }
}

TEST_F(ApplicationHost, StartUpStores20502InTheLanguageFileWhateverWasStored) {
    wchar_t temp[MAX_PATH] = {}, file[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    GetTempFileNameW(temp, L"oxe", 0, file);
    const std::wstring path = file;
    DeleteFileW(path.c_str());
    app.m_strLanguageFile = path.c_str();
    for (int stored : {20501, 0, -7, 20502, 99999}) {
        SCOPED_TRACE(stored);
        app.m_nDriverSelectType = stored;
        SelectDriverType(app, programs, 20777, false);
        ASSERT_NE(BoundDriverIO(), nullptr);
        EXPECT_EQ(app.m_nDriverSelectType, 20502);
        EXPECT_EQ(GetPrivateProfileIntW(L"Language", L"DriverSelectType", -1, path.c_str()), 20502);
    }
    DeleteFileW(path.c_str());
}

// What the menu shows is the application's as it is now: every caption, list and selection, its
// pictures in order, and whether it reaches a driver object of the IO kind.
TEST(ApplicationMenuModel, TakesTheApplicationsTextsListsSelectionsPicturesAndDriver) {
    class DriverApp : public COrvexDriverApp {
    public:
        COrvexDriver* DriverIO() const override { return driver; }
        COrvexDriver* driver = nullptr;
    };
    class IdleDriver : public COrvexDriver {
    public:
        explicit IdleDriver(IDriverHost& host) : COrvexDriver(host) {}
        int GetDriverKind() override { return kDriverKindIO; }
        int Start() override { return 1; }
        void RunCommand(int) override {}
    };
    DriverApp app;
    const std::pair<CString COrvexDriverApp::*, const wchar_t*> captions[] = {
        {&COrvexDriverApp::m_strAdjust, L"Cal"},       {&COrvexDriverApp::m_strLanguage, L"Lang"},
        {&COrvexDriverApp::m_strInterfacePicture, L"Pic"}, {&COrvexDriverApp::m_strAbout, L"Info"},
        {&COrvexDriverApp::m_strExit, L"Quit"},        {&COrvexDriverApp::m_strTouchPen, L"Pen"},
        {&COrvexDriverApp::m_strDriverType, L"Kind"}};
    for (const auto& [member, text] : captions) app.*member = text;
    for (const wchar_t* t : {L"T0", L"T1"}) app.m_lstAdjustTool.AddTail(t);
    for (const wchar_t* t : {L"L0", L"L1", L"L2"}) app.m_lstLanguageName.AddTail(t);
    for (const wchar_t* t : {L"P0", L"P1", L"P2"}) app.m_lstPointMode.AddTail(t);
    for (const wchar_t* t : {L"S0", L"S1", L"S2"}) app.m_lstSetting.AddTail(t);
    app.m_nLanguageSelect = 2;
    app.m_nPointModeSelect = 1;
    CImage* first = new CImage;
    CImage* second = new CImage;
    app.m_lstBkImage.AddTail(first);  // the application owns its pictures
    app.m_lstBkImage.AddTail(second);
    const CImage banner;

    TrayMenuModel m = app.MenuModel(&banner);
    EXPECT_FALSE(m.kindIO) << "no driver object";
    const std::pair<CString TrayMenuModel::*, const wchar_t*> shown[] = {
        {&TrayMenuModel::adjust, L"Cal"},  {&TrayMenuModel::language, L"Lang"}, {&TrayMenuModel::interfacePicture, L"Pic"},
        {&TrayMenuModel::about, L"Info"},  {&TrayMenuModel::exit, L"Quit"},     {&TrayMenuModel::touchPen, L"Pen"},
        {&TrayMenuModel::driverType, L"Kind"}};
    for (const auto& [member, text] : shown) EXPECT_STREQ(m.*member, text);
    EXPECT_EQ(m.adjustTools, (std::vector<CString>{L"T0", L"T1"}));
    EXPECT_EQ(m.languageNames, (std::vector<CString>{L"L0", L"L1", L"L2"}));
    EXPECT_EQ(m.pointModes, (std::vector<CString>{L"P0", L"P1", L"P2"}));
    EXPECT_EQ(m.settings, (std::vector<CString>{L"S0", L"S1", L"S2"}));
    EXPECT_EQ(m.languageSelect, 2);
    EXPECT_EQ(m.pointModeSelect, 1);
    EXPECT_EQ(m.backgrounds, (std::vector<const CImage*>{first, second}));
    EXPECT_EQ(m.banner, &banner);

    IdleDriver driver(app);
    app.driver = &driver;
    EXPECT_TRUE(app.MenuModel(nullptr).kindIO) << "a driver object of the IO kind";
}

TEST(ApplicationPaths, TheLanguageFileOfAFolderLongerThanMaxPath) {
    std::wstring deep = L"C:\\orvexlong";
    while (deep.size() < 300) deep += L"\\" + std::wstring(40, L'd');
    COrvexDriverApp app;
    app.InitFilePathsIn(CString(deep.c_str()));
    EXPECT_EQ(std::wstring(app.m_strLanguageFile), deep + L"\\OrvexDriver_language.ini");
    EXPECT_EQ(std::wstring(app.m_strBkFolder), deep + L"\\bk\\");
    app.ExitInstance();
}

// The application object as the driver's host, for the soft keys' requests: the whiteboard application from the program folder, and
// no shut-down request while no notify window has been published.
TEST(SoftKeyTable, TheApplicationStartsTheWhiteboardAppAndPostsNothingWithoutItsWindow) {
    FakePrograms programs;
    COrvexDriverApp app(programs);
    app.StartWhiteboardApp();  // what a long press of row 0 or 16 asks for
    EXPECT_EQ(programs.Started(), std::vector<std::string>{"BoardApp.exe"});

    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    app.m_dlgNotify.m_hWnd = window;  // a handle that was never handed over
    app.AskShutdownDialog();  // what a long press of row 15 or 31 asks for
    app.m_dlgNotify.m_hWnd = nullptr;
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window, WM_SHUTDOWNDIALOG, WM_SHUTDOWNDIALOG, PM_REMOVE))
        << "the key thread posts only to the window the dialog published";
    EXPECT_FALSE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE))
        << "nothing lands in the calling thread's own queue";
    DestroyWindow(window);
}

// ---- Exit notices -------------------------------------------------------------------------

using orvextest::Received;

// A hidden top-level window with this title, recording the protocol's messages it receives.
orvextest::ShellFake::Options PeerTitled(const wchar_t* title) {
    orvextest::ShellFake::Options peer;
    peer.tray = false;
    peer.listener = true;
    peer.listenerTitle = title;
    peer.listenFor = {g_uWhiteboardCommandMessage, WM_IR_DRIVER_NOTICE};
    return peer;
}

TEST(ExitNotices, BroadcastFirstThenTheInfraredDriverWindow) {
    const Received broadcast{g_uWhiteboardCommandMessage, 1005, 0};
    const Received irNotice{2045, 106, 0};
    {
        orvextest::ShellFake ir(PeerTitled(L"OrvexDriver_IR"));
        orvextest::ShellFake other(PeerTitled(L"Some peer"));
        ASSERT_TRUE(ir.ok() && other.ok());
        PostExitNotices();
        ASSERT_TRUE(ir.Sync() && other.Sync());
        EXPECT_EQ(ir.Messages(), (std::vector<Received>{broadcast, irNotice}));
        EXPECT_EQ(other.Messages(), (std::vector<Received>{broadcast}));
    }
    {
        orvextest::ShellFake other(PeerTitled(L"Some peer"));
        ASSERT_TRUE(other.ok());
        PostExitNotices();  // no "OrvexDriver_IR": only the broadcast
        ASSERT_TRUE(other.Sync());
        EXPECT_EQ(other.Messages(), (std::vector<Received>{broadcast}));
    }
}

// ---- Shut-down request --------------------------------------------------------------------

TEST(OsVersionCode, MapsTheFourKnownVersionsAndNothingElse) {
    struct {
        DWORD platform, major, minor;
        int code;
    } rows[] = {
        /* 0 */ {VER_PLATFORM_WIN32_NT, 5, 1, 2},
        /* 1 */ {VER_PLATFORM_WIN32_NT, 5, 2, 3},
        /* 2 */ {VER_PLATFORM_WIN32_NT, 6, 0, 4},
        /* 3 */ {VER_PLATFORM_WIN32_NT, 6, 1, 5},
        /* 4 */ {VER_PLATFORM_WIN32_NT, 6, 2, 0},
        /* 5 */ {VER_PLATFORM_WIN32_NT, 6, 3, 0},
        /* 6 */ {VER_PLATFORM_WIN32_NT, 10, 0, 0},
        /* 7 */ {VER_PLATFORM_WIN32_NT, 5, 0, 0},
        /* 8 */ {VER_PLATFORM_WIN32_NT, 4, 0, 0},
        /* 9 */ {VER_PLATFORM_WIN32_WINDOWS, 5, 1, 0},
        /* 10 */ {VER_PLATFORM_WIN32_WINDOWS, 6, 1, 0},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(OsVersionCodeOf(rows[i].platform, rows[i].major, rows[i].minor), rows[i].code);
    }
}

// The shut-down dialog on a given version code, recording the calls instead of making them.
class RecordingShutdownDialog : public seams::IShutdownDialog {
public:
    struct Call {
        int args;
        FARPROC dialog;
        HWND owner;
        DWORD arg;
    };
    int VersionCode() override { return versionCode; }
    void CallOneArg(FARPROC f, HWND h) override { calls.push_back({1, f, h, 0}); }
    void CallTwoArgs(FARPROC f, HWND h, DWORD a) override { calls.push_back({2, f, h, a}); }
    int versionCode = 0;
    std::vector<Call> calls;
};

TEST(ShutdownDialog, OrdinalSixtyInItsOneOrTwoArgumentForm) {
    RecordingShutdownDialog dialog;
    const FARPROC ordinal60 = GetProcAddress(GetModuleHandleW(L"shell32.dll"), MAKEINTRESOURCEA(60));
    ASSERT_NE(ordinal60, nullptr);
    struct {
        int code, args;
    } rows[] = {{0, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        dialog.calls.clear();
        dialog.versionCode = row.code;
        ShowShutdownDialog(dialog);
        ASSERT_EQ(dialog.calls.size(), 1u);
        EXPECT_EQ(dialog.calls[0].args, row.args);
        EXPECT_EQ(dialog.calls[0].dialog, ordinal60);
        EXPECT_EQ(dialog.calls[0].owner, GetDesktopWindow());
        EXPECT_EQ(dialog.calls[0].arg, 0u);
    }
}

}  // namespace
