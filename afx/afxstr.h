// Wide string of the layer, in the shape the MFC-style code expects.
#pragma once
#include <windows.h>
#include <string>

// Keeps its text in a std::wstring and hands it out as a null-terminated pointer, so an object can
// be passed straight to functions taking LPCWSTR. A null pointer given to a constructor,
// assignment, += or comparison counts as empty text. Left, Mid and + build new strings, while
// Format, Empty and assignment replace the content in place. A pointer from GetString or the
// LPCWSTR operator must not be used after the string is changed or destroyed.
class CString {
public:
    CString() = default;
    CString(LPCWSTR psz) : m_str(psz ? psz : L"") {}
    // Reads exactly nLength characters, embedded nulls included, so pch must hold that many; a
    // negative length gives an empty string.
    CString(LPCWSTR pch, int nLength) : m_str(pch ? std::wstring(pch, nLength > 0 ? nLength : 0) : std::wstring()) {}
    CString(const std::wstring& s) : m_str(s) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    LPCWSTR GetString() const { return m_str.c_str(); }
    operator LPCWSTR() const { return m_str.c_str(); }
    const std::wstring& str() const { return m_str; }

    // An index outside the text throws std::out_of_range; a negative one becomes a huge size_t and
    // throws too.
    WCHAR GetAt(int i) const { return m_str.at(static_cast<size_t>(i)); }
    CString Left(int n) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    int Find(WCHAR ch, int start = 0) const;
    int Find(LPCWSTR sub, int start = 0) const;
    int ReverseFind(WCHAR ch) const;
    int Compare(LPCWSTR psz) const;  // ordinal, like lstrcmpW's sign

    // printf-style formatting with wide format strings (%s takes a wide string).
    void Format(LPCWSTR fmt, ...);
    static CString FormatOf(LPCWSTR fmt, ...);

    // Conversions from and to a code page (CP_ACP, 936, CP_UTF8 ...).
    static CString FromMultiByte(const char* psz, int nLength = -1, UINT codePage = CP_ACP);
    std::string ToMultiByte(UINT codePage = CP_ACP) const;

    CString& operator=(LPCWSTR psz) { m_str = psz ? psz : L""; return *this; }
    CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
    CString& operator+=(LPCWSTR psz) { if (psz) m_str += psz; return *this; }
    CString& operator+=(WCHAR ch) { m_str += ch; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, LPCWSTR b) { CString r(a); r += b; return r; }
    friend CString operator+(LPCWSTR a, const CString& b) { CString r(a); r += b; return r; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCWSTR b) { return a.m_str == (b ? b : L""); }
    friend bool operator==(LPCWSTR a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, LPCWSTR b) { return !(a == b); }
    // Orders by character code, so "B" sorts before "a".
    friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }

private:
    std::wstring m_str;
};
