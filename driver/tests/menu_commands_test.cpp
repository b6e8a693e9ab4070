// The tray menu's commands, sent as WM_COMMAND through the notify window's message map to an
// application object in a temporary program folder: the files they write (and leave alone), the
// state after, what they ask of the driver object and the tray tips they send. Runs on Wine's
// null display, where this test owns the shell's tray window.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app.h"
#include "menu_fixture.h"
#include "testkit/process.h"
#include "testkit/icons.h"
#include "testkit/shell_fake.h"
#include "notify_dlg.h"
#include "protocol.h"
#include "tray_menu.h"

using namespace menutest;

namespace {

// The application with a driver object of its own, the one its menu's commands reach.
class CommandApp : public COrvexDriverApp {
public:
    COrvexDriver* DriverIO() const override { return driver.get(); }
    // Gives the application a recording driver object of kind 4446.
    RecordingDriver& AddDriver() {
        driver = std::make_unique<RecordingDriver>(kDriverKindIO, *this);
        return *driver;
    }
    // A menu command, through the notify window's message map.
    void Command(UINT id) { m_dlgNotify.WindowProc(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    std::unique_ptr<RecordingDriver> driver;
};

std::string ReadFile(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? "<none>" : orvextest::ReadBytes(path);
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = fd.cFileName;
            if (n != L"." && n != L"..") names.push_back(n);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int ReadInt(const std::wstring& file, LPCWSTR section, LPCWSTR key) {
    return static_cast<int>(GetPrivateProfileIntW(section, key, -99, file.c_str()));
}

// A language file of three languages, each with its own texts.
const char kLanguageFile[] =
    "[Language]\r\n"
    "LanguageCount=3\r\n"
    "LanguageSelect=0\r\n"
    "InterfaceSelect=0\r\n"
    "DriverSelectType=20502\r\n"
    "Language_0=zh\r\n"
    "Language_1=en\r\n"
    "Language_2=de\r\n"
    "[Language_0]\r\n"
    "0=Calib0\r\n1=Lang0\r\n2=About0\r\n3=Exit0\r\n4=Pict0\r\nszTip=Tip0\r\nTouchPen=Pen0\r\n"
    "sLanguage_0=Chinese\r\nsLanguage_1=English\r\nsLanguage_2=German\r\n"
    "[Language_1]\r\n"
    "0=Calib1\r\n1=Lang1\r\n2=About1\r\n3=Exit1\r\n4=Pict1\r\nszTip=Tip1\r\nTouchPen=Pen1\r\n"
    "sLanguage_0=Chinesisch\r\nsLanguage_1=Englisch\r\nsLanguage_2=Deutsch\r\n"
    "[Language_2]\r\n"
    "0=Calib2\r\n1=Lang2\r\n2=About2\r\n3=Exit2\r\n4=Pict2\r\nszTip=Tip2\r\nTouchPen=Pen2\r\n"
    "sLanguage_0=Chinois\r\nsLanguage_1=Anglais\r\nsLanguage_2=Allemand\r\n";

// The tips the driver sent to the shell, in order.
std::vector<std::wstring> TipsSent(orvextest::ShellFake& tray) {
    std::vector<std::wstring> tips;
    for (const orvextest::TrayCall& call : tray.Calls())
        if (call.kind == orvextest::TrayCall::Modify && (call.uFlags & NIF_TIP)) tips.push_back(call.tip);
    return tips;
}

class MenuCommands : public ::testing::Test {
protected:
    void SetUp() override {
        languageFile_ = folder_ + L"\\OrvexDriver_language.ini";
        quorin_ = folder_ + L"\\Quorin.ini";
        ASSERT_TRUE(orvextest::WriteBytes(languageFile_, kLanguageFile));
        ASSERT_TRUE(tray_.ok());
    }
    // An application started in the folder: its language file loaded (stored driver type 20502,
    // language 0, picture 0), its tray record as the window's creation fills it.
    void Start(CommandApp& app) {
        app.InitFilePathsIn(CString(folder_.c_str()));
        app.LoadLanguage(-1);
        NOTIFYICONDATAW& nid = app.m_dlgNotify.m_nid;
        nid.cbSize = sizeof(NOTIFYICONDATAW);
        nid.hWnd = tray_.hwnd();
        nid.uID = kTrayIconId;
    }

    orvextest::ShellFake tray_;
    orvextest::TempFolder temp_{L"menu"};
    const std::wstring& folder_ = temp_.path();
    std::wstring languageFile_, quorin_;
};

// Languages: a change writes Quorin.ini first, then LanguageSelect, reloads the section and
// refreshes the tip; the current language writes nothing and reloads nothing.
TEST_F(MenuCommands, LanguageChoice) {
    CommandApp app;
    RecordingDriver* driver = &app.AddDriver();
    Start(app);
    ASSERT_EQ(app.m_strAdjust, L"Calib0");
    driver->calls.clear();

    // Quorin.ini already holds the index when the loader reaches its end.
    static std::wstring* quorin = &quorin_;
    static int seenAtReload;
    seenAtReload = -1;
    driver->onLanguageChanged = [] { seenAtReload = ReadInt(*quorin, L"Quorin_Config", L"Language"); };

    app.Command(ID_TRAY_LANGUAGE_FIRST + 2);
    EXPECT_EQ(ReadInt(quorin_, L"Quorin_Config", L"Language"), 2);
    EXPECT_EQ(seenAtReload, 2);
    EXPECT_EQ(ReadInt(languageFile_, L"Language", L"LanguageSelect"), 2);
    EXPECT_EQ(app.m_nLanguageSelect, 2);
    EXPECT_EQ(app.m_strAdjust, L"Calib2");
    EXPECT_EQ(app.m_lstLanguageName.GetHead(), L"Chinois");
    EXPECT_EQ(driver->calls, std::vector<std::wstring>{L"OnLanguageChanged"});
    EXPECT_EQ(TipsSent(tray_), std::vector<std::wstring>{L"Tip2"});

    // The current language again: nothing written, nothing reloaded, no tip.
    DeleteFileW(quorin_.c_str());
    const std::string afterChange = ReadFile(languageFile_);
    driver->calls.clear();
    tray_.Clear();
    app.m_strAdjust = L"unchanged";
    app.Command(ID_TRAY_LANGUAGE_FIRST + 2);
    EXPECT_EQ(FilesIn(folder_), std::vector<std::wstring>{L"OrvexDriver_language.ini"});
    EXPECT_EQ(ReadFile(languageFile_), afterChange);
    EXPECT_EQ(app.m_strAdjust, L"unchanged");
    EXPECT_TRUE(driver->calls.empty());
    EXPECT_TRUE(TipsSent(tray_).empty());
}

// Every other command: what it asks of the driver object, what it writes, the state after.
struct CommandCase {
    const char* name;
    bool driver;
    UINT id;
    std::vector<std::wstring> calls;  // asked of the driver object
    int interfaceSelect;              // m_nInterfaceSelect after
    int imageShown;                   // index of m_pMenuImage in the picture list after, -1 none
    int pointMode;                    // m_nPointModeSelect after
    int tips;                         // tray tip refreshes
    int writtenInterface;             // InterfaceSelect in the language file after (-99: missing key)
};

TEST_F(MenuCommands, CommandTable) {
    const CommandCase cases[] = {
        // Calibration ids go to the driver object unchanged, any of the range.
        {"calibration 20301", true, 20301, {L"RunCommand 20301"}, 0, -1, 0, 0, 0},
        {"calibration 20303", true, 20303, {L"RunCommand 20303"}, 0, -1, 0, 0, 0},
        {"calibration 20400", true, 20400, {L"RunCommand 20400"}, 0, -1, 0, 0, 0},
        {"calibration without driver", false, 20301, {}, 0, -1, 0, 0, 0},
        // Settings: a tip refresh, then 20305 + i.
        {"setting 20701", true, 20701, {L"RunCommand 20305"}, 0, -1, 0, 1, 0},
        {"setting 20702", true, 20702, {L"RunCommand 20306"}, 0, -1, 0, 1, 0},
        {"setting without driver", false, 20701, {}, 0, -1, 0, 1, 0},
        // About and touch pen on a kind-4446 driver.
        {"about", true, ID_TRAY_ABOUT, {L"ShowVersion"}, 0, -1, 0, 0, 0},
        {"touch pen", true, ID_TRAY_TOUCHPEN, {L"RunTouchPen"}, 0, -1, 0, 0, 0},
        {"touch pen without driver", false, ID_TRAY_TOUCHPEN, {}, 0, -1, 0, 0, 0},
        // Pictures: a new one is shown and stored; the current one and one out of the list do nothing.
        {"picture 2", false, 20402, {}, 1, 1, 0, 0, 1},
        {"picture 3", true, 20403, {}, 2, 2, 0, 0, 2},
        {"current picture", false, 20401, {}, 0, 0, 0, 0, 0},
        {"picture beyond the list", false, 20404, {}, 0, 0, 0, 0, 0},
        {"last picture id", false, 20500, {}, 0, 0, 0, 0, 0},
        // Point modes: memory only, with a tip refresh; the current one does nothing.
        {"point mode 2", false, 20602, {}, 0, -1, 1, 1, 0},
        {"current point mode", true, 20601, {}, 0, -1, 0, 0, 0},
        // A driver type when the stored type is already 20502: nothing.
        {"driver type", true, 20501, {}, 0, -1, 0, 0, 0},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        WritePrivateProfileStringW(L"Language", L"InterfaceSelect", L"0", languageFile_.c_str());
        CommandApp app;
        RecordingDriver* driver = c.driver ? &app.AddDriver() : nullptr;
        Start(app);
        for (int i = 0; i < 3; ++i) app.m_lstBkImage.AddTail(new CImage);  // owned by the application
        if (driver) driver->calls.clear();
        CNotifyDlg& dlg = app.m_dlgNotify;
        dlg.m_pMenuImage = c.imageShown >= 0 ? app.GetBkImage(0) : nullptr;
        const std::string before = ReadFile(languageFile_);
        tray_.Clear();

        app.Command(c.id);

        // Without a driver object nothing may be asked of one (a call would crash the test).
        EXPECT_EQ(driver ? driver->calls : std::vector<std::wstring>{}, c.calls);
        EXPECT_EQ(app.driver.get(), driver);
        EXPECT_EQ(BoundDriverIO(), nullptr) << "no driver object was made";
        EXPECT_EQ(app.m_nInterfaceSelect, c.interfaceSelect);
        EXPECT_EQ(dlg.m_pMenuImage, c.imageShown >= 0 ? app.GetBkImage(c.imageShown) : nullptr);
        EXPECT_EQ(app.m_nPointModeSelect, c.pointMode);
        EXPECT_EQ(static_cast<int>(TipsSent(tray_).size()), c.tips);
        EXPECT_EQ(ReadInt(languageFile_, L"Language", L"InterfaceSelect"), c.writtenInterface);
        if (c.writtenInterface == 0) {
            EXPECT_EQ(ReadFile(languageFile_), before);
        }
        EXPECT_EQ(FilesIn(folder_), std::vector<std::wstring>{L"OrvexDriver_language.ini"});
    }
}

}  // namespace

namespace {

// A top-level window titled like the infrared-pen driver's, recording the messages it gets.
orvextest::ShellFake::Options InfraredPeer() {
    orvextest::ShellFake::Options peer;
    peer.tray = false;  // the fixture owns the tray
    peer.listener = true;
    peer.listenerTitle = L"OrvexDriver_IR";
    return peer;
}

bool Has(const std::vector<orvextest::Received>& got, UINT message, WPARAM wParam, LPARAM lParam) {
    return std::find(got.begin(), got.end(), orvextest::Received{message, wParam, lParam}) != got.end();
}

// Exit asks the driver object's soft-key service to stop, broadcasts the exit code and tells
// "OrvexDriver_IR" it goes.
TEST_F(MenuCommands, ExitStopsTheServiceAndPostsTheNotices) {
    orvextest::ShellFake peer(InfraredPeer());
    ASSERT_TRUE(peer.ok());
    CommandApp app;
    RecordingDriver& driver = app.AddDriver();
    Start(app);
    ASSERT_FALSE(driver.m_softKeys.StopRequested());
    app.Command(ID_TRAY_EXIT);
    EXPECT_TRUE(driver.m_softKeys.StopRequested());
    ASSERT_TRUE(peer.Sync());
    EXPECT_TRUE(Has(peer.Messages(), 2045, 106, 0));
    EXPECT_TRUE(Has(peer.Messages(), RegisterWindowMessageW(L"Zuna-Lumaspan Whiteboard Command"), 1005, 0));
    EXPECT_TRUE(FilesIn(folder_) == std::vector<std::wstring>{L"OrvexDriver_language.ini"});
}

}  // namespace
