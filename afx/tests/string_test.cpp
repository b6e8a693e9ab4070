/*
 * Checks the string class's formatting, slicing, searching and code-page conversion, and the
 * string list's order and indexing. Positions count from zero, a failed search gives -1, and a
 * list index out of range gives a null POSITION.
 */
#include <gtest/gtest.h>
#include "afxwin.h"

TEST(CString, FormatTakesWideStringsAndNumbers) {
    struct Row { CString got; const wchar_t* want; } rows[] = {
        {CString::FormatOf(L"%d", -42), L"-42"},
        {CString::FormatOf(L"Language_%d", 3), L"Language_3"},
        {CString::FormatOf(L"%s\\bk%d.png", L"C:\\p", 7), L"C:\\p\\bk7.png"},
        {CString::FormatOf(L"%s", L"校准"), L"校准"},
        {CString::FormatOf(L"%s %s -%c", L"PanelTool.exe", L"-16cal", L'a'), L"PanelTool.exe -16cal -a"},
    };
    for (const Row& r : rows)
        EXPECT_STREQ(r.got, r.want);
}

TEST(CString, FormatGrowsPastItsFirstBuffer) {
    std::wstring longText(1000, L'x');
    CString s;
    s.Format(L"[%s]", longText.c_str());
    // 1000 characters and two brackets; a result cut at a smaller buffer would be shorter.
    EXPECT_EQ(s.GetLength(), 1002);
}

TEST(CString, SlicingAndSearchStayInBounds) {
    CString path(L"C:\\a\\b\\prog.exe");
    // The last backslash is at index 6, so Left(6) stops before it and Mid(7) starts after it.
    EXPECT_EQ(path.ReverseFind(L'\\'), 6);
    EXPECT_STREQ(path.Left(6), L"C:\\a\\b");
    EXPECT_STREQ(path.Mid(7), L"prog.exe");
    // A start past the end or a negative count gives an empty string; a count that is too large is
    // cut.
    EXPECT_STREQ(path.Mid(100), L"");
    EXPECT_STREQ(path.Left(-1), L"");
    EXPECT_STREQ(path.Mid(3, 100), L"a\\b\\prog.exe");
    EXPECT_EQ(path.Find(L"prog"), 7);
    EXPECT_EQ(path.Find(L'z'), -1);
}

TEST(CString, ComparesAndConvertsCodePages) {
    EXPECT_TRUE(CString(L"a") == L"a");
    EXPECT_TRUE(CString() == L"");
    EXPECT_TRUE(CString(L"a") != CString(L"b"));
    EXPECT_LT(CString(L"a").Compare(L"b"), 0);
    // "中文" in code page 936 and in UTF-8.
    const char gbk[] = "\xD6\xD0\xCE\xC4";
    EXPECT_STREQ(CString::FromMultiByte(gbk, -1, 936), L"中文");
    // The length counts bytes: 2 bytes make one character in this code page, and -1 reads up to
    // the terminator.
    EXPECT_STREQ(CString::FromMultiByte(gbk, 2, 936), L"中");
    EXPECT_EQ(CString(L"中文").ToMultiByte(CP_UTF8), "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST(CStringList, KeepsOrderAndFindsByIndex) {
    CStringList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.FindIndex(0), nullptr);
    list.AddTail(L"one");
    list.AddTail(CString(L"two"));
    list.AddHead(L"zero");
    ASSERT_EQ(list.GetCount(), 3);
    std::wstring joined;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        joined += std::wstring(list.GetNext(pos)) + L",";
    EXPECT_EQ(joined, L"zero,one,two,");
    EXPECT_STREQ(list.GetAt(list.FindIndex(2)), L"two");
    EXPECT_EQ(list.FindIndex(3), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
    EXPECT_STREQ(list.GetTail(), L"two");
    // Taking "one" out moves "two" from index 2 to 1.
    list.RemoveAt(list.FindIndex(1));
    EXPECT_STREQ(list.GetAt(list.FindIndex(1)), L"two");
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
}
