// The shipped language file: every text of its UTF-8 source reads back exactly.
#include <gtest/gtest.h>
#include "app.h"
#include "testkit/process.h"
#include <fstream>
#include <map>
#include <sstream>

namespace {
struct Entry {
    std::wstring section, key, value;
};

// The length is passed in, so an empty string converts too; the way back through GetString ends at
// the first NUL.
std::wstring FromUtf8(const std::string& s) {
    CString w = CString::FromMultiByte(s.data(), static_cast<int>(s.size()), CP_UTF8);
    return std::wstring(w.GetString());
}

// The key=value lines of the UTF-8 source, with their sections.
std::vector<Entry> SourceEntries() {
    // Binary mode keeps the '\r' of CRLF lines, which is why the loop strips it by hand. A source
    // that cannot be opened gives an empty list, not an error.
    std::ifstream in(ORVEX_LANG_SOURCE, std::ios::binary);
    std::vector<Entry> entries;
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // For "[Language_0]" the ']' is at index 11, so 10 characters from index 1 are taken:
            // "Language_0".
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        // Only the first '=' splits, so a value may hold more of them. Nothing is trimmed here,
        // whereas the profile reader trims blanks around names and values, so a source value with
        // outer blanks would not compare equal.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            entries.push_back({FromUtf8(section), FromUtf8(line.substr(0, eq)), FromUtf8(line.substr(eq + 1))});
    }
    return entries;
}

std::wstring Shipped() { return orvextest::DistFolder() + L"\\OrvexDriver_language.ini"; }

// The "<missing>" default tells an absent key from one with an empty value. The buffer holds 259
// characters and the terminator, so a longer text comes back cut and fails the exact comparison.
std::wstring Read(const std::wstring& section, const std::wstring& key) {
    wchar_t buf[260] = {};
    GetPrivateProfileStringW(section.c_str(), key.c_str(), L"<missing>", buf, 260, Shipped().c_str());
    return buf;
}
}  // namespace

TEST(ShippedLanguageFile, IsUtf16WithByteOrderMark) {
    std::string bytes = orvextest::ReadBytes(Shipped());
    ASSERT_GE(bytes.size(), 2u);
    // FF FE marks little-endian UTF-16. Without it the profile functions may take the file for
    // ANSI text and lose the Cyrillic and Chinese.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
}

TEST(ShippedLanguageFile, EveryTextReadsBackExactly) {
    std::vector<Entry> entries = SourceEntries();
    // Without this bound an unread source would leave the loop below with nothing to compare, and
    // the test would pass.
    ASSERT_GT(entries.size(), 100u) << "the source was read";
    // The profile reader returns the first of duplicate keys, so a repeated key with a different
    // text fails here.
    for (const Entry& e : entries)
        EXPECT_EQ(Read(e.section, e.key), e.value) << "[" << CString(e.section.c_str()).ToMultiByte(CP_UTF8) << "] "
                                                   << CString(e.key.c_str()).ToMultiByte(CP_UTF8);
}

TEST(ShippedLanguageFile, FiveLanguagesInTheSettingsToolsOrderWithEveryKey) {
    EXPECT_EQ(GetPrivateProfileIntW(L"Language", L"LanguageCount", 0, Shipped().c_str()), 5u);
    const std::wstring names[] = {L"English", L"Polski", L"Русский", L"简体中文", L"繁體中文"};
    const wchar_t* keys[] = {L"0", L"1", L"2", L"3", L"4", L"6", L"7", L"aboutTip", L"szTip", L"szFindIniFailed",
                             L"szLanguageSetFailed", L"szFindDriverTip", L"TouchPen", L"PointMode_0", L"PointMode_1",
                             L"PointMode_2", L"Seting_0", L"Seting_1", L"Seting_2", L"adjust_0_4", L"adjust_0_16",
                             L"adjust_1", L"adjust_0", L"adjust_2"};
    for (int i = 0; i < 5; ++i) {
        std::wstring section = L"Language_" + std::to_wstring(i);
        EXPECT_NE(Read(L"Language", section), L"") << i;
        for (const wchar_t* key : keys) {
            std::wstring v = Read(section, key);
            EXPECT_NE(v, L"<missing>") << i << " " << CString(key).ToMultiByte(CP_UTF8);
            EXPECT_NE(v, L"") << i << " " << CString(key).ToMultiByte(CP_UTF8);
        }
        // Every section repeats all five names, each in its own script and in the same order,
        // whichever language the section is for.
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(Read(section, L"sLanguage_" + std::to_wstring(j)), names[j]) << i << " " << j;
    }
}

TEST(ShippedLanguageFile, LoadsThroughTheLoader) {
    orvextest::TempFolder folder(L"orvexship");
    ASSERT_TRUE(orvextest::CopyInto(Shipped(), folder.path()));
    COrvexDriverApp app;
    app.InitFilePathsIn(CString(folder.path()));
    app.LoadLanguage(-1);  // the shipped selection: Simplified Chinese
    // Index 3 is the fourth of the names in the test above, 简体中文.
    EXPECT_EQ(app.m_nLanguageSelect, 3);
    EXPECT_STREQ(app.m_strTip, L"白板驱动");
    EXPECT_EQ(app.m_lstLanguageName.GetCount(), 5);
    EXPECT_EQ(app.m_lstAdjustTool.GetCount(), 3);
    // The same object is loaded again, so the English texts must replace the Chinese ones already
    // held.
    app.LoadLanguage(0);
    EXPECT_STREQ(app.m_strTip, L"Whiteboard driver");
    EXPECT_STREQ(app.m_strExit, L"Exit");
    app.LoadLanguage(2);
    EXPECT_STREQ(app.m_strAbout, L"О программе");
    EXPECT_STREQ(app.m_lstSetting.GetTail(), L"Настройки");
}
