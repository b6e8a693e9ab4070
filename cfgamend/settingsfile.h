#ifndef CFGAMEND_SETTINGSFILE_H
#define CFGAMEND_SETTINGSFILE_H

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVector>

// Name of the tool's settings file, relative to the working directory.
extern const char *const kSettingsFileName;

// Reads one key of the current group: the default only when the key is
// missing; a present value that is not a base-10 32-bit integer gives 0.
int readIntKey(QSettings &settings, const QString &key, const QString &defaultText);

// Base-10 32-bit conversion used for the number fields: empty text or a
// value out of range gives 0.
int textToInt(const QString &text);

// Updates integer keys of an INI file in place. QSettings rewrites the whole
// file (escapes backslashes and non-Latin-1 keys, re-quotes values with
// commas, drops comments and duplicate keys, changes line ends), which loses
// the maintenance tool's own keys; this touches only the lines of the keys
// it sets and keeps every other byte.
class ProfileUpdate
{
public:
    explicit ProfileUpdate(const QString &fileName);

    // path is "Section/Key"; values are applied in the order given.
    void setValue(const QString &path, int value);

    // Writes the file atomically. Returns false, leaving the file as it was,
    // when it cannot be read or written.
    bool save() const;

    // The updated text for the given original contents (exposed for tests).
    QByteArray apply(const QByteArray &original) const;

private:
    struct Entry {
        QByteArray section;
        QByteArray key;
        int value;
    };
    QString m_fileName;
    QVector<Entry> m_entries;
};

#endif
