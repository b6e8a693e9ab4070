#ifndef CFGAMEND_SETTINGSFILE_H
#define CFGAMEND_SETTINGSFILE_H

// How the editor's changes reach the settings file on the disk: through a temporary file beside
// it, or, where the folder refuses one, rewritten in place. The lines themselves are
// profiletext.h's.
#include "profiletext.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Name of the tool's settings file, relative to the working directory.
extern const char *const kSettingsFileName;

class QFileDevice;

// What rewriteInPlace() left in the file.
enum class InPlaceResult {
    Written,    // the new text
    Restored,   // the write failed; the old text is back, read back byte for byte
    Damaged     // the write failed and the old text could not be put back
};

// Replaces the text of a file opened read-write, unbuffered and not truncated, that holds
// `before`, with `after`: written from the start, cut to its length and flushed to the disk.
// On any failure `before` is written back the same way; error gets the first failure's reason.
// Not atomic: for a file whose folder refuses a temporary file beside it.
InPlaceResult rewriteInPlace(QFileDevice &file, const QByteArray &before, const QByteArray &after,
                             QString *error);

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

    // Writes the file: atomically through a temporary file beside it, or, where the folder
    // refuses one but the file itself may be written (the installation folder, in which only
    // Quorin.ini is open to ordinary users), in place. Returns false when the file cannot be
    // read or written; errorString() then says why, and fileUnchanged() whether the file is
    // still byte for byte what it was.
    bool save();
    QString errorString() const { return m_error; }
    bool fileUnchanged() const { return m_unchanged; }

    // The updated text for the given original contents (exposed for tests).
    QByteArray apply(const QByteArray &original) const;

private:
    // What the save through a temporary file came to.
    enum class TemporaryFile {
        Saved,
        Failed,    // the old file is kept
        Refused    // no temporary file beside it (or a read-only file): nothing was written
    };

    QByteArray applyTo(ProfileText &text) const;
    TemporaryFile saveThroughTemporaryFile(ProfileText &text, bool existed);
    bool saveInPlace();

    struct Entry {
        QString path;
        int value;
    };
    QString m_fileName;
    QVector<Entry> m_entries;
    QString m_error;
    bool m_unchanged = true;
};

#endif
