// The resources HantRes must carry, as the calibration tool expects them.
#pragma once
#include <windows.h>

#include <vector>

struct ExpectedControl {
    int id;
    const wchar_t* cls;   // predefined classes by name; compared without case
    const wchar_t* text;  // nullptr when the text is a resource ordinal
    WORD textOrdinal;
    short x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
};

struct ExpectedDialog {
    WORD id;
    const wchar_t* caption;
    short x, y, cx, cy;
    BYTE charset;
    DWORD style;
    DWORD exStyle;
    std::vector<ExpectedControl> controls;
};

struct ExpectedString {
    UINT id;
    const wchar_t* text;
};

extern const wchar_t kLegalNotice[];
const std::vector<ExpectedDialog>& ExpectedDialogs();
const std::vector<ExpectedString>& ExpectedStrings();
