/*
 * Starts worker threads. AfxBeginThread passes the function and its argument to ThreadEntry in a
 * heap block and returns an object that the caller owns; deleting that object closes the handle
 * but does not wait for the thread.
 */
#include "afxwin.h"
#include <process.h>

IMPLEMENT_DYNAMIC(CWinThread, CObject)

namespace {
struct ThreadStart {
    AFX_THREADPROC pfn;
    LPVOID param;
};

unsigned __stdcall ThreadEntry(void* p) {
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    return start.pfn(start.param);
}
}  // namespace

CWinThread::~CWinThread() {
    if (m_hThread)
        CloseHandle(m_hThread);
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    if (!pfnThreadProc)
        return nullptr;
    CWinThread* thread = new CWinThread;
    ThreadStart* start = new ThreadStart{pfnThreadProc, pParam};
    unsigned id = 0;
    // Created suspended in every case, so that the handle, id and priority are set before the
    // thread can run.
    uintptr_t h = _beginthreadex(lpSecurityAttrs, nStackSize, ThreadEntry, start, CREATE_SUSPENDED, &id);
    if (!h) {
        // No thread started, so ThreadEntry will not free the block.
        delete start;
        delete thread;
        return nullptr;
    }
    thread->m_hThread = reinterpret_cast<HANDLE>(h);
    thread->m_nThreadID = id;
    SetThreadPriority(thread->m_hThread, nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}
