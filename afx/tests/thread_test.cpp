// AfxBeginThread: the thread object and its handle outlive the thread until its owner deletes it.
#include <gtest/gtest.h>
#include "afxwin.h"

namespace {
UINT __cdecl Worker(LPVOID p) {
    HANDLE go = static_cast<HANDLE>(p);
    WaitForSingleObject(go, 5000);
    return 7;
}
}  // namespace

TEST(CWinThread, ObjectOutlivesTheThreadUntilItsOwnerDeletesIt) {
    CHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CWinThread* t = AfxBeginThread(Worker, static_cast<HANDLE>(go));
    ASSERT_NE(t, nullptr);
    SetEvent(go);
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 5000), WAIT_OBJECT_0);
    // The handle is still ours after the thread ended: the exit code is readable.
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(code, 7u);
    delete t;
}

TEST(CWinThread, SuspendedStartWaitsForResume) {
    CHandle go(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    CWinThread* t = AfxBeginThread(Worker, static_cast<HANDLE>(go), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t->m_hThread, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    t->ResumeThread();
    EXPECT_EQ(WaitForSingleObject(t->m_hThread, 5000), WAIT_OBJECT_0);
    delete t;
}
