#include <gtest/gtest.h>
#include "afxwin.h"
#include <string>

TEST(WinApp, LastConstructedIsTheAppAndDestructionClearsIt) {
    {
        CWinApp app(L"Probe");
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_STREQ(AfxGetApp()->m_pszAppName, L"Probe");
        EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleW(nullptr));
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}

namespace {
// Records the framework's calls; InitInstance says whether to enter the message loop.
class CProbeApp : public CWinApp {
public:
    std::string calls;
    BOOL initResult = FALSE;
    BOOL InitInstance() override {
        calls += "init;";
        if (initResult)
            PostQuitMessage(0);  // leave the loop at once
        return initResult;
    }
    int ExitInstance() override {
        calls += "exit;";
        return 7;
    }
};
}  // namespace

TEST(AfxWinMain, FalseFromInitInstanceRunsExitInstanceWhoseResultIsTheExitCode) {
    for (BOOL init : {FALSE, TRUE}) {
        CProbeApp app;
        app.initResult = init;
        EXPECT_EQ(AfxWinMain(GetModuleHandleW(nullptr), nullptr, const_cast<LPWSTR>(L""), SW_SHOW), 7);
        EXPECT_EQ(app.calls, "init;exit;");
        // Without a name of its own the application is called after its executable.
        EXPECT_STREQ(app.m_pszAppName, L"afx_tests");
        app.SetAppName(L"Other");
        EXPECT_STREQ(app.m_pszAppName, L"Other");
    }
}

namespace {
// Records the boxes of the application object it is given to, instead of showing them.
struct RecordedBoxes : IAfxMessageBox {
    int Show(HWND, LPCWSTR text, LPCWSTR caption, UINT type) override {
        last = {text, caption, type};
        return IDOK;
    }
    struct {
        std::wstring text, caption;
        UINT type;
    } last;
};
}  // namespace

TEST(AfxMessageBox, CarriesTheApplicationNameAndCanBeDiverted) {
    RecordedBoxes boxes;
    CWinApp app(L"Caption One", &boxes);
    EXPECT_EQ(AfxMessageBox(L"Text", MB_ICONEXCLAMATION | MB_OK), IDOK);
    EXPECT_EQ(boxes.last.text, L"Text");
    EXPECT_EQ(boxes.last.caption, L"Caption One");
    EXPECT_EQ(boxes.last.type, static_cast<UINT>(MB_ICONEXCLAMATION | MB_OK));
}
