// Readers for the binary resources the tests inspect: extended dialog templates
// and the initial combo-box items that go with them. Every read is bounds-checked;
// a malformed resource yields std::nullopt instead of a read past its end.
#pragma once
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A name-or-ordinal field of a template (menu, class, text).
struct SzOrOrd {
    WORD ordinal = 0;   // non-zero when the field is an ordinal
    std::wstring name;  // the string otherwise (may be empty)
};

struct DialogItemEx {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    SzOrOrd windowClass;
    SzOrOrd title;
    std::vector<BYTE> creationData;
};

struct DialogTemplateEx {
    WORD dlgVer = 0;
    WORD signature = 0;
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    SzOrOrd menu;
    SzOrOrd windowClass;
    std::wstring title;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::wstring typeface;
    std::vector<DialogItemEx> items;
};

std::optional<DialogTemplateEx> ParseDialogTemplateEx(const void* data, size_t size);

// The predefined control classes (0x80 to 0x85) by name; other names unchanged.
std::wstring ClassName(const SzOrOrd& cls);

struct DlgInitItem {
    WORD controlId = 0;
    WORD message = 0;
    std::string data;  // the bytes as stored, terminating NUL included
};

std::optional<std::vector<DlgInitItem>> ParseDlgInit(const void* data, size_t size);
