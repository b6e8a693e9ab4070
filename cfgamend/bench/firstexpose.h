#ifndef CFGAMEND_BENCH_FIRSTEXPOSE_H
#define CFGAMEND_BENCH_FIRSTEXPOSE_H

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <ctime>

// Prints the wall clock (ns since the epoch) once the window's first paint
// pass has finished, then quits. The benchmark subtracts its launch time.
class FirstPaintProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint) {
            m_seen = true;
            // Queued: runs after the children of this pass have painted.
            QTimer::singleShot(0, [] {
                timespec ts{};
                clock_gettime(CLOCK_REALTIME, &ts);
                std::printf("%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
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
