// Measuring and drawing the owner-drawn items of the tray menu. CNotifyDlg's OnMeasureItem and
// OnDrawItem (menu_draw.cpp) hand each item to these functions. UI thread only.
#pragma once
#include "tray_menu.h"

// Item sizes in pixels.
constexpr int kMenuItemWidth = 130;
constexpr int kMenuBannerHeight = 48;
constexpr int kMenuItemHeight = 24;

// What is drawn at the icon place of a text item.
struct ItemMark {
    UINT icon;     // icon resource id, 0 for none
    bool picture;  // the banner picture, 14 x 14, instead of an icon
};

// The mark of a text item, by its text and identifier: the captions' icons first, then the
// selection marker of the current language and point mode.
ItemMark ChooseItemMark(const TrayMenuModel& model, LPCWSTR text, UINT id);

// Sets the size of one item.
void MeasureTrayItem(MEASUREITEMSTRUCT& mis);

// Draws one item into dis.hDC, as the model has it. Returns true for the items whose text was
// written.
bool DrawTrayItem(const DRAWITEMSTRUCT& dis, const TrayMenuModel& model);
