// CObject: run-time classes along the base chain.
#include <gtest/gtest.h>
#include "afxwin.h"

// IsKindOf accepts the class itself and its bases: CMenu reaches CObject without passing CWnd,
// while CDialog passes through CWnd.
TEST(CObject, RunTimeClassFollowsTheBaseChain) {
    CMenu menu;
    EXPECT_STREQ(menu.GetRuntimeClass()->m_lpszClassName, "CMenu");
    EXPECT_TRUE(menu.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(menu.IsKindOf(RUNTIME_CLASS(CWnd)));
    CDialog dlg(1);
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CDialog)));
}
