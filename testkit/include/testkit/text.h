// UTF-8 and UTF-16 text for tests and stand-ins: the one pair of converters, and the language
// file's byte form. Header-only, so the stand-ins (which are no tests) can use it too.
#pragma once
#include <windows.h>
#include <string>

namespace orvextest {

inline std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
    return w;
}

inline std::string Utf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// A UTF-16LE file with its byte-order mark.
inline std::string Utf16File(const std::string& utf8) {
    std::wstring w = Wide(utf8);
    return std::string("\xFF\xFE", 2) + std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}

// The text of a UTF-16LE file with a BOM, as UTF-8 ("" and false when it is not one).
inline bool TextOf(const std::string& bytes, std::string& utf8) {
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE", 2) != 0 || bytes.size() % 2) return false;
    std::wstring w(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    utf8 = Utf8(w);
    return true;
}

}  // namespace orvextest
