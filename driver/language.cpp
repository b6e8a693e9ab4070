/*
 * Fills the application's texts, menu lists and background pictures from files in the program
 * folder. InitFilePaths must run first: it sets the language file path that LoadLanguage and
 * ReloadAdjustTools read, and queues the picture files, which GetBkImage decodes on first request.
 * LoadLanguage picks a language, reads its section over built-in defaults and then tells the
 * driver, if there is one. The picture list and the list of file names share their indexes, so
 * they grow and empty together.
 */
#include "app.h"
#include "engine.h"
#include "program_folder.h"

namespace {
const wchar_t kLanguageSection[] = L"Language";
constexpr DWORD kValueChars = 260;  // a value keeps at most 259 characters

CString ReadText(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPCWSTR file) {
    wchar_t buf[kValueChars] = {};
    DWORD n = GetPrivateProfileStringW(section, key, def, buf, kValueChars, file);
    // A longer value is cut to 259 characters and the terminator; the clamp keeps the length
    // inside the buffer even for a larger answer.
    return CString(buf, static_cast<int>(n < kValueChars ? n : kValueChars - 1));
}

int ReadInt(LPCWSTR key, int def, LPCWSTR file) {
    return static_cast<int>(GetPrivateProfileIntW(kLanguageSection, key, def, file));
}

bool FileExists(LPCWSTR path) {
    DWORD attr = GetFileAttributesW(path);
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(LPCWSTR path) {
    DWORD attr = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it is ruled out
    // first; otherwise a missing path would pass as a folder.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

CString Decimal(int n) { return CString::FormatOf(L"%d", n); }

CString Indexed(LPCWSTR prefix, int n) { return CString(prefix) + Decimal(n); }

// A single text: replaced only by a non-empty value (the key's or its default).
struct SingleText {
    LPCWSTR key;
    CString COrvexDriverApp::*member;
    LPCWSTR def;
};

// The default stands in for a missing key only; a key present without a value reads as empty, and
// the member keeps its present text.
const SingleText kSingleTexts[] = {
    {L"0", &COrvexDriverApp::m_strAdjust, L"校准"},
    {L"1", &COrvexDriverApp::m_strLanguage, L"语言"},
    {L"4", &COrvexDriverApp::m_strInterfacePicture, L"界面图片"},
    {L"2", &COrvexDriverApp::m_strAbout, L"关于"},
    {L"6", &COrvexDriverApp::m_strOK, L"确定"},
    {L"3", &COrvexDriverApp::m_strExit, L"退出"},
    {L"7", &COrvexDriverApp::m_strDriverType, L"驱动类型"},
    {L"aboutTip", &COrvexDriverApp::m_strAboutTip, L"交互式电子白板驱动V_PS_2.5.1"},
    {L"szTip", &COrvexDriverApp::m_strTip, L""},
    {L"szFindIniFailed", &COrvexDriverApp::m_strFindIniFailed, L"没有找到多语言配置文件，使用默认语言！"},
    {L"szLanguageSetFailed", &COrvexDriverApp::m_strLanguageSetFailed, L"多语言设置失败！"},
    {L"szFindDriverTip", &COrvexDriverApp::m_strFindDriverTip, L"白板驱动正在运行！"},
};

const wchar_t* const kPointModeDefaults[] = {L"单点模式", L"双点模式", L"单双点切换"};
const wchar_t* const kSettingDefaults[] = {L"调平", L"更新", L"设置"};
const wchar_t* const kAdjustDefaults[] = {L"标准定位", L"按键定位", L"手势识别校准"};
}  // namespace

void COrvexDriverApp::InitFilePaths() { InitFilePathsIn(GetProgramFolder()); }

void COrvexDriverApp::InitFilePathsIn(const CString& strFolder) {
    m_strBkFolder = strFolder + L"\\bk\\";
    m_strLanguageFile = strFolder + L"\\OrvexDriver_language.ini";
    if (!FolderExists(m_strBkFolder))
        return;
    // Numbered from bk1.png without gaps; the menu has room for kMaxListEntries pictures.
    for (int n = 1; n <= kMaxListEntries; ++n) {
        CString file = m_strBkFolder + Indexed(L"bk", n) + L".png";
        if (!FileExists(file))
            break;
        m_lstBkImage.AddTail(new CImage);  // decoded later (DecodeBkImages)
        // Sized to the list so that both share an index even if the list held pictures before; an
        // entry without a file name means there is nothing to load.
        m_bkImageFiles.resize(static_cast<size_t>(m_lstBkImage.GetCount()));
        m_bkImageFiles.back() = file;
    }
}

// The list owns its images, so pointers handed out by GetBkImage are dead after this.
void COrvexDriverApp::FreeBkImages() {
    for (POSITION pos = m_lstBkImage.GetHeadPosition(); pos;)
        delete static_cast<CImage*>(m_lstBkImage.GetNext(pos));
    m_lstBkImage.RemoveAll();
    m_bkImageFiles.clear();
}

CImage* COrvexDriverApp::GetBkImage(int nIndex) const {
    POSITION pos = m_lstBkImage.FindIndex(nIndex);
    if (!pos) return nullptr;
    CImage* image = static_cast<CImage*>(m_lstBkImage.GetAt(pos));
    const size_t i = static_cast<size_t>(nIndex);
    // The file name doubles as the mark of a picture not yet decoded: clearing it after the
    // attempt makes later calls return the image without reading the file again.
    if (i < m_bkImageFiles.size() && !m_bkImageFiles[i].IsEmpty()) {
        image->Load(m_bkImageFiles[i]);  // an undecodable file stays in the list as an empty image
        m_bkImageFiles[i] = CString();
    }
    return image;
}

void COrvexDriverApp::DecodeBkImages() const {
    for (int i = 0; i < static_cast<int>(m_bkImageFiles.size()); ++i) GetBkImage(i);
}

void COrvexDriverApp::LoadLanguage(int nSelect) {
    LPCWSTR file = m_strLanguageFile;
    if (!FileExists(file)) {
        m_lstAdjustTool.RemoveAll();
        m_lstAdjustTool.AddTail(L"软按键定位");
        m_lstAdjustTool.AddTail(L"标准定位");
        m_lstLanguageName.RemoveAll();
        m_lstLanguageName.AddTail(L"中文");
        m_nLanguageSelect = 0;
        AfxMessageBox(m_strFindIniFailed, MB_OK);
    } else {
        // Languages beyond the menu's command range cannot be chosen: they do not exist here.
        m_nLanguageCount = ReadInt(L"LanguageCount", 0, file);
        if (m_nLanguageCount > kMaxListEntries)
            m_nLanguageCount = kMaxListEntries;

        // -1 keeps the choice stored in the file; another number is written there before its texts
        // are read.
        if (nSelect == -1) {
            m_nLanguageSelect = ReadInt(L"LanguageSelect", 0, file);
        } else {
            m_nLanguageSelect = nSelect;
            if (!WritePrivateProfileStringW(kLanguageSection, L"LanguageSelect", Decimal(nSelect), file)) {
                AfxMessageBox(m_strLanguageSetFailed, MB_OK);
                return;
            }
        }
        m_nInterfaceSelect = ReadInt(L"InterfaceSelect", 0, file);
        m_lstLanguageName.RemoveAll();
        m_lstAdjustTool.RemoveAll();
        m_lstPointMode.RemoveAll();
        m_lstSetting.RemoveAll();
        m_nAdjustToolCount = ReadInt(L"AdjustToolCount", 0, file);

        // For language 2 the name Language_2 serves twice: as a key of the Language section, which
        // must have a value, and as the section holding the texts. When the check fails, the lists
        // stay empty and the single texts keep their values.
        CString section = Indexed(L"Language_", m_nLanguageSelect);
        if (m_nLanguageSelect >= 0 && m_nLanguageSelect < m_nLanguageCount &&
            !ReadText(kLanguageSection, section, L"", file).IsEmpty()) {
            for (const SingleText& t : kSingleTexts) {
                CString value = ReadText(section, t.key, t.def, file);
                if (!value.IsEmpty())
                    this->*t.member = value;
            }
            AppendAdjustTools(section, m_nAdjustToolCount, DriverIO() != nullptr);
            // The default is a menu command, 20501, not an index from 0.
            m_nDriverSelectType = ReadInt(L"DriverSelectType", ID_TRAY_DRIVERTYPE_FIRST, file);
            m_nPointModeSelect = ReadInt(L"PointModeSelect", 0, file);
            // Empty texts are added as well, so entry i keeps its place.
            for (int i = 0; i < 3; ++i)
                m_lstPointMode.AddTail(ReadText(section, Indexed(L"PointMode_", i), kPointModeDefaults[i], file));
            m_strTouchPen = ReadText(section, L"TouchPen", L"红外触摸笔", file);
            for (int i = 0; i < 3; ++i)
                m_lstSetting.AddTail(ReadText(section, Indexed(L"Seting_", i), kSettingDefaults[i], file));
            for (int i = 0; i < m_nLanguageCount; ++i) {
                CString name = ReadText(section, Indexed(L"sLanguage_", i), L"", file);
                if (!name.IsEmpty())
                    m_lstLanguageName.AddTail(name);
            }
        }
    }
    if (COrvexDriver* driver = DriverIO())
        driver->OnLanguageChanged();
}

// Only appends, so callers empty the list first. With bDriverIO the three fixed keys are read and
// nCount is ignored. Otherwise it takes the smaller of nCount and 3, the size of kAdjustDefaults:
// a count of 5 reads adjust_0 to adjust_2.
void COrvexDriverApp::AppendAdjustTools(LPCWSTR pszSection, int nCount, bool bDriverIO) {
    LPCWSTR file = m_strLanguageFile;
    if (bDriverIO) {
        const LPCWSTR keys[][2] = {{L"adjust_0_4", L"四点定位"}, {L"adjust_0_16", L"十六点定位"}, {L"adjust_1", L"按键定位"}};
        for (const auto& k : keys) {
            CString value = ReadText(pszSection, k[0], k[1], file);
            if (!value.IsEmpty())
                m_lstAdjustTool.AddTail(value);
        }
        return;
    }
    for (int j = 0; j < nCount && j < 3; ++j) {
        CString value = ReadText(pszSection, Indexed(L"adjust_", j), kAdjustDefaults[j], file);
        if (!value.IsEmpty())
            m_lstAdjustTool.AddTail(value);
    }
}

// Rebuilds this one list for the driver kind the caller names, without asking DriverIO(). The
// count is read afresh and m_nAdjustToolCount stays as it was.
void COrvexDriverApp::ReloadAdjustTools(int driverKind) {
    m_lstAdjustTool.RemoveAll();
    int count = ReadInt(L"AdjustToolCount", 0, m_strLanguageFile);
    AppendAdjustTools(Indexed(L"Language_", m_nLanguageSelect), count, driverKind == kDriverKindIO);
}
