/*
 * Looks up the module that holds the icon group, then loads from it.
 */
#include "icons.h"

#include "afxwin.h"

HICON LoadDriverIcon(UINT id) {
    HINSTANCE hRes = AfxFindResourceHandle(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    return LoadIconW(hRes, MAKEINTRESOURCEW(id));
}
