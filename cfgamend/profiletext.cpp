#include "profiletext.h"

#include <QFile>

#include <climits>
#include <cstring>

int textToInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

namespace {

bool startsWith(const QByteArray &data, const char *prefix, int size)
{
    return data.size() >= size && memcmp(data.constData(), prefix, size) == 0;
}

// Blanks as QSettings skips them around names (the line ends never get here).
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v')
        || c == QLatin1Char('\f');
}

QString trimmedBlanks(const QString &text)
{
    int from = 0;
    int to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// Names match the way QSettings reads them on this platform: without regard
// to (ASCII) case on Windows, as the tool's profile functions do, exactly
// elsewhere.
bool sameName(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        ushort x = a.at(i).unicode();
        ushort y = b.at(i).unicode();
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
#else
    return a == b;
#endif
}

void splitPath(const QString &path, QString *section, QString *key)
{
    const int slash = path.indexOf(QLatin1Char('/'));
    *section = path.left(slash);
    *key = path.mid(slash + 1);
}

enum class LineKind { Blank, Comment, Header, Key, Other };

// Reads one line's text (without its line end). Gives the section name of a
// header and the key name and value text of a key line.
LineKind readLine(const QChar *p, int size, QString *name, QString *value)
{
    int from = 0;
    while (from < size && isBlank(p[from]))
        ++from;
    if (from == size)
        return LineKind::Blank;
    const QChar first = p[from];
    if (first == QLatin1Char(';') || first == QLatin1Char('#'))
        return LineKind::Comment;

    // As QSettings reads a line: ';' outside double quotes ends it. A quote
    // left open ends with the line, and a backslash is an ordinary character.
    int to = from;
    bool quoted = false;
    for (; to < size; ++to) {
        if (p[to] == QLatin1Char('"'))
            quoted = !quoted;
        else if (p[to] == QLatin1Char(';') && !quoted)
            break;
    }

    if (first == QLatin1Char('[')) {
        // A header without its ']' runs to the line's end, as for QSettings.
        int close = from + 1;
        while (close < to && p[close] != QLatin1Char(']'))
            ++close;
        if (name)
            *name = trimmedBlanks(QString(p + from + 1, close - from - 1));
        return LineKind::Header;
    }

    int eq = from;
    while (eq < to && p[eq] != QLatin1Char('='))
        ++eq;
    if (eq == to)
        return LineKind::Other;
    if (name)
        *name = trimmedBlanks(QString(p + from, eq - from));
    if (value) {
        // The profile functions drop blanks, a DOS end-of-file mark and one
        // pair of quotes (double or single) around the whole value.
        int end = to;
        while (end > eq + 1 && (isBlank(p[end - 1]) || p[end - 1] == QChar(0x1A)))
            --end;
        QString v = trimmedBlanks(QString(p + eq + 1, end - eq - 1));
        if (v.size() >= 2 && (v.at(0) == QLatin1Char('"') || v.at(0) == QLatin1Char('\''))
            && v.at(v.size() - 1) == v.at(0))
            v = v.mid(1, v.size() - 2);
        *value = v.isNull() ? QString(QLatin1String("")) : v;
    }
    return LineKind::Key;
}

// How a file's text is stored.
struct Encoding {
    bool readable;
    int unit;         // bytes per character
    int prefixSize;   // bytes of the byte order mark
};

// Windows' profile functions read UTF-16LE text with its byte order mark;
// other wide encodings would be corrupted by 8-bit lines, so they are
// left alone, as is UTF-16 cut in the middle of a character.
Encoding encodingOf(const QByteArray &data)
{
    if (startsWith(data, "\xFF\xFE\0\0", 4) || startsWith(data, "\0\0\xFE\xFF", 4)
        || startsWith(data, "\xFE\xFF", 2)
        || (startsWith(data, "\xFF\xFE", 2) && data.size() % 2 != 0))
        return {false, 1, 0};
    if (startsWith(data, "\xFF\xFE", 2))
        return {true, 2, 2};
    if (startsWith(data, "\xEF\xBB\xBF", 3))
        return {true, 1, 3};
    return {true, 1, 0};
}

// One character per byte (Latin-1, as QSettings reads values) or per
// UTF-16 code unit; the syntax is ASCII in both.
QString decode(const QByteArray &data, const Encoding &encoding)
{
    const int start = encoding.prefixSize;
    if (encoding.unit == 1)
        return QString::fromLatin1(data.constData() + start, data.size() - start);
    QString text;
    text.resize((data.size() - start) / 2);
    const uchar *p = reinterpret_cast<const uchar *>(data.constData()) + start;
    for (int i = 0; i < text.size(); ++i)
        text[i] = QChar(ushort(p[2 * i] | (p[2 * i + 1] << 8)));
    return text;
}

// Where the line that starts at pos ends: at its CR or LF, or at the text's end.
int lineEnd(const QChar *text, int pos, int size)
{
    while (pos < size && text[pos] != QLatin1Char('\n') && text[pos] != QLatin1Char('\r'))
        ++pos;
    return pos;
}

// A text's line ends (CR LF, LF and CR), counted, with where each was first seen.
class EolTally
{
public:
    // Counts the line end at `at`, a CR or LF of the text; gives its length.
    int take(const QChar *text, int at, int size)
    {
        const int which = text[at] == QLatin1Char('\n') ? 1
            : at + 1 < size && text[at + 1] == QLatin1Char('\n') ? 0 : 2;
        ++m_count[which];
        m_first[which] = qMin(m_first[which], at);
        return which == 0 ? 2 : 1;
    }

    // New lines take the most frequent line end; the earliest on a tie, CR LF
    // in a text without any.
    QString dominant() const
    {
        static const char *const eols[3] = {"\r\n", "\n", "\r"};
        int best = 0;
        for (int which = 0; which < 3; ++which) {
            if (m_count[which] > m_count[best]
                || (m_count[which] == m_count[best] && m_first[which] < m_first[best]))
                best = which;
        }
        return QLatin1String(eols[best]);
    }

private:
    int m_count[3] = {0, 0, 0};
    int m_first[3] = {INT_MAX, INT_MAX, INT_MAX};
};

} // namespace

ProfileText::ProfileText()
{
    parse(QByteArray());
}

ProfileText::ProfileText(const QByteArray &contents)
{
    parse(contents);
}

ProfileText ProfileText::load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return ProfileText();
    const QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ProfileText();
    return ProfileText(contents);
}

void ProfileText::parse(const QByteArray &data)
{
    m_data = data;
    const Encoding encoding = encodingOf(data);
    if (!encoding.readable) {
        m_readable = false;
        m_prefix = data;
        return;
    }
    m_unit = encoding.unit;
    m_prefix = data.left(encoding.prefixSize);
    m_text = decode(data, encoding);
    m_dominantEol = splitLines();
}

// Cuts m_text into lines; gives the line end new lines take.
QString ProfileText::splitLines()
{
    EolTally eols;
    const QChar *text = m_text.constData();
    const int size = m_text.size();
    int pos = 0;
    while (pos < size) {
        const int end = lineEnd(text, pos, size);
        const int eolLength = end < size ? eols.take(text, end, size) : 0;
        QString name;
        const LineKind read = readLine(text + pos, end - pos, &name, nullptr);
        const Kind kind = read == LineKind::Header ? Kind::Header
            : read == LineKind::Key                ? Kind::Key
                                                   : Kind::Run;
        appendLine(kind, pos, end - pos, eolLength, name);
        pos = end + eolLength;
    }
    return eols.dominant();
}

void ProfileText::appendLine(Kind kind, int start, int length, int eolLength, const QString &name)
{
    // Each line carries the number of the header above it.
    const int above = m_lines.empty() ? -1 : m_lines.back().section;
    if (kind != Kind::Run) {
        const int section = kind == Kind::Header ? above + 1 : above;
        m_lines.push_back(Line{kind, start, length, eolLength, section, name, QString(), false});
    } else if (!m_lines.empty() && m_lines.back().kind == Kind::Run) {
        m_lines.back().length += length + eolLength;
    } else {
        m_lines.push_back(Line{Kind::Run, start, length + eolLength, 0, above, QString(), QString(), false});
    }
}

QString ProfileText::lineText(const Line &line) const
{
    return line.written.isNull() ? m_text.mid(line.start, line.length) : line.written;
}

bool ProfileText::endsWithEol(const Line &line) const
{
    if (line.eolAdded || line.start < 0)
        return true;
    if (line.kind != Kind::Run)
        return line.eolLength > 0;
    const QChar last = m_text.at(line.start + line.length - 1);
    return last == QLatin1Char('\n') || last == QLatin1Char('\r');
}

QByteArray ProfileText::encode(const QString &ascii) const
{
    const QByteArray bytes = ascii.toLatin1();
    if (m_unit == 1)
        return bytes;
    QByteArray wide;
    wide.reserve(bytes.size() * 2);
    for (char c : bytes) {
        wide.append(c);
        wide.append('\0');
    }
    return wide;
}

QString ProfileText::value(const QString &path) const
{
    QString section;
    QString key;
    splitPath(path, &section, &key);

    // Whether each header names the section, so each is compared once.
    std::vector<bool> owned;
    const Line *found = nullptr;
    for (const Line &line : m_lines) {
        if (line.kind == Kind::Header)
            owned.push_back(sameName(line.name, section));
        else if (line.kind == Kind::Key && line.section >= 0 && owned[size_t(line.section)]
                 && sameName(line.name, key))
            found = &line;
    }
    if (!found)
        return QString();
    const QString text = lineText(*found);
    QString value;
    readLine(text.constData(), text.size(), nullptr, &value);
    return value;
}

int ProfileText::intValue(const QString &path, int defaultValue) const
{
    const QString text = value(path);
    return text.isNull() ? defaultValue : textToInt(text);
}

ProfileText::Line ProfileText::addedLine(Kind kind, const QString &text, const QString &name,
                                         int section) const
{
    return Line{kind, -1, 0, 0, section, name, text, true};
}

void ProfileText::setValue(const QString &path, int value)
{
    if (!m_readable)
        return;
    QString section;
    QString key;
    splitPath(path, &section, &key);
    const QString newText = key + QLatin1Char('=') + QString::number(value);
    const KeyPlace place = writeCopies(section, key, newText);
    if (!place.inFirst)
        addKey(place, section, key, newText);
}

// Every copy gets the value, so whichever one a reader takes (the first
// for Windows, the last for QSettings) it sees ours.
ProfileText::KeyPlace ProfileText::writeCopies(const QString &section, const QString &key,
                                               const QString &newText)
{
    KeyPlace place;
    std::vector<bool> owned;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        Line &line = m_lines[i];
        if (line.kind == Kind::Header) {
            owned.push_back(sameName(line.name, section));
            if (place.firstHeader < 0 && owned.back())
                place.firstHeader = place.lastKeyOfFirst = long(i);
            continue;
        }
        if (line.kind != Kind::Key || line.section < 0)
            continue;
        const bool inFirstSection = place.firstHeader >= 0
            && line.section == m_lines[size_t(place.firstHeader)].section;
        if (inFirstSection)
            place.lastKeyOfFirst = long(i);
        if (owned[size_t(line.section)] && sameName(line.name, key)) {
            line.written = newText;
            line.name = key;
            place.inFirst = place.inFirst || inFirstSection;
        }
    }
    place.headers = int(owned.size());
    return place;
}

void ProfileText::addKey(const KeyPlace &place, const QString &section, const QString &key,
                         const QString &newText)
{
    if (place.firstHeader >= 0) {
        Line &after = m_lines[size_t(place.lastKeyOfFirst)];
        if (!endsWithEol(after))
            after.eolAdded = true;
        m_lines.insert(m_lines.begin() + place.lastKeyOfFirst + 1,
                       addedLine(Kind::Key, newText, key, m_lines[size_t(place.firstHeader)].section));
        return;
    }
    if (!m_lines.empty() && !endsWithEol(m_lines.back()))
        m_lines.back().eolAdded = true;
    m_lines.push_back(addedLine(Kind::Header, QLatin1Char('[') + section + QLatin1Char(']'), section,
                                place.headers));
    m_lines.push_back(addedLine(Kind::Key, newText, key, place.headers));
}

QByteArray ProfileText::contents() const
{
    if (!m_readable)
        return m_data;
    const int start = m_prefix.size();
    const QByteArray eol = encode(m_dominantEol);
    QByteArray out = m_prefix;
    out.reserve(m_data.size() + 64);
    for (const Line &line : m_lines) {
        if (line.start < 0) {
            out += encode(line.written);
        } else if (!line.written.isNull()) {
            out += encode(line.written);
            out += m_data.mid(start + (line.start + line.length) * m_unit, line.eolLength * m_unit);
        } else {
            out += m_data.mid(start + line.start * m_unit, (line.length + line.eolLength) * m_unit);
        }
        if (line.eolAdded)
            out += eol;
    }
    return out;
}
