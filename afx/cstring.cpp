/*
 * Slices, searches, formats and converts the string's text. Slices are clamped to the text, and a
 * failed search gives -1. Both formatters share one helper that grows its buffer, and both
 * conversions call Windows twice, first to measure and then to fill. Failed formatting or
 * conversion yields an empty string, indistinguishable from a truly empty result.
 */
#include "afxstr.h"
#include <cstdarg>
#include <cwchar>
#include <vector>

CString CString::Left(int n) const {
    if (n <= 0) return CString();
    return CString(m_str.substr(0, static_cast<size_t>(n)));
}

CString CString::Mid(int first) const {
    if (first < 0) first = 0;
    if (first >= GetLength()) return CString();
    return CString(m_str.substr(static_cast<size_t>(first)));
}

// Raising a negative first to 0 leaves count as it is: Mid(-2, 3) of "abcde" is "abc".
CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count <= 0 || first >= GetLength()) return CString();
    return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Find(WCHAR ch, int start) const {
    if (start < 0) start = 0;
    size_t p = m_str.find(ch, static_cast<size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::Find(LPCWSTR sub, int start) const {
    // A negative start finds nothing here, whereas the character overload searches from 0.
    if (!sub || start < 0) return -1;
    size_t p = m_str.find(sub, static_cast<size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(WCHAR ch) const {
    size_t p = m_str.rfind(ch);
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::Compare(LPCWSTR psz) const {
    int r = m_str.compare(psz ? psz : L"");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

static std::wstring FormatV(LPCWSTR fmt, va_list args) {
    if (!fmt) return std::wstring();
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list copy;
        // Formatting consumes the argument list, so each retry needs a fresh copy.
        va_copy(copy, args);
        // The C run-time's own wide formatter: %s takes a wide string, as the Windows
        // convention has it (the ISO vswprintf of the cross tools would take a narrow one).
        int n = _vsnwprintf(buf.data(), buf.size() - 1, fmt, copy);
        va_end(copy);
        // A negative n means the text did not fit. With 256 elements, up to 254 characters are
        // accepted; 255 goes round again with 512.
        if (n >= 0 && static_cast<size_t>(n) < buf.size() - 1) return std::wstring(buf.data(), static_cast<size_t>(n));
        if (buf.size() >= (1u << 20)) return std::wstring();  // runaway output: give up
        buf.resize(buf.size() * 2);
    }
}

void CString::Format(LPCWSTR fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The result is complete before the assignment, so an argument may point into this string's
    // own text.
    m_str = FormatV(fmt, args);
    va_end(args);
}

CString CString::FormatOf(LPCWSTR fmt, ...) {
    va_list args;
    va_start(args, fmt);
    CString r(FormatV(fmt, args));
    va_end(args);
    return r;
}

CString CString::FromMultiByte(const char* psz, int nLength, UINT codePage) {
    if (!psz || nLength == 0) return CString();
    int n = MultiByteToWideChar(codePage, 0, psz, nLength, nullptr, 0);
    if (n <= 0) return CString();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, psz, nLength, &w[0], n);
    // With nLength -1 the count includes the terminator: "abc" gives n = 4, and the extra null is
    // dropped here.
    if (nLength < 0 && !w.empty() && w.back() == L'\0') w.pop_back();
    return CString(w);
}

std::string CString::ToMultiByte(UINT codePage) const {
    if (m_str.empty()) return std::string();
    // The explicit length keeps a terminator out of n, which counts bytes, not characters.
    int n = WideCharToMultiByte(codePage, 0, m_str.data(), GetLength(), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, m_str.data(), GetLength(), &s[0], n, nullptr, nullptr);
    return s;
}
