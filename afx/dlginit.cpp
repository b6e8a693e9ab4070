#include "afxwin.h"
#include <cstring>

namespace {
// The framework's own numbering of the list messages in RT_DLGINIT data.
constexpr WORD kDlgInitLbAddString = 0x0401;
constexpr WORD kDlgInitCbAddString = 0x0403;
constexpr UINT kDlgInitCodePage = 936;  // the texts are stored in this ANSI code page
}  // namespace

BOOL AfxApplyDlgInit(HWND hDlg, const void* pData, DWORD cbData) {
    const BYTE* p = static_cast<const BYTE*>(pData);
    const BYTE* end = p + cbData;
    while (end - p >= 2) {
        WORD id, msg;
        std::memcpy(&id, p, 2);
        if (id == 0)
            return TRUE;
        if (end - p < 8)
            return FALSE;  // a record header cut short
        std::memcpy(&msg, p + 2, 2);
        DWORD len;
        std::memcpy(&len, p + 4, 4);
        p += 8;
        if (len > static_cast<DWORD>(end - p))
            return FALSE;  // the text would run past the data
        const char* text = reinterpret_cast<const char*>(p);
        // The text ends at its NUL or at the record's end, whichever comes first.
        int n = 0;
        while (static_cast<DWORD>(n) < len && text[n])
            ++n;
        CString item = CString::FromMultiByte(text, n, kDlgInitCodePage);
        if (n == 0)
            item.Empty();
        UINT wmsg = 0;
        if (msg == kDlgInitCbAddString)
            wmsg = CB_ADDSTRING;
        else if (msg == kDlgInitLbAddString)
            wmsg = LB_ADDSTRING;
        if (wmsg)
            SendDlgItemMessageW(hDlg, id, wmsg, 0, reinterpret_cast<LPARAM>(item.GetString()));
        p += len;
    }
    return TRUE;
}
