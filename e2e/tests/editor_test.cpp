// CfgAmend.exe as users run it: started in a folder that holds a real-looking Quorin.ini, found
// by its window, worked with real mouse clicks and key presses (SendInput), and judged only by
// the file it leaves and its exit code. Runs on the X11 prefix: the editor's window needs a
// display that takes focus and input.
#include "testkit/process.h"
#include "testkit/icons.h"
#include "testkit/shell_fake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using orvextest::Process;
using orvextest::WaitUntil;

namespace {

const wchar_t kTitle[] = L"\u4fee\u6539ini\u6587\u4ef6\u5de5\u5177";  // "修改ini文件工具"

// The widgets the tests click, by their object names in the form.
const char kOkButton[] = "OkBut";
const char kCancelButton[] = "CloseBut";
const char kTool3Radio[] = "tool_3";  // ChooseToolEnable=3
const char kLineNumField[] = "LineNum";

// The centre of a widget in the dialog's client area, from the form the editor is built from
// (copied beside this test): the form places every widget at a fixed spot, each relative to
// the widget that holds it. {-1, -1} when the form has no such widget.
POINT FormCentre(const std::string& name) {
    const std::string ui = orvextest::ReadBytes(orvextest::TestExeFolder() + L"\\amendconfigfile.ui");
    auto number = [&](size_t from, const char* tag) {
        size_t at = ui.find(std::string("<") + tag + ">", from);
        return at == std::string::npos ? 0 : std::atoi(ui.c_str() + at + std::strlen(tag) + 2);
    };
    struct Open {
        std::string name;
        int x = 0, y = 0;
    };
    const std::string geometry = "<property name=\"geometry\">";
    std::vector<Open> open;  // the widgets the scan is inside, outermost (the dialog) first
    for (size_t at = 0; (at = ui.find('<', at)) != std::string::npos; ++at) {
        if (ui.compare(at, 8, "<widget ") == 0) {
            size_t q = ui.find("name=\"", at);
            size_t e = q == std::string::npos ? q : ui.find('"', q + 6);
            if (e == std::string::npos) break;
            open.push_back({ui.substr(q + 6, e - q - 6)});
        } else if (ui.compare(at, 9, "</widget>") == 0) {
            if (!open.empty()) open.pop_back();
        } else if (ui.compare(at, geometry.size(), geometry) == 0 && !open.empty()) {
            open.back().x = number(at, "x");
            open.back().y = number(at, "y");
            if (open.back().name == name) {
                POINT p{number(at, "width") / 2, number(at, "height") / 2};
                for (size_t i = 1; i < open.size(); ++i) {  // the dialog's own place is not in its client area
                    p.x += open[i].x;
                    p.y += open[i].y;
                }
                return p;
            }
        }
    }
    return POINT{-1, -1};
}

// A file as the calibration tool and the driver leave it: CRLF, comments, the tool's own
// section and keys, odd spacing on a key the editor owns.
const std::string kToolFile =
    "; PanelTool settings\r\n"
    "[Quorin_Config]\r\n"
    "ChooseToolEnable=1\r\n"
    "SubVersion=5\r\n"
    "Language= 3\r\n"
    "LogDir=D:\\logs\\\r\n"
    "Compress_en=1\r\n"
    "PreviewOnly_en=0\r\n"
    "TestSensor=0\r\n"
    "LineNum=8\r\n"
    "[PanelTool]\r\n"
    "LastPort=COM3\r\n"
    "[Quorin_Debug]\r\n"
    "GetImageData=0\r\nCountStartColumn=0\r\nAdjustDebug=0\r\nWriteDeviceInfo=1\r\n"
    "AmendDeviceInfo=1\r\nIsReProduction=0\r\nWriteConfigInfo=0\r\n"
    "[Shortcut_keys]\r\nShortcuts_en=1\r\n"
    "[Top_Key]\r\nGroupCnt=2\r\nGroup1_Num=4\r\nGroup2_Num=4\r\nGroup3_Num=0\r\n"
    "[Left_Key]\r\nGroupCnt=1\r\nGroup1_Num=6\r\nGroup2_Num=0\r\nGroup3_Num=0\r\n"
    "[Bottom_Key]\r\nGroupCnt=0\r\nGroup1_Num=0\r\nGroup2_Num=0\r\nGroup3_Num=0\r\n"
    "[Right_Key]\r\nGroupCnt=3\r\nGroup1_Num=2\r\nGroup2_Num=2\r\nGroup3_Num=2\r\n";

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

void SendKey(WORD vk, bool ctrl = false) {
    std::vector<INPUT> in;
    auto key = [&](WORD k, bool up) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = k;
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        in.push_back(i);
    };
    if (ctrl) key(VK_CONTROL, false);
    key(vk, false);
    key(vk, true);
    if (ctrl) key(VK_CONTROL, true);
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

// Input needs no wait between steps: the editor takes keys and clicks from one queue, in order.
// Alt+F4: the window's close command, the same as the caption's close button.
void SendAltF4() {
    INPUT in[4] = {};
    const WORD keys[4] = {VK_MENU, VK_F4, VK_F4, VK_MENU};
    for (int i = 0; i < 4; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = keys[i];
        in[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, in, sizeof(INPUT));
}

void ClickAt(HWND w, const char* widget) {
    const POINT centre = FormCentre(widget);
    ASSERT_GE(centre.x, 0) << "the form has no widget " << widget;
    ASSERT_TRUE(orvextest::ClickClient(w, centre));
}

// The clipboard's text once it has changed from the given sequence number (empty on time-out).
std::wstring ClipboardTextAfter(DWORD sequence) {
    std::wstring text;
    WaitUntil([&] {
        if (GetClipboardSequenceNumber() == sequence || !OpenClipboard(nullptr)) return false;
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
            if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
                text = p;
                GlobalUnlock(h);
            }
        }
        CloseClipboard();
        return !text.empty();
    }, 5s);
    return text;
}

// The editor started in a folder of its own, with or without a settings file.
class Editor : public ::testing::Test {
protected:
    void Start(const std::string* settings) {
        ASSERT_FALSE(folder_.path().empty());
        ASSERT_TRUE(orvextest::CopyInto(orvextest::DistFolder() + L"\\CfgAmend.exe", folder_.path()));
        if (settings) {
            ASSERT_TRUE(orvextest::WriteBytes(ini(), *settings));
        }
        // Started in its own folder, as the Start-menu shortcut starts it.
        ASSERT_TRUE(editor_.Start(folder_ / L"CfgAmend.exe", folder_.path()));
        ASSERT_TRUE(WaitUntil([&] { return FindMain() != nullptr; }, 20s)) << "no editor window";
        Focus();
    }
    HWND FindMain() { return main_ = orvextest::FindVisibleWindow(editor_.pid(), nullptr, kTitle); }
    // In front, answering from its event loop, and painted: a sent WM_PAINT returns once the
    // editor has drawn its window. What is clicked and typed now reaches its widgets.
    void Focus() {
        SetForegroundWindow(main_);
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main_ && orvextest::AnswersWithin(main_); }, 5s))
            << "the editor did not come to the front";
        RedrawWindow(main_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
        DWORD_PTR result = 0;
        EXPECT_TRUE(SendMessageTimeoutW(main_, WM_PAINT, 0, 0, SMTO_ABORTIFHUNG, 5000, &result)) << "the editor did not paint";
    }
    std::wstring ini() const { return folder_ / L"Quorin.ini"; }
    std::string File() const { return orvextest::ReadBytes(ini()); }
    bool FileExists() const { return GetFileAttributesW(ini().c_str()) != INVALID_FILE_ATTRIBUTES; }

    orvextest::TempFolder folder_{L"cfgamend"};
    Process editor_;
    HWND main_ = nullptr;
};

TEST_F(Editor, OkWritesTheChangedValuesAndKeepsEverythingElse) {
    Start(&kToolFile);
    ClickAt(main_, kTool3Radio);
    ClickAt(main_, kLineNumField);
    SendKey('A', true);
    SendKey('1');
    SendKey('2');
    ClickAt(main_, kOkButton);
    ASSERT_EQ(editor_.WaitExit(10s), 0u);

    std::string want = Replace(kToolFile, "ChooseToolEnable=1\r\n", "ChooseToolEnable=3\r\n");
    want = Replace(want, "LineNum=8\r\n", "LineNum=12\r\n");
    want = Replace(want, "Language= 3\r\n", "Language=3\r\n");
    EXPECT_EQ(File(), want);
}

TEST_F(Editor, ReturnPressesOkAndWritesTheShownValues) {
    Start(&kToolFile);
    SendKey(VK_RETURN);
    ASSERT_EQ(editor_.WaitExit(10s), 0u);
    // The values round-trip; only the one written in another form changes.
    EXPECT_EQ(File(), Replace(kToolFile, "Language= 3\r\n", "Language=3\r\n"));
}

TEST_F(Editor, OkWithoutAFileCreatesItWithAllKeys) {
    Start(nullptr);
    SendKey(VK_RETURN);
    ASSERT_EQ(editor_.WaitExit(10s), 0u);
    const std::string text = File();
    for (const char* line : {"[Quorin_Config]\r\n", "ChooseToolEnable=1\r\n", "SubVersion=0\r\n",
                             "Language=1\r\n", "LineNum=5\r\n", "[Right_Key]\r\n", "Group3_Num=0\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    size_t keys = 0;
    for (size_t at = 0; (at = text.find('=', at)) != std::string::npos; ++at) ++keys;
    EXPECT_EQ(keys, 31u);
}

// Every way to leave without OK writes nothing, and a missing file stays missing.
TEST_F(Editor, CancelEscapeAndCloseWriteNothing) {
    struct Row {
        const char* how;
        bool withFile;
    };
    for (const Row& row : {Row{"cancel", true}, Row{"escape", true}, Row{"close", true},
                           Row{"cancel", false}, Row{"escape", false}}) {
        SCOPED_TRACE(std::string(row.how) + (row.withFile ? " with a file" : " without a file"));
        Start(row.withFile ? &kToolFile : nullptr);
        ClickAt(main_, kTool3Radio);  // a change that must not reach the file
        const std::string how = row.how;
        if (how == "cancel") ClickAt(main_, kCancelButton);
        else if (how == "escape") SendKey(VK_ESCAPE);
        else SendAltF4();  // the window's close command, as input: it comes after the click
        ASSERT_EQ(editor_.WaitExit(10s), 0u);
        if (row.withFile) {
            EXPECT_EQ(File(), kToolFile);
        } else {
            EXPECT_FALSE(FileExists());
        }
        DeleteFileW(ini().c_str());
        DeleteFileW((folder_ / L"CfgAmend.exe").c_str());
    }
}

// A file the user may not change: OK says so in a message box, writes nothing and leaves the
// editor open, so the user can still cancel.
TEST_F(Editor, OkOnAnUnwritableFileSaysSoAndStaysOpen) {
    Start(&kToolFile);
    // Held open without sharing: no one can write or replace it while the handle lives.
    HANDLE lock = CreateFileW(ini().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    ClickAt(main_, kTool3Radio);
    ClickAt(main_, kOkButton);

    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND w : orvextest::FindVisibleWindows(editor_.pid(), nullptr, nullptr))
            if (w != main_) return (box = w) != nullptr;
        return false;
    }, 10s)) << "no message box";
    EXPECT_TRUE(editor_.Running());
    CloseHandle(lock);
    EXPECT_EQ(File(), kToolFile);

    // Qt's message box copies its title and text to the clipboard on Ctrl+C.
    SetForegroundWindow(box);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box; }, 5s)) << "the box did not come to the front";
    const DWORD clipboard = GetClipboardSequenceNumber();
    SendKey('C', true);
    std::wstring text = ClipboardTextAfter(clipboard);
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    // "<the file's path>：\n<the system's reason>\n\n文件未被修改。"
    const std::wstring name = (folder_ / L"Quorin.ini") + L"\uff1a\n";
    const size_t at = text.find(name);
    ASSERT_NE(at, std::wstring::npos) << "the box does not name the file";
    const size_t end = text.find(L"\n\n", at + name.size());
    ASSERT_NE(end, std::wstring::npos);
    EXPECT_GT(end, at + name.size()) << "the box gives no reason";
    EXPECT_EQ(text.compare(end + 2, 7, L"\u6587\u4ef6\u672a\u88ab\u4fee\u6539\u3002"), 0)  // 文件未被修改。
        << "the box does not say the file is unchanged";
    SendKey(VK_RETURN);  // the box's only button
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(box) || !IsWindow(box); }, 5s));
    EXPECT_TRUE(editor_.Running()) << "the editor closed after a failed save";
    Focus();
    SendKey(VK_ESCAPE);
    ASSERT_EQ(editor_.WaitExit(10s), 0u);
    EXPECT_EQ(File(), kToolFile);
}

}  // namespace
