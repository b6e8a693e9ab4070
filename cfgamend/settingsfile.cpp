#include "settingsfile.h"

#include <QFile>
#include <QSaveFile>

#include <cstring>
#include <map>

const char *const kSettingsFileName = "Quorin.ini";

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
    // Windows' profile functions read UTF-16LE text with its byte order mark;
    // other wide encodings would be corrupted by 8-bit lines, so they are
    // left alone, as is UTF-16 cut in the middle of a character.
    if (startsWith(data, "\xFF\xFE\0\0", 4) || startsWith(data, "\0\0\xFE\xFF", 4)
        || startsWith(data, "\xFE\xFF", 2)
        || (startsWith(data, "\xFF\xFE", 2) && data.size() % 2 != 0)) {
        m_readable = false;
        m_prefix = data;
        return;
    }
    if (startsWith(data, "\xFF\xFE", 2)) {
        m_unit = 2;
        m_prefix = data.left(2);
    } else if (startsWith(data, "\xEF\xBB\xBF", 3)) {
        m_prefix = data.left(3);
    }

    // One character per byte (Latin-1, as QSettings reads values) or per
    // UTF-16 code unit; the syntax is ASCII in both.
    const int start = m_prefix.size();
    QString text;
    if (m_unit == 1) {
        text = QString::fromLatin1(data.constData() + start, data.size() - start);
    } else {
        text.resize((data.size() - start) / 2);
        const uchar *p = reinterpret_cast<const uchar *>(data.constData()) + start;
        for (int i = 0; i < text.size(); ++i)
            text[i] = QChar(ushort(p[2 * i] | (p[2 * i + 1] << 8)));
    }

    std::map<QByteArray, int> eolCount;
    QByteArray firstEol[3];
    int headerId = -1;
    int pos = 0;
    const int n = text.size();
    while (pos < n) {
        int end = pos;
        while (end < n && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        int eolLength = 0;
        if (end < n)
            eolLength = text.at(end) == QLatin1Char('\r') && end + 1 < n
                    && text.at(end + 1) == QLatin1Char('\n') ? 2 : 1;

        Line line;
        line.raw = data.mid(start + pos * m_unit, (end - pos) * m_unit);
        line.eol = data.mid(start + end * m_unit, eolLength * m_unit);
        classify(line, text.mid(pos, end - pos));
        if (line.kind == Kind::Header)
            ++headerId;
        line.section = headerId;
        m_lines.push_back(line);
        if (!line.eol.isEmpty())
            ++eolCount[line.eol];
        pos = end + eolLength;
    }

    // New lines take the most frequent line end; the earliest on a tie, CR LF
    // in a file without any.
    m_dominantEol = encode(QStringLiteral("\r\n"));
    int best = 0;
    for (const Line &line : m_lines) {
        if (line.eol.isEmpty())
            continue;
        const int count = eolCount[line.eol];
        if (count > best) {
            best = count;
            m_dominantEol = line.eol;
        }
    }
}

void ProfileText::classify(Line &line, const QString &text) const
{
    int from = 0;
    while (from < text.size() && isBlank(text.at(from)))
        ++from;
    if (from == text.size()) {
        line.kind = Kind::Blank;
        return;
    }
    const QChar first = text.at(from);
    if (first == QLatin1Char(';') || first == QLatin1Char('#')) {
        line.kind = Kind::Comment;
        return;
    }

    // As QSettings reads a line: ';' outside double quotes ends it. A quote
    // left open ends with the line, and a backslash is an ordinary character.
    int to = from;
    bool quoted = false;
    for (; to < text.size(); ++to) {
        const QChar c = text.at(to);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(';') && !quoted)
            break;
    }
    const QString body = text.mid(from, to - from);

    if (first == QLatin1Char('[')) {
        // A header without its ']' runs to the line's end, as for QSettings.
        const int close = body.indexOf(QLatin1Char(']'), 1);
        line.kind = Kind::Header;
        line.name = trimmedBlanks(close < 0 ? body.mid(1) : body.mid(1, close - 1));
        return;
    }

    const int eq = body.indexOf(QLatin1Char('='));
    if (eq < 0) {
        line.kind = Kind::Other;
        return;
    }
    line.kind = Kind::Key;
    line.name = trimmedBlanks(body.left(eq));

    // The profile functions drop blanks, a DOS end-of-file mark and one pair
    // of quotes (double or single) around the whole value.
    QString value = body.mid(eq + 1);
    while (!value.isEmpty() && (isBlank(value.at(value.size() - 1))
                                || value.at(value.size() - 1) == QChar(0x1A)))
        value.chop(1);
    value = trimmedBlanks(value);
    if (value.size() >= 2 && (value.at(0) == QLatin1Char('"') || value.at(0) == QLatin1Char('\''))
        && value.at(value.size() - 1) == value.at(0))
        value = value.mid(1, value.size() - 2);
    line.value = value;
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

    // The section names by header number, so each line is matched once.
    std::vector<bool> owned;
    QString found;
    for (const Line &line : m_lines) {
        if (line.kind == Kind::Header)
            owned.push_back(sameName(line.name, section));
        if (line.kind == Kind::Key && line.section >= 0 && owned[size_t(line.section)]
            && sameName(line.name, key))
            found = line.value.isNull() ? QString(QLatin1String("")) : line.value;
    }
    return found;
}

int ProfileText::intValue(const QString &path, int defaultValue) const
{
    const QString text = value(path);
    return text.isNull() ? defaultValue : textToInt(text);
}

void ProfileText::insertLine(size_t after, const QString &text, Kind kind, const QString &name,
                             const QString &value, int section)
{
    if (m_lines[after].eol.isEmpty())
        m_lines[after].eol = m_dominantEol;
    Line line{encode(text), m_dominantEol, kind, name, value, section};
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(after) + 1, line);
}

void ProfileText::setValue(const QString &path, int value)
{
    if (!m_readable)
        return;
    QString section;
    QString key;
    splitPath(path, &section, &key);
    const QString number = QString::number(value);
    const QString newText = key + QLatin1Char('=') + number;

    // Every copy gets the value, so whichever one a reader takes (the first
    // for Windows, the last for QSettings) it sees ours.
    std::vector<bool> owned;
    long firstHeader = -1;
    long lastKeyOfFirst = -1;
    bool inFirst = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        Line &line = m_lines[i];
        if (line.kind == Kind::Header) {
            owned.push_back(sameName(line.name, section));
            if (firstHeader < 0 && owned.back())
                firstHeader = lastKeyOfFirst = long(i);
            continue;
        }
        if (line.kind != Kind::Key || line.section < 0)
            continue;
        const bool inFirstSection =
            firstHeader >= 0 && line.section == m_lines[size_t(firstHeader)].section;
        if (inFirstSection)
            lastKeyOfFirst = long(i);
        if (owned[size_t(line.section)] && sameName(line.name, key)) {
            line.raw = encode(newText);
            line.name = key;
            line.value = number;
            inFirst = inFirst || inFirstSection;
        }
    }
    if (inFirst)
        return;

    if (firstHeader >= 0) {
        insertLine(size_t(lastKeyOfFirst), newText, Kind::Key, key, number,
                   m_lines[size_t(firstHeader)].section);
        return;
    }

    const int headerId = int(owned.size());
    if (!m_lines.empty() && m_lines.back().eol.isEmpty())
        m_lines.back().eol = m_dominantEol;
    m_lines.push_back(Line{encode(QLatin1Char('[') + section + QLatin1Char(']')), m_dominantEol,
                           Kind::Header, section, QString(), headerId});
    m_lines.push_back(Line{encode(newText), m_dominantEol, Kind::Key, key, number, headerId});
}

QByteArray ProfileText::contents() const
{
    QByteArray out = m_prefix;
    for (const Line &line : m_lines)
        out += line.raw + line.eol;
    return out;
}

ProfileUpdate::ProfileUpdate(const QString &fileName)
    : m_fileName(fileName)
{
}

void ProfileUpdate::setValue(const QString &path, int value)
{
    m_entries.push_back({path, value});
}

QByteArray ProfileUpdate::apply(const QByteArray &original) const
{
    ProfileText text(original);
    for (const Entry &e : m_entries)
        text.setValue(e.path, e.value);
    return text.contents();
}

bool ProfileUpdate::save()
{
    m_error.clear();
    QByteArray original;
    QFile in(m_fileName);
    if (in.exists()) {
        // Never replace a file whose other keys could not be read.
        if (!in.open(QIODevice::ReadOnly)) {
            m_error = in.errorString();
            return false;
        }
        original = in.readAll();
        if (in.error() != QFileDevice::NoError) {
            m_error = in.errorString();
            return false;
        }
        in.close();
        if (!ProfileText(original).isReadable()) {
            m_error = QStringLiteral("The file's text encoding is not supported.");
            return false;
        }
    }

    // QSaveFile refuses an existing read-only file and keeps the old contents
    // on any failure.
    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        m_error = out.errorString();
        return false;
    }
    const QByteArray text = apply(original);
    if (out.write(text) != text.size()) {
        m_error = out.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        m_error = out.errorString();
        return false;
    }
    return true;
}
