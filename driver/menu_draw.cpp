#include "menu_draw.h"

// Placeholder bodies: the menu room replaces them.
void CNotifyDlg::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    CWnd::OnMeasureItem(nIDCtl, lpMeasureItemStruct);
}

void CNotifyDlg::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    CWnd::OnDrawItem(nIDCtl, lpDrawItemStruct);
}
