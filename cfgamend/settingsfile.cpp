#include "settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <string>
#include <windows.h>
#include <aclapi.h>
#include <io.h>
#else
#include <unistd.h>
#endif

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
    m_dominantEol = QStringLiteral("\r\n");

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
    if (m_unit == 1) {
        m_text = QString::fromLatin1(data.constData() + start, data.size() - start);
    } else {
        m_text.resize((data.size() - start) / 2);
        const uchar *p = reinterpret_cast<const uchar *>(data.constData()) + start;
        for (int i = 0; i < m_text.size(); ++i)
            m_text[i] = QChar(ushort(p[2 * i] | (p[2 * i + 1] << 8)));
    }

    // Line ends: CR LF, LF and CR, counted, with where each was first seen.
    int eolCount[3] = {0, 0, 0};
    int eolFirst[3] = {INT_MAX, INT_MAX, INT_MAX};
    int headers = 0;
    const QChar *text = m_text.constData();
    const int n = m_text.size();
    int pos = 0;
    while (pos < n) {
        int end = pos;
        while (end < n && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        int eolLength = 0;
        if (end < n) {
            const int which = text[end] == QLatin1Char('\n') ? 1
                : end + 1 < n && text[end + 1] == QLatin1Char('\n') ? 0 : 2;
            eolLength = which == 0 ? 2 : 1;
            ++eolCount[which];
            eolFirst[which] = qMin(eolFirst[which], end);
        }

        QString name;
        const LineKind kind = readLine(text + pos, end - pos, &name, nullptr);
        if (kind == LineKind::Header || kind == LineKind::Key) {
            const int section = kind == LineKind::Header ? headers++ : headers - 1;
            m_lines.push_back(Line{kind == LineKind::Header ? Kind::Header : Kind::Key, pos, end - pos,
                                   eolLength, section, name, QString(), false});
        } else if (!m_lines.empty() && m_lines.back().kind == Kind::Run) {
            m_lines.back().length += end - pos + eolLength;
        } else {
            m_lines.push_back(Line{Kind::Run, pos, end - pos + eolLength, 0, headers - 1, QString(),
                                   QString(), false});
        }
        pos = end + eolLength;
    }

    // New lines take the most frequent line end; the earliest on a tie, CR LF
    // in a file without any.
    static const char *const eols[3] = {"\r\n", "\n", "\r"};
    int best = 0;
    for (int which = 0; which < 3; ++which) {
        if (eolCount[which] > eolCount[best]
            || (eolCount[which] == eolCount[best] && eolFirst[which] < eolFirst[best]))
            best = which;
    }
    if (eolCount[best] > 0)
        m_dominantEol = QLatin1String(eols[best]);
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
            line.written = newText;
            line.name = key;
            inFirst = inFirst || inFirstSection;
        }
    }
    if (inFirst)
        return;

    if (firstHeader >= 0) {
        Line &after = m_lines[size_t(lastKeyOfFirst)];
        if (!endsWithEol(after))
            after.eolAdded = true;
        m_lines.insert(m_lines.begin() + lastKeyOfFirst + 1,
                       addedLine(Kind::Key, newText, key, m_lines[size_t(firstHeader)].section));
        return;
    }

    if (!m_lines.empty() && !endsWithEol(m_lines.back()))
        m_lines.back().eolAdded = true;
    const int header = int(owned.size());
    m_lines.push_back(addedLine(Kind::Header, QLatin1Char('[') + section + QLatin1Char(']'), section, header));
    m_lines.push_back(addedLine(Kind::Key, newText, key, header));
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
    return applyTo(text);
}

QByteArray ProfileUpdate::applyTo(ProfileText &text) const
{
    for (const Entry &e : m_entries)
        text.setValue(e.path, e.value);
    return text.contents();
}

namespace {

#ifdef Q_OS_WIN
// A new text renamed over the file would take the folder's default access list and lose what
// was given to the file itself (the installer lets ordinary users change Quorin.ini, which the
// folder does not): the file's own list is read before the save and put back after it.
class AccessList
{
public:
    explicit AccessList(const QString &fileName)
        : m_path(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()).toStdWString())
    {
        if (GetNamedSecurityInfoW(m_path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &m_dacl, nullptr, &m_descriptor) != ERROR_SUCCESS) {
            m_descriptor = nullptr;
            m_dacl = nullptr;
        }
    }
    ~AccessList() { LocalFree(m_descriptor); }
    AccessList(const AccessList &) = delete;
    AccessList &operator=(const AccessList &) = delete;

    // Best effort: a user without the right to change the list has written in place anyway.
    void restore() const
    {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (!m_dacl || !GetSecurityDescriptorControl(m_descriptor, &control, &revision))
            return;
        const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION
            | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                             : UNPROTECTED_DACL_SECURITY_INFORMATION);
        std::wstring path = m_path;
        SetNamedSecurityInfoW(&path[0], SE_FILE_OBJECT, what, nullptr, nullptr, m_dacl, nullptr);
    }

private:
    std::wstring m_path;
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;   // owns m_dacl
    PACL m_dacl = nullptr;
};
#endif

// The bytes of an existing file, read to its end; false with the reason when it cannot be.
bool readAll(QFileDevice &file, QByteArray *bytes, QString *error)
{
    *bytes = file.readAll();
    if (file.error() == QFileDevice::NoError)
        return true;
    *error = file.errorString();
    return false;
}

// The written bytes on the disk, not only in the system's cache: an in-place save has no old
// copy to fall back on.
bool syncToDisk(QFileDevice &file)
{
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return fsync(file.handle()) == 0 || errno == EINVAL;
#endif
}

} // namespace

InPlaceResult rewriteInPlace(QFileDevice &file, const QByteArray &before, const QByteArray &after,
                             QString *error)
{
    const auto writeAll = [&file](const QByteArray &bytes) {
        return file.seek(0) && file.write(bytes) == bytes.size() && file.resize(bytes.size())
            && syncToDisk(file);
    };
    if (writeAll(after))
        return InPlaceResult::Written;
    // A failed flush to the disk sets errno only; Qt's error is for the other steps.
    *error = file.error() == QFileDevice::NoError ? QString::fromLocal8Bit(strerror(errno))
                                                  : file.errorString();
    file.unsetError();
    writeAll(before);
    // Only a read-back proves the old text is there again.
    file.unsetError();
    QByteArray now;
    QString ignored;
    if (file.seek(0) && readAll(file, &now, &ignored) && now == before)
        return InPlaceResult::Restored;
    return InPlaceResult::Damaged;
}

bool ProfileUpdate::save()
{
    m_error.clear();
    m_unchanged = true;
    QByteArray original;
    QFile in(m_fileName);
    const bool existed = in.exists();
    if (existed) {
        // Never replace a file whose other keys could not be read.
        if (!in.open(QIODevice::ReadOnly)) {
            m_error = in.errorString();
            return false;
        }
        if (!readAll(in, &original, &m_error))
            return false;
        in.close();
    }
    ProfileText lines(original);
    if (!lines.isReadable()) {
        m_error = QCoreApplication::translate("AmendConfigFile", "不支持该文件的文本编码。");
        return false;
    }

    // Atomic wherever the folder lets a temporary file be made beside the file. QSaveFile
    // refuses an existing read-only file, and keeps the old file on any failure.
    {
#ifdef Q_OS_WIN
        std::unique_ptr<AccessList> keep;
        if (existed)
            keep = std::make_unique<AccessList>(m_fileName);
#endif
        QSaveFile out(m_fileName);
        if (out.open(QIODevice::WriteOnly)) {
            const QByteArray text = applyTo(lines);
            if (out.write(text) != text.size()) {
                m_error = out.errorString();
                out.cancelWriting();
                return false;
            }
            if (!out.commit()) {
                m_error = out.errorString();
                return false;
            }
#ifdef Q_OS_WIN
            if (keep)
                keep->restore();
#endif
            return true;
        }
        m_error = out.errorString();
    }

    // The folder refuses the temporary file. Where the file itself may be written (the
    // installation folder, in which only Quorin.ini is open to ordinary users), it is
    // rewritten in place: not atomic, but the only way such a user can save at all. Its own
    // access list stays as it is.
    if (!existed)
        return false;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        m_error = file.errorString();
        return false;
    }
    // The text is read again through the handle that writes it: whatever changed the file
    // since the first read is kept, not overwritten with the older text.
    QByteArray before;
    if (!readAll(file, &before, &m_error))
        return false;
    ProfileText current(before);
    if (!current.isReadable()) {
        m_error = QCoreApplication::translate("AmendConfigFile", "不支持该文件的文本编码。");
        return false;
    }
    m_error.clear();
    switch (rewriteInPlace(file, before, applyTo(current), &m_error)) {
    case InPlaceResult::Written:
        return true;
    case InPlaceResult::Restored:
        return false;
    case InPlaceResult::Damaged:
        m_unchanged = false;
        return false;
    }
    return false;
}
