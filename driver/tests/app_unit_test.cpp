// The application object in process: the driver object's host (the tool language, the stored
// driver type, the soft keys' requests), what its menu shows, and its files' paths.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "engine.h"
#include "protocol.h"
#include "softkey_fakes.h"
#include "stored_driver_types.h"
#include "tray_menu.h"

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
    for (int stored : kStoredDriverTypes) {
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

// The application object as the driver's host, for the soft keys' requests: the whiteboard
// application from the program folder, and no shut-down request while no notify window has been
// published.
TEST_F(ApplicationHost, StartsTheWhiteboardAppAndPostsNothingWithoutItsWindow) {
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

}  // namespace
