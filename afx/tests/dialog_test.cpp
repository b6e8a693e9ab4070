/*
 * Runs real modal dialogs to check which handlers a message map calls and in what order, how
 * list-item data fills combo and list boxes, and what a missing template returns. The probe
 * classes do their work from OnInitDialog: they read their controls into public vectors and
 * arrange their own end, so DoModal returns without a user. The controls have to be read while the
 * dialog lives, because the tests compare the results only after its window is gone.
 */
#include <gtest/gtest.h>
#include "afxwin.h"
#include <string>
#include <vector>

#include "testkit/process.h"

namespace {
// The number of a registered message is known only at run time, so this is a variable and not a
// constexpr like the one below.
const UINT g_uProbeMessage = RegisterWindowMessageW(L"OrvexAfxProbeMessage");
constexpr UINT WM_PROBE_END = WM_APP + 5;

// Asks for the item count and then for each text by index; combo and list boxes use different
// messages for the same request. A missing control gives an empty list, since a message sent to a
// null window returns 0.
std::vector<std::wstring> ItemsOf(HWND hDlg, int id, bool combo) {
    std::vector<std::wstring> items;
    HWND h = GetDlgItem(hDlg, id);
    int n = static_cast<int>(SendMessageW(h, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // Neither message takes a buffer size, so the texts read here must fit into 255 characters
        // and a terminator.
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
        // The early end posts nothing, so such a run covers only the lists just read.
        if (endOnInit) {
            EndDialog(7);
            return TRUE;
        }
        // Posted, not sent: the messages wait in the queue until initialisation is over and then
        // arrive in this order, which the test expects in the log.
        PostMessage(WM_COMMAND, 20165);      // in the range
        PostMessage(WM_COMMAND, 20300);      // in no range: default handling only
        PostMessage(WM_COMMAND, 20170);      // in the range again
        PostMessage(g_uProbeMessage, 3, 4);  // registered message
        PostMessage(WM_COMMAND, IDOK);       // OnOK is ours and does not end the dialog
        // Goes last, so that the messages before it are handled while the dialog is still open.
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

// Both ends of the range count: 20165 and 20170 reach OnRange, while 20300 lies above 20264 and
// leaves no entry in the log.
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
    // The leading "create" shows that the object is linked to its window before WM_CREATE arrives;
    // "ok" before "end" shows that IDOK reached the handler without closing the dialog.
    std::vector<std::wstring> want = {L"create", L"init", L"range 20165", L"range 20170", L"probe 3,4",
                                      L"ok", L"end", L"destroy"};
    EXPECT_EQ(dlg.log, want);
    // AfxWndProc clears the handle at WM_NCDESTROY.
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

// Builds one record: control id in bytes 0-1, message in 2-3, data length in 4-7, then the data.
// The length is an argument of its own so that a row can state a false one: Rec(1001, 0x0403, 50,
// "bc") claims 50 bytes and carries 2.
std::string Rec(WORD id, WORD msg, DWORD len, const std::string& bytes) {
    std::string r(8, '\0');
    memcpy(&r[0], &id, 2);
    memcpy(&r[2], &msg, 2);
    memcpy(&r[4], &len, 4);
    return r + bytes;
}
// The explicit size keeps both NUL bytes; built from the literal alone, the string would be empty.
const std::string kEnd("\0\0", 2);
}  // namespace

// Records applied before a bad one stay: when the second header has only 4 of its 8 bytes, the
// result is FALSE but the combo still holds "a".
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
        // The result and items mean something only if OnInitDialog ran, so a failed DoModal stops
        // the test here.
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
        // The base fills the lists from the module's data, so reading them has to come after it.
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
    // Loading the DLL registers the control's window class; a template that names an unregistered
    // class does not create its dialog.
    LoadLibraryW(L"riched20.dll");  // dialog 102 holds a rich edit control
    // Mapped for its resources only; no code of the DLL runs.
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
    // Freed after the last dialog, since each row takes its template and lists from this module.
    FreeLibrary(hantres);
}
