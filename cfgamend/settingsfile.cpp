#include "settingsfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariant>

#include <vector>

const char *const kSettingsFileName = "Quorin.ini";

int readIntKey(QSettings &settings, const QString &key, const QString &defaultText)
{
    // A value holding a comma arrives as a list; toString() gives "" then.
    return textToInt(settings.value(key, defaultText).toString());
}

int textToInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

namespace {

struct Line {
    QByteArray text;  // without its line end
    QByteArray eol;   // "\r\n", "\n" or empty for a last line without one
};

std::vector<Line> splitLines(const QByteArray &data)
{
    std::vector<Line> lines;
    int start = 0;
    while (start < data.size()) {
        const int nl = data.indexOf('\n', start);
        if (nl < 0) {
            lines.push_back({data.mid(start), QByteArray()});
            break;
        }
        int end = nl;
        if (end > start && data.at(end - 1) == '\r')
            --end;
        lines.push_back({data.mid(start, end - start), data.mid(end, nl + 1 - end)});
        start = nl + 1;
    }
    return lines;
}

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QByteArray withoutBom(const QByteArray &text, bool first)
{
    return first && text.startsWith(kUtf8Bom) ? text.mid(kUtf8Bom.size()) : text;
}

// Section name of a header line, or a null array when the line is none.
// As QSettings reads it: a header without its ']' runs to the line's end.
QByteArray sectionOf(const QByteArray &text)
{
    const QByteArray t = text.trimmed();
    if (!t.startsWith('['))
        return QByteArray();
    const int close = t.indexOf(']');
    QByteArray name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    if (name.isNull())
        name = QByteArray("");
    return name;
}

bool isComment(const QByteArray &text)
{
    const QByteArray t = text.trimmed();
    return t.startsWith(';') || t.startsWith('#');
}

// Key name of a "key=value" line, or a null array.
QByteArray keyOf(const QByteArray &text)
{
    if (isComment(text))
        return QByteArray();
    const int eq = text.indexOf('=');
    if (eq < 0)
        return QByteArray();
    return text.left(eq).trimmed();
}

// Names match the way QSettings reads them on this platform, so what is
// written is what the editor reads back next time: without regard to case on
// Windows (as the tool's profile functions do), exactly elsewhere.
bool sameName(const QByteArray &a, const QByteArray &b)
{
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

} // namespace

ProfileUpdate::ProfileUpdate(const QString &fileName)
    : m_fileName(fileName)
{
}

void ProfileUpdate::setValue(const QString &path, int value)
{
    const int slash = path.indexOf(QLatin1Char('/'));
    m_entries.push_back({path.left(slash).toLatin1(), path.mid(slash + 1).toLatin1(), value});
}

QByteArray ProfileUpdate::apply(const QByteArray &original) const
{
    std::vector<Line> lines = splitLines(original);

    QByteArray eol("\r\n");
    for (const Line &l : lines) {
        if (!l.eol.isEmpty()) {
            eol = l.eol;
            break;
        }
    }

    // Section of each line ("" before the first header), recomputed after
    // every insertion; the files are small.
    auto sectionMap = [&lines]() {
        std::vector<QByteArray> owner(lines.size());
        QByteArray current;
        for (size_t i = 0; i < lines.size(); ++i) {
            const QByteArray header = sectionOf(withoutBom(lines[i].text, i == 0));
            if (!header.isNull())
                current = header;
            owner[i] = header.isNull() ? current : QByteArray();
        }
        return owner;
    };
    auto insertAfter = [&lines, &eol](size_t index, const QByteArray &text) {
        if (lines[index].eol.isEmpty())
            lines[index].eol = eol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index) + 1, Line{text, eol});
    };

    for (const Entry &e : m_entries) {
        const QByteArray newLine = e.key + '=' + QByteArray::number(e.value);
        std::vector<QByteArray> owner = sectionMap();

        // Every occurrence gets the value, so whichever one a reader takes
        // (the first for Windows, the last for QSettings) it sees ours.
        bool found = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!owner[i].isNull() && sameName(owner[i], e.section)
                && sameName(keyOf(lines[i].text), e.key)) {
                lines[i].text = newLine;
                found = true;
            }
        }
        if (found)
            continue;

        // Insert after the last key line of the first section of that name.
        long header = -1;
        long last = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            const QByteArray h = sectionOf(withoutBom(lines[i].text, i == 0));
            if (!h.isNull()) {
                if (header >= 0)
                    break;
                if (sameName(h, e.section))
                    header = last = static_cast<long>(i);
            } else if (header >= 0 && !keyOf(lines[i].text).isNull()) {
                last = static_cast<long>(i);
            }
        }
        if (last >= 0) {
            insertAfter(static_cast<size_t>(last), newLine);
            continue;
        }

        if (!lines.empty() && lines.back().eol.isEmpty())
            lines.back().eol = eol;
        lines.push_back({'[' + e.section + ']', eol});
        lines.push_back({newLine, eol});
    }

    QByteArray out;
    out.reserve(original.size() + 64 * m_entries.size());
    for (const Line &l : lines)
        out += l.text + l.eol;
    return out;
}

bool ProfileUpdate::save() const
{
    QByteArray original;
    QFile in(m_fileName);
    if (in.exists()) {
        // Never replace a file whose other keys could not be read.
        if (!in.open(QIODevice::ReadOnly))
            return false;
        original = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return false;
        in.close();
    }

    // QSaveFile refuses an existing read-only file and keeps the old contents
    // on any failure.
    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = apply(original);
    if (out.write(text) != text.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
