// The tray menu's look: a picture banner, 24-pixel items in the system's menu colours, an icon
// left of most texts, and the background pictures as items of their own.
#include "menu_draw.h"

#include <memory>

#include "app.h"
#include "tray_menu.h"

namespace {

// Icon and picture place, text origin, relative to the item's top-left corner.
constexpr int kIconLeft = 10, kIconTop = 7, kIconSize = 15, kPictureSize = 14;
constexpr int kTextLeft = 30, kTextTop = 7;
constexpr int kBackgroundImageHeight = 23;

struct GdiObjectDeleter {
    using pointer = HGDIOBJ;
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using UniqueGdiObject = std::unique_ptr<void, GdiObjectDeleter>;

// Selects an object into a device context and puts the previous one back when it ends.
class ScopedSelection {
public:
    ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
    ~ScopedSelection() {
        if (previous_) SelectObject(dc_, previous_);
    }
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// Stretches the whole image into the rectangle; an empty image draws nothing.
void StretchWhole(const CImage* image, HDC dc, int x, int y, int width, int height) {
    if (!image || image->IsNull()) return;
    image->StretchBlt(dc, x, y, width, height, 0, 0, image->GetWidth(), image->GetHeight(), SRCCOPY);
}

bool IsLastEntry(const CStringList& list, LPCWSTR text) {
    return !list.IsEmpty() && lstrcmpW(list.GetTail(), text) == 0;
}

bool IsBackgroundItem(UINT id) {
    return id >= ID_TRAY_BACKGROUND_FIRST && id < ID_TRAY_BACKGROUND_FIRST + ID_TRAY_RANGE_SIZE;
}

const CImage* BackgroundImage(UINT id) { return theApp.GetBkImage(static_cast<int>(id - ID_TRAY_BACKGROUND_FIRST)); }

}  // namespace

ItemMark ChooseItemMark(LPCWSTR text, UINT id) {
    const COrvexDriverApp& app = theApp;
    if (lstrcmpW(text, app.m_strAdjust) == 0) return {IDI_MENU_CALIBRATE, false};
    if (lstrcmpW(text, app.m_strLanguage) == 0) return {IDI_MENU_GROUP, false};
    if (IsLastEntry(app.m_lstPointMode, text)) return {IDI_MENU_GROUP, false};
    if (IsLastEntry(app.m_lstSetting, text)) return {IDI_MENU_GROUP, false};
    if (lstrcmpW(text, app.m_strDriverType) == 0) return {IDI_MENU_GROUP, false};
    if (lstrcmpW(text, app.m_strTouchPen) == 0) return {IDI_DRIVER, false};
    if (lstrcmpW(text, app.m_strAbout) == 0) return {IDI_MENU_ABOUT, false};
    if (lstrcmpW(text, app.m_strExit) == 0) return {IDI_MENU_EXIT, false};
    if (lstrcmpW(text, app.m_strInterfacePicture) == 0) return {0, true};
    if (id == ID_TRAY_LANGUAGE_FIRST + static_cast<UINT>(app.m_nLanguageSelect) ||
        id == ID_TRAY_POINTMODE_FIRST + static_cast<UINT>(app.m_nPointModeSelect))
        return {IDI_MENU_SELECTED, false};
    return {0, false};
}

void MeasureTrayItem(MEASUREITEMSTRUCT& mis) {
    mis.itemWidth = kMenuItemWidth;
    mis.itemHeight = mis.itemID == ID_TRAY_BANNER ? kMenuBannerHeight : kMenuItemHeight;
}

bool DrawTrayItem(const DRAWITEMSTRUCT& dis, const CImage* menuImage) {
    HDC dc = dis.hDC;
    const RECT& rc = dis.rcItem;
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    if (dis.itemID == ID_TRAY_BANNER) {
        StretchWhole(menuImage, dc, rc.left, rc.top, width, height);
        return false;
    }

    const bool selected = (dis.itemState & ODS_SELECTED) != 0;
    const COLORREF fill = GetSysColor(selected ? COLOR_MENUHILIGHT : COLOR_MENU);
    const COLORREF ink = GetSysColor(selected ? COLOR_MENU : COLOR_MENUTEXT);
    UniqueGdiObject pen(CreatePen(PS_SOLID, selected ? 1 : 0, fill));
    UniqueGdiObject brush(CreateSolidBrush(fill));
    {
        ScopedSelection usePen(dc, pen.get());
        ScopedSelection useBrush(dc, brush.get());
        SetBkColor(dc, fill);
        SetTextColor(dc, ink);
        Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);

        if (IsBackgroundItem(dis.itemID)) {
            StretchWhole(BackgroundImage(dis.itemID), dc, rc.left + 1, rc.top + 1, width - 1, kBackgroundImageHeight);
            return false;
        }

        wchar_t text[260] = {};
        GetMenuStringW(reinterpret_cast<HMENU>(dis.hwndItem), dis.itemID, text, 260, MF_BYCOMMAND);
        const ItemMark mark = ChooseItemMark(text, dis.itemID);
        if (mark.picture) {
            StretchWhole(menuImage, dc, rc.left + kIconLeft, rc.top + kIconTop, kPictureSize, kPictureSize);
        } else if (mark.icon) {
            // Shared icons: never destroyed.
            HICON icon = LoadIconW(AfxFindResourceHandle(MAKEINTRESOURCEW(mark.icon), RT_GROUP_ICON),
                                   MAKEINTRESOURCEW(mark.icon));
            if (icon)
                DrawIconEx(dc, rc.left + kIconLeft, rc.top + kIconTop, icon, kIconSize, kIconSize, 0, nullptr,
                           DI_NORMAL);
        }
        SetBkMode(dc, OPAQUE);
        TextOutW(dc, rc.left + kTextLeft, rc.top + kTextTop, text, lstrlenW(text));
    }
    return true;
}

void CNotifyDlg::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    if (lpMeasureItemStruct && lpMeasureItemStruct->CtlType == ODT_MENU) MeasureTrayItem(*lpMeasureItemStruct);
    CWnd::OnMeasureItem(nIDCtl, lpMeasureItemStruct);
}

void CNotifyDlg::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (!lpDrawItemStruct || lpDrawItemStruct->CtlType != ODT_MENU) return CWnd::OnDrawItem(nIDCtl, lpDrawItemStruct);
    if (DrawTrayItem(*lpDrawItemStruct, m_pMenuImage)) CWnd::OnDrawItem(nIDCtl, lpDrawItemStruct);
}
