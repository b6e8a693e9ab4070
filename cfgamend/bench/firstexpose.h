#ifndef CFGAMEND_BENCH_FIRSTEXPOSE_H
#define CFGAMEND_BENCH_FIRSTEXPOSE_H

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <ctime>

inline long long wallClockNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Prints two wall-clock times (ns since the epoch): when the window's first
// paint event arrives (the window is shown), and when that paint pass has
// finished with every child drawn; then quits. The benchmark subtracts its
// launch time.
class FirstPaintProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint) {
            m_seen = true;
            const long long shown = wallClockNs();
            // Queued: runs after the children of this pass have painted.
            QTimer::singleShot(0, [shown] {
                std::printf("%lld %lld\n", shown, wallClockNs());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

#endif
