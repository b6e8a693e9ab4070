#include <gtest/gtest.h>
#include "afxwin.h"
#include "atlimage.h"
#include <objidl.h>
#include <string>
#include <vector>

#include "testkit/pictures.h"
#include "testkit/process.h"

namespace {
const UINT g_uProbeMessage = RegisterWindowMessageW(L"OrvexAfxProbeMessage");
constexpr UINT WM_PROBE_END = WM_APP + 5;

std::vector<std::wstring> ItemsOf(HWND hDlg, int id, bool combo) {
    std::vector<std::wstring> items;
    HWND h = GetDlgItem(hDlg, id);
    int n = static_cast<int>(SendMessageW(h, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t buf[256] = {};
        SendMessageW(h, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
        items.push_back(buf);
    }
    return items;
}

// Records what reaches its handlers, in order.
class CProbeDlg : public CDialog {
public:
    CProbeDlg() : CDialog(100) {}
    std::vector<std::wstring> log;
    std::vector<std::wstring> comboItems, listItems;
    bool endOnInit = false;

protected:
    int OnCreate(LPCREATESTRUCTW cs) {
        log.push_back(L"create");
        return CWnd::OnCreate(cs);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        log.push_back(L"init");
        comboItems = ItemsOf(m_hWnd, 1001, true);
        listItems = ItemsOf(m_hWnd, 1002, false);
        if (endOnInit) {
            EndDialog(7);
            return TRUE;
        }
        PostMessage(WM_COMMAND, 20165);      // in the range
        PostMessage(WM_COMMAND, 20300);      // in no range: default handling only
        PostMessage(WM_COMMAND, 20170);      // in the range again
        PostMessage(g_uProbeMessage, 3, 4);  // registered message
        PostMessage(WM_COMMAND, IDOK);       // OnOK is ours and does not end the dialog
        PostMessage(WM_PROBE_END);
        return TRUE;
    }
    void OnOK() override { log.push_back(L"ok"); }
    void OnRange(UINT id) { log.push_back(L"range " + std::to_wstring(id)); }
    LRESULT OnProbe(WPARAM w, LPARAM l) {
        log.push_back(L"probe " + std::to_wstring(w) + L"," + std::to_wstring(l));
        return 0;
    }
    LRESULT OnEnd(WPARAM, LPARAM) {
        log.push_back(L"end");
        EndDialog(42);
        return 0;
    }
    void OnDestroy() {
        log.push_back(L"destroy");
        CWnd::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeDlg, CDialog)
    ON_WM_CREATE()
    ON_COMMAND_RANGE(20165, 20264, OnRange)
    ON_REGISTERED_MESSAGE(g_uProbeMessage, OnProbe)
    ON_MESSAGE(WM_PROBE_END, OnEnd)
    ON_WM_DESTROY()
END_MESSAGE_MAP()
}  // namespace

TEST(CDialog, MessageMapRoutesInOrderAndEndDialogEndsTheModalRun) {
    CProbeDlg dlg;
    EXPECT_EQ(dlg.DoModal(), 42);
    std::vector<std::wstring> want = {L"create", L"init", L"range 20165", L"range 20170", L"probe 3,4",
                                      L"ok", L"end", L"destroy"};
    EXPECT_EQ(dlg.log, want);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(CDialog, AppliesListItemsFromItsTemplateModule) {
    CProbeDlg dlg;
    dlg.endOnInit = true;
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_EQ(dlg.comboItems, (std::vector<std::wstring>{L"ABC", L"中文X"}));
    EXPECT_EQ(dlg.listItems, (std::vector<std::wstring>{L"X"}));
}

TEST(CDialog, MissingTemplateFailsWithoutAWindow) {
    CDialog dlg(4242);
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

namespace {
// Applies raw list-item data to the probe dialog and reports the combo's items.
class CRawInitDlg : public CDialog {
public:
    explicit CRawInitDlg(std::string data) : CDialog(100), m_data(std::move(data)) {}
    BOOL result = TRUE;
    std::vector<std::wstring> items;

protected:
    BOOL OnInitDialog() override {
        // Not the base: only the data under test goes in.
        result = AfxApplyDlgInit(m_hWnd, m_data.data(), static_cast<DWORD>(m_data.size()));
        items = ItemsOf(m_hWnd, 1001, true);
        EndDialog(IDOK);
        return TRUE;
    }

private:
    std::string m_data;
};

std::string Rec(WORD id, WORD msg, DWORD len, const std::string& bytes) {
    std::string r(8, '\0');
    memcpy(&r[0], &id, 2);
    memcpy(&r[2], &msg, 2);
    memcpy(&r[4], &len, 4);
    return r + bytes;
}
const std::string kEnd("\0\0", 2);
}  // namespace

TEST(AfxApplyDlgInit, DistrustsMalformedData) {
    struct Row {
        const char* what;
        std::string data;
        BOOL ok;
        std::vector<std::wstring> items;
    } rows[] = {
        {"two records", Rec(1001, 0x0403, 2, std::string("a\0", 2)) + Rec(1001, 0x0403, 2, std::string("b\0", 2)) + kEnd,
         TRUE, {L"a", L"b"}},
        {"empty data", "", TRUE, {}},
        {"header cut short", Rec(1001, 0x0403, 2, std::string("a\0", 2)) + std::string("\xE9\x03\x03\x04", 4), FALSE,
         {L"a"}},
        {"length past the end", Rec(1001, 0x0403, 2, std::string("a\0", 2)) + Rec(1001, 0x0403, 50, "bc"), FALSE,
         {L"a"}},
        {"text without NUL ends at the record", Rec(1001, 0x0403, 2, "xy") + kEnd, TRUE, {L"xy"}},
        {"unknown message skipped", Rec(1001, 0x1234, 2, std::string("q\0", 2)) + Rec(1001, 0x0403, 2, std::string("r\0", 2)) + kEnd,
         TRUE, {L"r"}},
        {"data after the end mark ignored", Rec(1001, 0x0403, 2, std::string("a\0", 2)) + kEnd + Rec(1001, 0x0403, 2, std::string("z\0", 2)),
         TRUE, {L"a"}},
    };
    for (const Row& r : rows) {
        CRawInitDlg dlg(r.data);
        ASSERT_EQ(dlg.DoModal(), IDOK) << r.what;
        EXPECT_EQ(dlg.result, r.ok) << r.what;
        EXPECT_EQ(dlg.items, r.items) << r.what;
    }
}

namespace {
// Creates a dialog of another module and reads the combo boxes it asks for.
class CForeignDlg : public CDialog {
public:
    CForeignDlg(UINT id, HINSTANCE module, std::vector<int> combos) : CDialog(id), m_combos(std::move(combos)) {
        SetResourceModule(module);
    }
    std::vector<std::vector<std::wstring>> items;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (int id : m_combos)
            items.push_back(ItemsOf(m_hWnd, id, true));
        EndDialog(IDOK);
        return TRUE;
    }

private:
    std::vector<int> m_combos;
};

}  // namespace

TEST(CDialog, FillsTheCombosOfTheResourceModulesDialogs) {
    LoadLibraryW(L"riched20.dll");  // dialog 102 holds a rich edit control
    HMODULE hantres = LoadLibraryExW((orvextest::DistFolder() + L"\\HantRes.dll").c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(hantres, nullptr) << "HantRes.dll is built into the dist folder of this tree";
    struct Row {
        UINT dialog;
        std::vector<int> combos;
        std::vector<std::vector<std::wstring>> items;
    } rows[] = {
        {102, {1020, 1088},
         {{L"640x16", L"640x8", L"640x3", L"640x1"}, {L"English", L"中文", L"Eesti", L"繁體中文"}}},
        {173, {1086, 1087},
         {{L"無旋轉", L"順時針旋轉90°", L"逆時針旋轉90°", L"順時針旋轉90°加鏡像", L"逆時針旋轉90°加鏡像"},
          {L"一般", L"良好", L"極佳"}}},
        // Trackbars and a progress bar: the common controls are registered on demand.
        {104, {}, {}},
        {106, {}, {}},
    };
    for (const Row& r : rows) {
        CForeignDlg dlg(r.dialog, hantres, r.combos);
        ASSERT_EQ(dlg.DoModal(), IDOK) << "dialog " << r.dialog;
        EXPECT_EQ(dlg.items, r.items) << "dialog " << r.dialog;
    }
    FreeLibrary(hantres);
}

// ---- CImage ----------------------------------------------------------------------------------
namespace {
using orvextest::kTinyPng;  // red, green, blue / (10,20,30), (200,100,50), white

IStream* StreamOf(const void* data, size_t size) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(mem), data, size);
    GlobalUnlock(mem);
    IStream* s = nullptr;
    CreateStreamOnHGlobal(mem, TRUE, &s);
    return s;
}

std::wstring TempFile(const wchar_t* name, const void* data, size_t size) {
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + name;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, data, static_cast<DWORD>(size), &n, nullptr);
    CloseHandle(h);
    return path;
}

// Draws the image 1:1 into a 32-bit surface and returns its pixels as 0xRRGGBB.
std::vector<DWORD> Pixels(const CImage& img, int w, int h) {
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, dib);
    img.StretchBlt(dc, 0, 0, w, h, 0, 0, img.GetWidth(), img.GetHeight(), SRCCOPY);
    GdiFlush();
    std::vector<DWORD> px(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + w * h);
    for (DWORD& p : px)
        p &= 0xFFFFFF;
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    return px;
}
}  // namespace

TEST(CImage, DecodesPngFromFileAndStream) {
    const std::vector<DWORD> want = {0xFF0000, 0x00FF00, 0x0000FF, 0x0A141E, 0xC86432, 0xFFFFFF};
    std::wstring file = TempFile(L"orvex-afx-probe.png", kTinyPng, sizeof(kTinyPng));
    CImage fromFile;
    ASSERT_EQ(fromFile.Load(file.c_str()), S_OK);
    EXPECT_EQ(fromFile.GetWidth(), 3);
    EXPECT_EQ(fromFile.GetHeight(), 2);
    EXPECT_EQ(Pixels(fromFile, 3, 2), want);
    DeleteFileW(file.c_str());

    IStream* s = StreamOf(kTinyPng, sizeof(kTinyPng));
    CImage fromStream;
    ASSERT_EQ(fromStream.Load(s), S_OK);
    s->Release();
    EXPECT_EQ(Pixels(fromStream, 3, 2), want);
    // Stretched to twice the size, the top-left 2 x 2 block is the first pixel.
    std::vector<DWORD> big = Pixels(fromStream, 6, 4);
    EXPECT_EQ(big[0], 0xFF0000u);
    EXPECT_EQ(big[7], 0xFF0000u);
    fromStream.Destroy();
    EXPECT_TRUE(fromStream.IsNull());
    EXPECT_EQ(fromStream.GetWidth(), 0);
}

TEST(CImage, UndecodableOrMissingInputLeavesAnEmptyImage) {
    const char junk[] = "not a picture at all";
    std::wstring file = TempFile(L"orvex-afx-junk.png", junk, sizeof(junk));
    CImage img;
    EXPECT_NE(img.Load(file.c_str()), S_OK);
    EXPECT_TRUE(img.IsNull());
    DeleteFileW(file.c_str());
    EXPECT_NE(img.Load(L"C:\\no\\such\\file.png"), S_OK);
    EXPECT_TRUE(img.IsNull());
    IStream* s = StreamOf(kTinyPng, 20);  // cut short
    EXPECT_NE(img.Load(s), S_OK);
    s->Release();
    EXPECT_TRUE(img.IsNull());
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(img.StretchBlt(dc, 0, 0, 4, 4, 0, 0, 1, 1));
    DeleteDC(dc);
    // A failed load drops what the image held before.
    s = StreamOf(kTinyPng, sizeof(kTinyPng));
    ASSERT_EQ(img.Load(s), S_OK);
    s->Release();
    EXPECT_NE(img.Load(L"C:\\no\\such\\file.png"), S_OK);
    EXPECT_TRUE(img.IsNull());
}
