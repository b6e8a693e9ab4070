// The language loader, on fresh application objects and temporary program folders.
#include <gtest/gtest.h>
#include "app.h"
#include "testkit/pictures.h"
#include "testkit/process.h"
#include <functional>
#include <string>
#include <vector>

using orvextest::TempFolder;
using orvextest::WriteBytes;
using orvextest::WriteUtf16File;

namespace {
// One recorded call of Show. The window handle is dropped, so tests can check the wording and the
// flags but not the owner window.
struct ShownMessage {
    std::wstring text, caption;
    UINT type;
};
// Records the message boxes of the application object it is given to, instead of showing them.
struct MessageBoxRecorder : IAfxMessageBox {
    // A null text or caption is stored as an empty string, because a std::wstring must not be
    // built from a null pointer. The IDOK answer lets the caller go on as if the user had pressed
    // OK.
    int Show(HWND, LPCWSTR text, LPCWSTR caption, UINT type) override {
        shown.push_back({text ? text : L"", caption ? caption : L"", type});
        return IDOK;
    }
    std::vector<ShownMessage> shown;
};

// Copies the list from head to tail so it can be compared with a vector in one expectation.
// GetNext returns the current entry and moves pos on. pos becomes null after the tail, and is null
// at once for an empty list.
std::vector<std::wstring> Items(const CStringList& list) {
    std::vector<std::wstring> v;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        v.push_back(list.GetNext(pos).GetString());
    return v;
}

using Strings = std::vector<std::wstring>;

// The body of a language section without its [Language_<i>] line, which the caller puts in front.
// Each value is distinct, so a text that lands in the wrong member fails its check.
const wchar_t kFullSection[] =
    L"0=Cal\r\n1=Lang\r\n2=Info\r\n3=Quit\r\n4=Pic\r\n6=Fine\r\n7=Kind\r\naboutTip=About text\r\n"
    L"szTip=Tip text\r\nszFindIniFailed=No file\r\nszLanguageSetFailed=Not set\r\nszFindDriverTip=Running\r\n"
    L"TouchPen=Pen\r\nPointMode_0=P0\r\nPointMode_1=P1\r\nPointMode_2=P2\r\nSeting_0=S0\r\nSeting_1=S1\r\n"
    L"Seting_2=S2\r\nadjust_0=A0\r\nadjust_1=A1\r\nadjust_2=A2\r\nsLanguage_0=Zero\r\nsLanguage_1=One\r\n";

// Builds the [Language] section with a chosen count and selection. Names are written for languages
// 0 and 1 only, whatever the count. The text ends with a line break, so a caller can append the
// next section directly.
std::wstring Header(int count, int select, const wchar_t* extra = L"") {
    return L"[Language]\r\nLanguageCount=" + std::to_wstring(count) + L"\r\nLanguageSelect=" + std::to_wstring(select) +
           L"\r\nInterfaceSelect=2\r\nAdjustToolCount=3\r\nDriverSelectType=20502\r\nPointModeSelect=1\r\n"
           L"Language_0=zero\r\nLanguage_1=one\r\n" + extra;
}

// An application object as construction leaves it, its message boxes recorded, plus markers
// that show what a load kept.
struct Fixture {
    // Must stay declared before app: members are constructed in this order and destroyed in
    // reverse, so the recorder whose address app receives exists before app and outlives it.
    MessageBoxRecorder messages;
    COrvexDriverApp app{RealProgramLauncher(), RealShutdownDialog(), &messages};
    TempFolder folder{L"orvexlang"};
    Fixture() {
        // No test file contains this text, so finding it after a load means the list was not
        // touched, and an empty list means it was cleared.
        app.m_lstPointMode.AddTail(L"old point");
        app.m_lstSetting.AddTail(L"old setting");
        // Differs from the 0 expected after a load without a file, which makes that reset visible.
        app.m_nLanguageSelect = 1;
    }
};

// One load and its expected result. An empty messages vector is a check too: it demands that no
// message box was shown.
struct Row {
    const char* name;
    std::wstring ini;  // empty: no language file
    int select;        // argument of LoadLanguage
    // A std::function rather than a plain function pointer, because the 200-character row captures
    // its expected text.
    std::function<void(const COrvexDriverApp&)> check;
    std::vector<std::wstring> messages;  // texts of the message boxes shown, in order
};
}  // namespace

// Every row gets its own Fixture, so no row sees members or messages of the one before. Rows
// passing -1 leave the selection to the file; the row passing 1 overrides it.
TEST(LoadLanguage, FilesAgainstTheMembersTheyGive) {
    const std::wstring tip200(200, L'T');
    std::wstring manyNames;
    // Twenty names more than the 100 that the loader is expected to keep.
    for (int i = 0; i < 120; ++i)
        manyNames += L"sLanguage_" + std::to_wstring(i) + L"=L" + std::to_wstring(i) + L"\r\n";

    const Row rows[] = {
        // 1: no file: the fixed fallbacks, one message, everything else kept
        {"missing file", L"", -1,
         [](const COrvexDriverApp& a) {
             EXPECT_EQ(Items(a.m_lstAdjustTool), (Strings{L"软按键定位", L"标准定位"}));
             EXPECT_EQ(Items(a.m_lstLanguageName), (Strings{L"中文"}));
             EXPECT_EQ(a.m_nLanguageSelect, 0);
             // Without a file the old list survives, while the next row, which has a file but no
             // language section, expects it emptied.
             EXPECT_EQ(Items(a.m_lstPointMode), (Strings{L"old point"}));
             EXPECT_STREQ(a.m_strTip, L"白板驱动");
             EXPECT_STREQ(a.m_strAboutTip, L"交互式电子白板驱动V_PS_3.0.6");
             EXPECT_STREQ(a.m_strDriverType, L"");
         },
         {L"没有找到多语言配置文件，使用默认语言！"}},
        // 2: the file the engine's first start leaves behind: no section, no message
        {"section Language only", L"[Language]\r\nDriverSelectType=20502\r\n", -1,
         [](const COrvexDriverApp& a) {
             // The file has no LanguageCount, which reads as 0, so no index can be in range.
             EXPECT_EQ(a.m_nLanguageCount, 0);
             EXPECT_TRUE(Items(a.m_lstLanguageName).empty());
             // The marker from the fixture is gone although no section supplied new entries: the
             // lists are emptied even when nothing refills them.
             EXPECT_TRUE(Items(a.m_lstPointMode).empty());
             EXPECT_TRUE(Items(a.m_lstSetting).empty());
             EXPECT_TRUE(Items(a.m_lstAdjustTool).empty());
             EXPECT_EQ(a.m_nDriverSelectType, 0);  // re-read only with a section
             EXPECT_STREQ(a.m_strTip, L"白板驱动");
             // This is the text from construction. The default used when a section lacks the key
             // is a different one, 多语言设置失败！, so the wording tells which source was used.
             EXPECT_STREQ(a.m_strLanguageSetFailed, L"语言设置失败！");
         },
         {}},
        // 3: LanguageSelect equal to LanguageCount
        {"select == count", Header(2, 2) + L"[Language_2]\r\nszTip=never\r\n", -1,
         [](const COrvexDriverApp& a) {
             // With a count of 2 the valid indexes are 0 and 1. The 2 is still stored as read, not
             // clamped, and the general settings are taken over, but the szTip in [Language_2]
             // must not appear.
             EXPECT_EQ(a.m_nLanguageSelect, 2);
             EXPECT_EQ(a.m_nInterfaceSelect, 2);
             EXPECT_EQ(a.m_nAdjustToolCount, 3);
             EXPECT_STREQ(a.m_strTip, L"白板驱动");
             EXPECT_TRUE(Items(a.m_lstPointMode).empty());
         },
         {}},
        // 4: a negative selection
        {"negative select", Header(2, -1) + L"[Language_-1]\r\nszTip=never\r\n", -1,
         [](const COrvexDriverApp& a) {
             // As with an index that is too high, the member keeps the value from the file and
             // only the section is skipped, even though [Language_-1] exists.
             EXPECT_EQ(a.m_nLanguageSelect, -1);
             EXPECT_STREQ(a.m_strTip, L"白板驱动");
         },
         {}},
        // 5: the selected language's Language_<i> is empty
        {"empty Language_i", L"[Language]\r\nLanguageCount=2\r\nLanguageSelect=1\r\nLanguage_1=\r\n[Language_1]\r\nszTip=never\r\n",
         -1, [](const COrvexDriverApp& a) { EXPECT_STREQ(a.m_strTip, L"白板驱动"); }, {}},
        // 6: a complete section, in the order the loader fills the members
        {"full section", Header(2, 1) + L"[Language_1]\r\n" + kFullSection, -1,
         [](const COrvexDriverApp& a) {
             EXPECT_STREQ(a.m_strAdjust, L"Cal");
             EXPECT_STREQ(a.m_strLanguage, L"Lang");
             EXPECT_STREQ(a.m_strAbout, L"Info");
             EXPECT_STREQ(a.m_strExit, L"Quit");
             EXPECT_STREQ(a.m_strInterfacePicture, L"Pic");
             EXPECT_STREQ(a.m_strOK, L"Fine");
             EXPECT_STREQ(a.m_strDriverType, L"Kind");
             EXPECT_STREQ(a.m_strAboutTip, L"About text");
             EXPECT_STREQ(a.m_strTip, L"Tip text");
             EXPECT_STREQ(a.m_strFindIniFailed, L"No file");
             EXPECT_STREQ(a.m_strLanguageSetFailed, L"Not set");
             EXPECT_STREQ(a.m_strFindDriverTip, L"Running");
             EXPECT_STREQ(a.m_strTouchPen, L"Pen");
             EXPECT_EQ(Items(a.m_lstPointMode), (Strings{L"P0", L"P1", L"P2"}));
             EXPECT_EQ(Items(a.m_lstSetting), (Strings{L"S0", L"S1", L"S2"}));
             // Three entries, matching AdjustToolCount=3 in the header.
             EXPECT_EQ(Items(a.m_lstAdjustTool), (Strings{L"A0", L"A1", L"A2"}));
             EXPECT_EQ(Items(a.m_lstLanguageName), (Strings{L"Zero", L"One"}));
             EXPECT_EQ(a.m_nDriverSelectType, 20502);
             EXPECT_EQ(a.m_nPointModeSelect, 1);
             EXPECT_EQ(a.m_nLanguageCount, 2);
         },
         {}},
        // 7: present-but-empty values and missing keys
        {"empty and missing values",
         Header(2, 0) + L"[Language_0]\r\n0=\r\n2=\r\nszTip=\r\nTouchPen=\r\nPointMode_1=\r\nadjust_0=\r\nsLanguage_0=\r\nsLanguage_1=B\r\n",
         -1,
         [](const COrvexDriverApp& a) {
             EXPECT_STREQ(a.m_strAdjust, L"校准");       // empty: kept
             EXPECT_STREQ(a.m_strAbout, L"关于");
             EXPECT_STREQ(a.m_strTip, L"白板驱动");      // present but empty: kept
             EXPECT_STREQ(a.m_strTouchPen, L"");         // always replaced
             EXPECT_STREQ(a.m_strAboutTip, L"交互式电子白板驱动V_PS_2.5.1");  // missing: the file default
             EXPECT_STREQ(a.m_strDriverType, L"驱动类型");
             EXPECT_STREQ(a.m_strLanguageSetFailed, L"多语言设置失败！");
             // An empty PointMode_1 stays as an empty entry, so the third mode keeps its position.
             // The missing keys 0 and 2 get their default texts.
             EXPECT_EQ(Items(a.m_lstPointMode), (Strings{L"单点模式", L"", L"单双点切换"}));
             EXPECT_EQ(Items(a.m_lstSetting), (Strings{L"调平", L"更新", L"设置"}));
             // Unlike point modes, an empty calibration entry is left out: adjust_0 is dropped and
             // the defaults for the missing adjust_1 and adjust_2 move up.
             EXPECT_EQ(Items(a.m_lstAdjustTool), (Strings{L"按键定位", L"手势识别校准"}));
             // Empty language names are left out as well, so B becomes the first entry.
             EXPECT_EQ(Items(a.m_lstLanguageName), (Strings{L"B"}));
         },
         {}},
        // 8: missing szTip keeps the tip of the earlier load (here: the built-in one)
        {"missing szTip", Header(2, 0) + L"[Language_0]\r\n3=Bye\r\n", -1,
         [](const COrvexDriverApp& a) {
             EXPECT_STREQ(a.m_strTip, L"白板驱动");
             EXPECT_STREQ(a.m_strExit, L"Bye");
         },
         {}},
        // 9: AdjustToolCount 5 without a driver object: three entries at most
        {"AdjustToolCount 5", L"[Language]\r\nLanguageCount=1\r\nAdjustToolCount=5\r\nLanguage_0=x\r\n[Language_0]\r\nadjust_3=D\r\nadjust_4=E\r\n",
         -1,
         [](const COrvexDriverApp& a) {
             EXPECT_EQ(a.m_nAdjustToolCount, 5);
             // The defaults for adjust_0 to adjust_2 fill the list, while D and E from adjust_3
             // and adjust_4 are absent. The member above still holds the 5 from the file.
             // LanguageSelect is missing here, and language 0 is loaded.
             EXPECT_EQ(Items(a.m_lstAdjustTool), (Strings{L"标准定位", L"按键定位", L"手势识别校准"}));
             EXPECT_EQ(a.m_nDriverSelectType, 20501);  // missing: its default
         },
         {}},
        // 10: a 200-character tip is kept whole (the tray cuts it)
        {"200-character tip", Header(1, 0) + L"[Language_0]\r\nszTip=" + tip200 + L"\r\n", -1,
         [tip200](const COrvexDriverApp& a) { EXPECT_EQ(std::wstring(a.m_strTip), tip200); }, {}},
        // 11: a language chosen from the menu is stored, then loaded
        {"explicit select", Header(2, 0) + L"[Language_0]\r\nszTip=zero\r\n[Language_1]\r\nszTip=one\r\n", 1,
         [](const COrvexDriverApp& a) {
             // The file says 0, so the 1 can only come from the argument.
             EXPECT_EQ(a.m_nLanguageSelect, 1);
             EXPECT_STREQ(a.m_strTip, L"one");
         },
         {}},
        // 12: language names stop at the width of the menu's range; languages beyond it do not exist
        {"120 languages", L"[Language]\r\nLanguageCount=120\r\nLanguageSelect=0\r\nLanguage_0=x\r\n[Language_0]\r\n" + manyNames, -1,
         [](const COrvexDriverApp& a) {
             // The count itself is cut from 120 to 100, not just the list. That is why the next
             // row, with 150 languages and selection 120, loads nothing although its section
             // exists.
             EXPECT_EQ(a.m_nLanguageCount, 100);
             Strings names = Items(a.m_lstLanguageName);
             // Stops this check before back() would be called on an empty vector. The ASSERT
             // leaves only the lambda, so the remaining rows still run.
             ASSERT_EQ(names.size(), 100u);
             EXPECT_EQ(names.back(), L"L99");
         },
         {}},
        {"select beyond 100", L"[Language]\r\nLanguageCount=150\r\nLanguageSelect=120\r\nLanguage_120=x\r\n[Language_120]\r\nszTip=never\r\n",
         -1, [](const COrvexDriverApp& a) { EXPECT_STREQ(a.m_strTip, L"白板驱动"); }, {}},
    };

    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixture f;
        // Has to come before LoadLanguage, since it sets the path of the language file to the
        // temporary folder.
        f.app.InitFilePathsIn(CString(f.folder.path()));
        if (!r.ini.empty()) {
            ASSERT_TRUE(WriteUtf16File(f.folder / L"OrvexDriver_language.ini", r.ini));
        }
        f.app.LoadLanguage(r.select);
        r.check(f.app);
        Strings shown;
        for (const ShownMessage& m : f.messages.shown) {
            shown.push_back(m.text);
            EXPECT_EQ(m.type, static_cast<UINT>(MB_OK));  // OK button, no icon
        }
        // Compares the whole sequence, so an extra, missing or reordered message fails the row.
        EXPECT_EQ(shown, r.messages);
    }
}

TEST(LoadLanguage, ExplicitSelectWritesTheFileBeforeLoading) {
    Fixture f;
    f.app.InitFilePathsIn(CString(f.folder.path()));
    // The stored selection starts at 0, so reading 1 afterwards proves that the load wrote it.
    ASSERT_TRUE(WriteUtf16File(f.folder / L"OrvexDriver_language.ini",
                               Header(2, 0) + L"[Language_1]\r\nszTip=one\r\n"));
    f.app.LoadLanguage(1);
    // The fallback of -5 is returned if the key or file cannot be read, so such a failure cannot
    // pass for a stored selection.
    EXPECT_EQ(GetPrivateProfileIntW(L"Language", L"LanguageSelect", -5, f.app.m_strLanguageFile), 1u);
    // The stored selection survives a fresh start.
    COrvexDriverApp again;
    // The second object shares nothing with the first but the folder, so its selection must come
    // from the file.
    again.InitFilePathsIn(CString(f.folder.path()));
    again.LoadLanguage(-1);
    EXPECT_EQ(again.m_nLanguageSelect, 1);
    EXPECT_STREQ(again.m_strTip, L"one");
}

TEST(LoadLanguage, FailedSelectionWriteShowsItsMessageAndStops) {
    Fixture f;
    f.app.InitFilePathsIn(CString(f.folder.path()));
    std::wstring file = f.folder / L"OrvexDriver_language.ini";
    // The new tip and point mode would show up in the members if loading went on after the failed
    // write.
    ASSERT_TRUE(WriteUtf16File(file, Header(2, 0) + L"[Language_1]\r\nszTip=one\r\nPointMode_0=new\r\n"));
    // Another program holds the file open without sharing: nothing can be written to it.
    HANDLE lock = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    f.app.LoadLanguage(1);
    // Released before the checks: a failing ASSERT would return with the handle still open, and
    // the read of LanguageSelect below needs the file to be accessible again.
    CloseHandle(lock);
    ASSERT_EQ(f.messages.shown.size(), 1u);
    EXPECT_EQ(f.messages.shown[0].text, L"语言设置失败！");
    EXPECT_EQ(f.app.m_nLanguageSelect, 1);                                   // already the new index
    EXPECT_EQ(Items(f.app.m_lstPointMode), (Strings{L"old point"}));         // no list emptied
    EXPECT_STREQ(f.app.m_strTip, L"白板驱动");                                // no text reloaded
    // Still the 0 from the header: the failed write left the file as it was.
    EXPECT_EQ(GetPrivateProfileIntW(L"Language", L"LanguageSelect", -5, file.c_str()), 0u);
}

TEST(LoadLanguage, MissingFileMessageCarriesTheApplicationName) {
    Fixture f;
    // The caption of the message box is expected to be this name.
    f.app.SetAppName(L"OrvexDriver");
    f.app.InitFilePathsIn(CString(f.folder.path()));
    f.app.LoadLanguage(-1);
    f.app.LoadLanguage(-1);  // every call shows it
    ASSERT_EQ(f.messages.shown.size(), 2u);
    EXPECT_EQ(f.messages.shown[0].caption, L"OrvexDriver");
}

namespace {
// A picture the loader decodes.
const std::string kPicture(reinterpret_cast<const char*>(orvextest::kTinyPng), sizeof(orvextest::kTinyPng));
}  // namespace

TEST(InitFilePaths, PicturesAreNumberedWithoutGapsAndBounded) {
    struct Row {
        const char* name;
        bool makeFolder;
        std::vector<std::pair<int, std::string>> files;  // bk<n>.png and its bytes
        // Its length is also the expected length of the picture list.
        std::vector<bool> decoded;                       // per list entry: holds a picture
    } rows[] = {
        {"no bk folder", false, {}, {}},
        {"empty folder", true, {}, {}},
        {"gap after bk2", true, {{1, kPicture}, {2, kPicture}, {4, kPicture}}, {true, true}},
        {"undecodable bk2 kept as empty", true, {{1, kPicture}, {2, "junk"}, {3, kPicture}}, {true, false, true}},
        {"starts at bk1", true, {{2, kPicture}}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        COrvexDriverApp app;
        TempFolder folder(L"orvexbk");
        if (r.makeFolder) {
            // The folder must exist before the pictures are written, as creating a file does not
            // create its parent folder.
            ASSERT_TRUE(CreateDirectoryW((folder / L"bk").c_str(), nullptr));
        }
        for (const auto& file : r.files)
            ASSERT_TRUE(WriteBytes(folder / (L"bk\\bk" + std::to_wstring(file.first) + L".png"), file.second));
        app.InitFilePathsIn(CString(folder.path()));
        // The path is set, with its trailing backslash, even in the row where no bk folder exists.
        EXPECT_EQ(std::wstring(app.m_strBkFolder), folder.path() + L"\\bk\\");
        EXPECT_EQ(std::wstring(app.m_strLanguageFile), folder.path() + L"\\OrvexDriver_language.ini");
        // Entry i belongs to bk<i+1>.png and the list ends at the first missing number: files 1, 2
        // and 4 give two entries, and a folder holding only bk2.png gives none.
        ASSERT_EQ(app.m_lstBkImage.GetCount(), static_cast<int>(r.decoded.size()));
        for (size_t i = 0; i < r.decoded.size(); ++i) {
            CImage* img = app.GetBkImage(static_cast<int>(i));
            // An undecodable file still takes its place as an empty CImage, never a null pointer,
            // so the pictures after it keep their numbers.
            ASSERT_NE(img, nullptr);
            EXPECT_EQ(!img->IsNull(), r.decoded[i]) << "picture " << i;
        }
        // ExitInstance is what empties the picture list, as the next check shows.
        app.ExitInstance();
        EXPECT_EQ(app.m_lstBkImage.GetCount(), 0);
    }
}

TEST(InitFilePaths, StopsAtOneHundredPictures) {
    COrvexDriverApp app;
    TempFolder folder(L"orvexbk");
    ASSERT_TRUE(CreateDirectoryW((folder / L"bk").c_str(), nullptr));
    // One file more than the limit, numbered without a gap, so only the bound can end the list at
    // 100.
    for (int n = 1; n <= 101; ++n)
        ASSERT_TRUE(WriteBytes(folder / (L"bk\\bk" + std::to_wstring(n) + L".png"), kPicture));
    app.InitFilePathsIn(CString(folder.path()));
    EXPECT_EQ(app.m_lstBkImage.GetCount(), 100);
    app.ExitInstance();
}

TEST(InitFilePaths, TheProgramFolderIsTheExecutables) {
    COrvexDriverApp app;
    // Without an argument the folder is that of the running executable, here the test program.
    app.InitFilePaths();
    EXPECT_EQ(std::wstring(app.m_strLanguageFile), orvextest::TestExeFolder() + L"\\OrvexDriver_language.ini");
    app.ExitInstance();
}
