#ifndef CFGAMEND_TESTS_EDITORFIXTURE_H
#define CFGAMEND_TESTS_EDITORFIXTURE_H

#include "amendconfigfile.h"
#include "settingkeys.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cerrno>

// Makes a fresh temporary folder the working directory (the editor opens
// "Quorin.ini" relative to it) and restores the old one afterwards.
class TempWorkDir
{
public:
    TempWorkDir()
        : m_old(QDir::currentPath())
    {
        QVERIFY2(m_dir.isValid(), "no temporary folder");
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    ~TempWorkDir() { QDir::setCurrent(m_old); }
    QString filePath() const { return m_dir.filePath(QStringLiteral("Quorin.ini")); }

private:
    QString m_old;
    QTemporaryDir m_dir;
};

inline void writeIni(const QByteArray &bytes)
{
    QFile f(QStringLiteral("Quorin.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

inline QByteArray readIni()
{
    QFile f(QStringLiteral("Quorin.ini"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// UTF-8 text as UTF-16 with its byte order mark.
inline QByteArray utf16(const char *utf8, QSysInfo::Endian order)
{
    const QString text = QString::fromUtf8(utf8);
    QByteArray bytes;
    for (const QChar c : QString(QChar(0xFEFF)) + text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(order == QSysInfo::LittleEndian ? low : high);
        bytes.append(order == QSysInfo::LittleEndian ? high : low);
    }
    return bytes;
}

// A file whose writes stop after a budget of bytes, as on a full disk; the writes that put the
// old text back either work again or fail as well.
class FailingFile : public QFile
{
public:
    FailingFile(const QString &name, qint64 budget, bool restoreWorks)
        : QFile(name), m_budget(budget), m_restoreWorks(restoreWorks) {}

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_failed && m_restoreWorks)
            return QFile::writeData(data, len);
        const qint64 now = m_failed ? 0 : qMin(len, m_budget);
        const qint64 written = now > 0 ? QFile::writeData(data, now) : 0;
        m_budget -= qMax<qint64>(written, 0);
        if (written < len) {
            // What a full disk does: a short write, then a failing one, both with errno set.
            m_failed = true;
            errno = ENOSPC;
            return written > 0 ? written : -1;
        }
        return written;
    }

private:
    qint64 m_budget;
    bool m_restoreWorks;
    bool m_failed = false;
};

template <typename T>
T *widget(QWidget &dialog, const char *name)
{
    T *w = dialog.findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("widget %s missing", name);
    return w;
}

// Every widget that shows a key, and the enabled state of the governed
// widgets: "name" -> "1"/"0" for buttons, the text for fields,
// "name.enabled" -> "1"/"0".
inline QMap<QString, QString> editorState(QWidget &dialog)
{
    QStringList buttons, fields;
    for (const SettingKey &key : settingKeys()) {
        if (key.kind == SettingKind::Choice)
            for (const RadioChoice &choice : key.choices)
                buttons << QLatin1String(choice.button);
        else
            (key.kind == SettingKind::Flag ? buttons : fields) << QLatin1String(key.widget);
    }
    static const char *const governed[] = {
        "AmendDeviceInfo", "IsReProduction", "Top_Key", "Left_Key", "Bottom_Key", "Right_Key"};

    QMap<QString, QString> state;
    for (const QString &name : buttons)
        state[name] = widget<QAbstractButton>(dialog, qPrintable(name))->isChecked() ? "1" : "0";
    for (const QString &name : fields)
        state[name] = widget<QLineEdit>(dialog, qPrintable(name))->text();
    for (const char *name : governed)
        state[QLatin1String(name) + ".enabled"] = widget<QWidget>(dialog, name)->isEnabled() ? "1" : "0";
    return state;
}

// The state a missing file gives.
inline QMap<QString, QString> defaultState()
{
    QMap<QString, QString> s;
    for (const char *name : {"tool_0", "tool_2", "tool_3", "tool_4", "tool_5", "touch1", "touch3",
                             "touch5", "touch8", "en", "ru", "chs", "cht", "TestSensor",
                             "GetImageData", "CountStartColumn", "AdjustDebug", "WriteDeviceInfo",
                             "AmendDeviceInfo", "IsReProduction", "WriteConfigInfo", "Open",
                             "AmendDeviceInfo.enabled", "IsReProduction.enabled", "Top_Key.enabled",
                             "Left_Key.enabled", "Bottom_Key.enabled", "Right_Key.enabled"})
        s[QLatin1String(name)] = "0";
    for (const char *name : {"tool_1", "touchNo", "pl", "Compress", "PreviewOnly"})
        s[QLatin1String(name)] = "1";
    s["LineNum"] = "5";
    for (const char *edge : {"", "_2", "_3", "_4"})
        for (const char *key : {"GroupCnt", "Group1_Num", "Group2_Num", "Group3_Num"})
            s[QLatin1String(key) + QLatin1String(edge)] = "0";
    return s;
}

// Applies "name=value" overrides to a state.
inline QMap<QString, QString> withChanges(QMap<QString, QString> state, const QStringList &changes)
{
    for (const QString &c : changes) {
        const int eq = c.indexOf(QLatin1Char('='));
        state[c.left(eq)] = c.mid(eq + 1);
    }
    return state;
}

#endif
