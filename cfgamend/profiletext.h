#ifndef CFGAMEND_PROFILETEXT_H
#define CFGAMEND_PROFILETEXT_H

#include <QByteArray>
#include <QString>

#include <vector>

// Base-10 32-bit conversion used for the values and the number fields:
// empty text or a value out of range gives 0.
int textToInt(const QString &text);

// The settings file as a list of lines: the editor finds its keys' values in
// it and rewrites their lines in it, so reading and writing always agree on
// where a line, a section or a key is.
//
// The file belongs to a Windows tool that reads it with the profile functions
// (GetPrivateProfileString), so lines are read their way where QSettings'
// INI dialect differs: a line ends at LF, CR LF or a lone CR; a backslash at
// the end of a line and a quote left open join nothing; one pair of quotes,
// double or single, and a DOS end-of-file mark around a value are dropped;
// key and section names are taken literally (no %-escapes, no '/' groups);
// names match without regard to case on Windows. Otherwise a line reads as
// QSettings reads it: a header runs to its first ']' (or the line's end), ';'
// outside quotes ends the text, the last of several copies of a key wins.
//
// Every line keeps its bytes and its own line end; only the lines of the keys
// set are replaced, and new lines take the file's dominant line end. 8-bit
// files (with or without a UTF-8 byte order mark) and UTF-16LE files with
// their byte order mark are handled; any other UTF-16 or UTF-32 text cannot
// be read, gives no values and is never changed.
class ProfileText
{
public:
    ProfileText();
    explicit ProfileText(const QByteArray &contents);

    // The file's contents; an empty text when it is missing or cannot be read.
    static ProfileText load(const QString &fileName);

    // False for a text encoding that is not handled (see above).
    bool isReadable() const { return m_readable; }

    // Value text of path "Section/Key" (of its last line), without the blanks
    // and quotes around it; a null string when the key is missing.
    QString value(const QString &path) const;

    // The value as an integer: defaultValue when the key is missing, 0 when
    // its text is not a base-10 32-bit integer.
    int intValue(const QString &path, int defaultValue) const;

    // Writes key=value on every line of the key. The first section of that
    // name gets the key if it lacks it (the profile functions look in that
    // section only), after its last key line; a missing section is appended
    // at the end of the file.
    void setValue(const QString &path, int value);

    QByteArray contents() const;

private:
    // Header and key lines one by one; the lines between them (blank,
    // comment, no '=') as one run each, since they are only ever kept.
    enum class Kind { Header, Key, Run };
    struct Line {
        Kind kind;
        int start;         // first character in m_text, -1 for a line the editor added
        int length;        // characters of the text (of a run: with its line ends)
        int eolLength;     // characters of the line end (not of a run)
        int section;       // number of the header above, -1 before any
        QString name;      // section name of a header, key name of a key line
        QString written;   // text the editor put on the line; null when it is the file's
        bool eolAdded;     // ends in the dominant line end, which the file's text lacks
    };
    // Where setValue() found the key's section and whether its first copy has the key.
    struct KeyPlace {
        long firstHeader = -1;      // line of the section's first header, -1 for none
        long lastKeyOfFirst = -1;   // line after which a key missing there is added
        int headers = 0;            // headers in the file
        bool inFirst = false;       // the first section holds the key
    };

    void parse(const QByteArray &contents);
    QString splitLines();
    void appendLine(Kind kind, int start, int length, int eolLength, const QString &name);
    KeyPlace writeCopies(const QString &section, const QString &key, const QString &newText);
    void addKey(const KeyPlace &place, const QString &section, const QString &key,
                const QString &newText);
    QString lineText(const Line &line) const;
    bool endsWithEol(const Line &line) const;
    QByteArray encode(const QString &ascii) const;
    Line addedLine(Kind kind, const QString &text, const QString &name, int section) const;

    QByteArray m_data;        // the file as read
    QString m_text;           // its characters after the byte order mark
    std::vector<Line> m_lines;
    QByteArray m_prefix;      // a byte order mark, or the whole of an unreadable file
    QString m_dominantEol;
    int m_unit = 1;           // bytes per character: 1, or 2 for UTF-16LE
    bool m_readable = true;
};

#endif
