#include "app.h"
#include "icons.h"
#include "launcher.h"
#include "names.h"
#include "protocol.h"

COrvexDriverApp theApp;

COrvexDriverApp::COrvexDriverApp(seams::IProgramLauncher& launcher, seams::IShutdownDialog& shutdownDialog,
                                 IAfxMessageBox* pMessageBox)
    : CWinApp(nullptr, pMessageBox),
      m_dlgNotify(*this, shutdownDialog),
      m_nLanguageCount(0),
      m_nLanguageSelect(0),
      m_nPointModeSelect(0),
      m_nInterfaceSelect(0),
      m_nAdjustToolCount(0),
      m_nDriverSelectType(0),
      m_strAdjust(L"校准"),
      m_strLanguage(L"语言"),
      m_strInterfacePicture(L"界面图片"),
      m_strAbout(L"关于"),
      m_strOK(L"确定"),
      m_strExit(L"退出"),
      m_strTip(L"白板驱动"),
      m_strFindIniFailed(L"没有找到多语言配置文件，使用默认语言！"),
      m_strLanguageSetFailed(L"语言设置失败！"),
      m_strAboutTip(L"交互式电子白板驱动V_PS_3.0.6"),
      m_strFindDriverTip(L"白板驱动正在运行！"),
      m_strInstanceName(ORVEX_INSTANCE_PROPERTY),
      m_strTouchPen(L"红外触摸笔"),
      m_launcher(launcher) {}

COrvexDriverApp::~COrvexDriverApp() {
    // ExitInstance frees the pictures; this only catches objects that never ran it.
    FreeBkImages();
}

BOOL COrvexDriverApp::InitInstance() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    InitFilePaths();
    LoadLanguage(-1);

    // From here every message box carries the tip text as its caption.
    SetAppName(m_strTip);

    // Look for a running instance before the engine is bound: a second instance must not
    // start a soft-key service of its own, nor signal the running one's when it ends.
    if (AnotherInstanceRuns())
        return FALSE;

    LoadTouchEngine(*this, m_launcher, m_nDriverSelectType);
    m_dlgNotify.DoModal();
    return FALSE;
}

int COrvexDriverApp::ExitInstance() {
    FreeBkImages();
    ReleaseDriver();  // signals the service event and waits for the soft-key threads
    return CWinApp::ExitInstance();
}

BOOL COrvexDriverApp::AnotherInstanceRuns() {
    CHandle semaphore(CreateSemaphoreW(nullptr, 1, 1, m_strInstanceName));
    if (!semaphore || GetLastError() != ERROR_ALREADY_EXISTS) {
        // The only instance (or no semaphore at all): keep it until the process ends.
        m_hInstanceSemaphore = std::move(semaphore);
        return FALSE;
    }
    semaphore.Close();

    for (HWND hWnd = GetWindow(GetDesktopWindow(), GW_CHILD); IsWindow(hWnd); hWnd = GetWindow(hWnd, GW_HWNDNEXT)) {
        if (GetPropW(hWnd, m_strInstanceName)) {
            CMYDialogAbout dlg(RunningTexts());
            dlg.DoModal();
            return TRUE;
        }
    }
    AfxMessageBox(m_strFindDriverTip, MB_ICONEXCLAMATION | MB_OK);
    return TRUE;
}

namespace {

void WriteIniInt(LPCWSTR section, LPCWSTR key, int value, LPCWSTR file) {
    // A failed write is not reported; the selection in memory stays changed.
    WritePrivateProfileStringW(section, key, CString::FormatOf(L"%d", value), file);
}

std::vector<CString> ToVector(const CStringList& list) {
    std::vector<CString> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
    return out;
}

}  // namespace

// ---- The notify window's host: what the menu shows, and the selections it changes ------------

TrayMenuModel COrvexDriverApp::MenuModel(const CImage* banner) const {
    TrayMenuModel m;
    m.kindIO = DriverIO() != nullptr;
    m.adjust = m_strAdjust;
    m.language = m_strLanguage;
    m.interfacePicture = m_strInterfacePicture;
    m.about = m_strAbout;
    m.exit = m_strExit;
    m.touchPen = m_strTouchPen;
    m.driverType = m_strDriverType;
    m.adjustTools = ToVector(m_lstAdjustTool);
    m.languageNames = ToVector(m_lstLanguageName);
    m.pointModes = ToVector(m_lstPointMode);
    m.settings = ToVector(m_lstSetting);
    m.languageSelect = m_nLanguageSelect;
    m.pointModeSelect = m_nPointModeSelect;
    for (int i = 0; i < m_lstBkImage.GetCount(); ++i) m.backgrounds.push_back(GetBkImage(i));
    m.banner = banner;
    return m;
}

CImage* COrvexDriverApp::StoredPicture() const {
    const int count = m_lstBkImage.GetCount();
    const int index = m_nInterfaceSelect;
    return count > 0 && index >= 0 && index < count ? GetBkImage(index) : nullptr;
}

CString COrvexDriverApp::QuorinIniPath() const {
    const int slash = m_strLanguageFile.ReverseFind(L'\\');
    return (slash >= 0 ? m_strLanguageFile.Left(slash) : CString()) + L"\\Quorin.ini";
}

bool COrvexDriverApp::SelectLanguage(int index) {
    if (index == m_nLanguageSelect) return false;
    // The production tool reads its language from its own settings file.
    WriteIniInt(L"Quorin_Config", L"Language", index, QuorinIniPath());
    LoadLanguage(index);
    return true;
}

CImage* COrvexDriverApp::SelectPicture(int index) {
    CImage* image = GetBkImage(index);
    if (index == m_nInterfaceSelect || !image) return nullptr;
    m_nInterfaceSelect = index;
    WriteIniInt(L"Language", L"InterfaceSelect", index, m_strLanguageFile);
    return image;
}

bool COrvexDriverApp::SelectPointMode(int index) {
    if (index == m_nPointModeSelect) return false;
    m_nPointModeSelect = index;  // kept in memory only
    return true;
}

void COrvexDriverApp::SelectDriverType(int commandId) { ::SelectDriverType(*this, m_launcher, commandId, true); }

COrvexDriver* COrvexDriverApp::DriverIO() const { return BoundDriverIO(); }

// ---- The driver object's host -----------------------------------------------------------------

int COrvexDriverApp::GetDriverSelectType() const { return m_nDriverSelectType; }

void COrvexDriverApp::SetDriverSelectType(int type) { m_nDriverSelectType = type; }

void COrvexDriverApp::SaveDriverSelectType() {
    WriteIniInt(L"Language", L"DriverSelectType", m_nDriverSelectType, m_strLanguageFile);
}

// The index is atomic: the soft-key reader's calibration reads it while the UI thread may
// change it.
char COrvexDriverApp::GetToolLanguageLetter() const { return static_cast<char>('a' + m_nLanguageSelect.load()); }

// ---- The soft-key service's host ------------------------------------------------------------
// Each of these runs on a soft-key thread. What they read is fixed before that thread starts
// (the registered message numbers, the resource handle), handed over (the wanted tray state,
// the published notify window) or atomic (the language index).

void COrvexDriverApp::BroadcastFrameState(LPARAM state) {
    PostMessageW(HWND_BROADCAST, g_uZunaBoardMessage, 0, state);
}

void COrvexDriverApp::ShowFrameOnTray(BOOL bOnline) {
    HICON icon = LoadDriverIcon(bOnline ? IDI_TRAY_ONLINE : IDI_TRAY_OFFLINE);
    m_dlgNotify.SetTrayState(icon, bOnline);  // the window's thread shows it
}

void COrvexDriverApp::SetEngineDeviceState(int state) { ::SetDeviceState(state); }

void COrvexDriverApp::StartWhiteboardApp() { StartBoardApp(m_launcher); }

void COrvexDriverApp::AskShutdownDialog() { m_dlgNotify.PostShutdownRequest(); }
