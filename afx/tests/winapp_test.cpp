#include <gtest/gtest.h>
#include "afxwin.h"

TEST(WinApp, LastConstructedIsTheAppAndDestructionClearsIt) {
    {
        CWinApp app(L"Probe");
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_STREQ(AfxGetApp()->m_pszAppName, L"Probe");
        EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleW(nullptr));
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}
