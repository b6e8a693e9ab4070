// Benchmark reference: a program that does nothing but sleep on the soft-key service's timers,
// a 1500 ms wait on one thread and a 100 ms wait on another, until its stop event is set.
//   softkey_bench_sleeper.exe EVENT_NAME
#include <windows.h>

#include <thread>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, argv[1]);
    if (!stop) return 1;
    std::thread poll([stop] {
        while (WaitForSingleObject(stop, 100) == WAIT_TIMEOUT) {
        }
    });
    while (WaitForSingleObject(stop, 1500) == WAIT_TIMEOUT) {
    }
    poll.join();
    CloseHandle(stop);
    return 0;
}
