// CMenu: the object owns its menu until the menu is detached.
#include <gtest/gtest.h>
#include "afxwin.h"

TEST(CMenu, OwnsItsMenuUntilDetached) {
    HMENU kept = nullptr;
    {
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        ASSERT_TRUE(menu.AppendMenu(MF_STRING, 20161, L"About"));
        ASSERT_TRUE(menu.AppendMenu(MF_SEPARATOR));
        CMenu sub;
        ASSERT_TRUE(sub.CreatePopupMenu());
        ASSERT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Detach()), L"Sub"));
        EXPECT_EQ(menu.GetMenuItemCount(), 3);
        CString text;
        EXPECT_EQ(menu.GetMenuString(20161, text, MF_BYCOMMAND), 5);
        EXPECT_STREQ(text, L"About");
        ASSERT_TRUE(menu.ModifyMenu(20161, MF_BYCOMMAND | MF_OWNERDRAW, 20161, nullptr));
        kept = menu.Detach();
        EXPECT_EQ(menu.GetSafeHmenu(), nullptr);
    }
    EXPECT_TRUE(IsMenu(kept));  // detached: not destroyed with the object
    {
        CMenu owner;
        owner.Attach(kept);
    }
    EXPECT_FALSE(IsMenu(kept));  // attached: destroyed with it, submenus included
}
