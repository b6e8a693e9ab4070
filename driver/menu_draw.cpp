// The tray menu's look: a picture banner, 24-pixel items in the system's menu colours, an icon
// left of most texts, and the background pictures as items of their own.
#include "menu_draw.h"

#include <memory>

#include "icons.h"
#include "notify_dlg.h"

namespace {

// Icon and picture place, text origin, relative to the item's top-left corner.
constexpr int kIconLeft = 10, kIconTop = 7, kIconSize = 15, kPictureSize = 14;
constexpr int kTextLeft = 30, kTextTop = 7;
// One less than the item height of 24, since the picture starts one pixel down.
constexpr int kBackgroundImageHeight = 23;

struct GdiObjectDeleter {
    using pointer = HGDIOBJ;
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using UniqueGdiObject = std::unique_ptr<void, GdiObjectDeleter>;

// Selects an object into a device context and puts the previous one back when it ends.
class ScopedSelection {
public:
    // A null object selects nothing, and previous_ then stays null, so the destructor leaves the
    // context alone.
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

// Only the last text counts as a caption: of three settings the third gets the group icon, the
// first two do not.
bool IsLastEntry(const std::vector<CString>& list, LPCWSTR text) {
    return !list.empty() && lstrcmpW(list.back(), text) == 0;
}

bool IsBackgroundItem(UINT id) {
    return id >= ID_TRAY_BACKGROUND_FIRST && id < ID_TRAY_BACKGROUND_FIRST + ID_TRAY_RANGE_SIZE;
}

const CImage* BackgroundImage(const TrayMenuModel& model, UINT id) {
    // Identifier 20403 gives index 2. The subtraction is unsigned, so an identifier below the
    // range turns into a huge index and also finds no picture.
    const size_t i = id - ID_TRAY_BACKGROUND_FIRST;
    return i < model.backgrounds.size() ? model.backgrounds[i] : nullptr;
}

}  // namespace

ItemMark ChooseItemMark(const TrayMenuModel& m, LPCWSTR text, UINT id) {
    if (lstrcmpW(text, m.adjust) == 0) return {IDI_MENU_CALIBRATE, false};
    if (lstrcmpW(text, m.language) == 0) return {IDI_MENU_GROUP, false};
    if (IsLastEntry(m.pointModes, text)) return {IDI_MENU_GROUP, false};
    if (IsLastEntry(m.settings, text)) return {IDI_MENU_GROUP, false};
    if (lstrcmpW(text, m.driverType) == 0) return {IDI_MENU_GROUP, false};
    if (lstrcmpW(text, m.touchPen) == 0) return {IDI_DRIVER, false};
    if (lstrcmpW(text, m.about) == 0) return {IDI_MENU_ABOUT, false};
    if (lstrcmpW(text, m.exit) == 0) return {IDI_MENU_EXIT, false};
    if (lstrcmpW(text, m.interfacePicture) == 0) return {0, true};
    // Reached only when no caption matched. With languageSelect 2 the marked item is 20167; with
    // pointModeSelect 1 it is 20602.
    if (id == ID_TRAY_LANGUAGE_FIRST + static_cast<UINT>(m.languageSelect) ||
        id == ID_TRAY_POINTMODE_FIRST + static_cast<UINT>(m.pointModeSelect))
        return {IDI_MENU_SELECTED, false};
    return {0, false};
}

void MeasureTrayItem(MEASUREITEMSTRUCT& mis) {
    mis.itemWidth = kMenuItemWidth;
    mis.itemHeight = mis.itemID == ID_TRAY_BANNER ? kMenuBannerHeight : kMenuItemHeight;
}

bool DrawTrayItem(const DRAWITEMSTRUCT& dis, const TrayMenuModel& model) {
    const CImage* menuImage = model.banner;
    HDC dc = dis.hDC;
    const RECT& rc = dis.rcItem;
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    // Drawn before the selection state is read, so the banner shows no highlight.
    if (dis.itemID == ID_TRAY_BANNER) {
        StretchWhole(menuImage, dc, rc.left, rc.top, width, height);
        return false;
    }

    const bool selected = (dis.itemState & ODS_SELECTED) != 0;
    const COLORREF fill = GetSysColor(selected ? COLOR_MENUHILIGHT : COLOR_MENU);
    const COLORREF ink = GetSysColor(selected ? COLOR_MENU : COLOR_MENUTEXT);
    // GDI draws a pen of width 0 one pixel wide, so both states get the same border, in the fill
    // colour.
    UniqueGdiObject pen(CreatePen(PS_SOLID, selected ? 1 : 0, fill));
    UniqueGdiObject brush(CreateSolidBrush(fill));
    {
        // The selections end with this block, on the early return too, before pen and brush are
        // deleted; GDI does not delete an object still selected into a context.
        ScopedSelection usePen(dc, pen.get());
        ScopedSelection useBrush(dc, brush.get());
        SetBkColor(dc, fill);
        SetTextColor(dc, ink);
        // Repaints the whole item, so nothing of the former highlight stays behind the text or
        // picture.
        Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);

        // The picture starts one pixel in from the left and top, so beside it the fill, and with
        // it the highlight, shows only as a thin edge.
        if (IsBackgroundItem(dis.itemID)) {
            StretchWhole(BackgroundImage(model, dis.itemID), dc, rc.left + 1, rc.top + 1, width - 1, kBackgroundImageHeight);
            return false;
        }

        wchar_t text[260] = {};
        // For a menu item hwndItem holds the menu's handle. The buffer is zeroed, so a failed
        // lookup gives an empty text.
        GetMenuStringW(reinterpret_cast<HMENU>(dis.hwndItem), dis.itemID, text, 260, MF_BYCOMMAND);
        const ItemMark mark = ChooseItemMark(model, text, dis.itemID);
        if (mark.picture) {
            StretchWhole(menuImage, dc, rc.left + kIconLeft, rc.top + kIconTop, kPictureSize, kPictureSize);
        } else if (mark.icon) {
            if (HICON icon = LoadDriverIcon(mark.icon))
                DrawIconEx(dc, rc.left + kIconLeft, rc.top + kIconTop, icon, kIconSize, kIconSize, 0, nullptr,
                           DI_NORMAL);
        }
        // Opaque text fills its background with the colour set above, which matches the item.
        SetBkMode(dc, OPAQUE);
        TextOutW(dc, rc.left + kTextLeft, rc.top + kTextTop, text, lstrlenW(text));
    }
    return true;
}

void CNotifyDlg::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    // The base class gets the message in either case, after a menu item's size has been set.
    if (lpMeasureItemStruct && lpMeasureItemStruct->CtlType == ODT_MENU) MeasureTrayItem(*lpMeasureItemStruct);
    CWnd::OnMeasureItem(nIDCtl, lpMeasureItemStruct);
}

void CNotifyDlg::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (!lpDrawItemStruct || lpDrawItemStruct->CtlType != ODT_MENU) return CWnd::OnDrawItem(nIDCtl, lpDrawItemStruct);
    // The items of the open menu are drawn from what it was built from.
    const bool wrote = m_pMenuModel ? DrawTrayItem(*lpDrawItemStruct, *m_pMenuModel)
                                    : DrawTrayItem(*lpDrawItemStruct, m_host.MenuModel(m_pMenuImage));
    // Banner and background pictures stop here; only text items go on to the base class.
    if (wrote) CWnd::OnDrawItem(nIDCtl, lpDrawItemStruct);
}
