// Generated hostile settings files: OK rewrites only the editor's own lines
// (at the places it documents), what it saved reads back, Cancel writes
// nothing; and files that avoid the documented differences between the two
// readers (no UTF-16, no GBK text whose trail byte is a backslash, no quote or
// backslash after a '#', no QSettings escapes, no continued quotes) read as
// QSettings reads them.
//
// CFGAMEND_GENERATED_FILES sets how many files each test makes (300 by
// default), CFGAMEND_GENERATED_SEED the seed (a new one each run otherwise;
// it is printed, and every failure names it with the file's number).
#include "editorfixture.h"
#include "settingkeys.h"
#include "settingsfile.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSettings>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace {

// The editor's keys, in writing order.
const std::vector<SettingKey> &kKeys = settingKeys();
const int kKeyCount = int(kKeys.size());

QString path(int k)
{
    return kKeys[size_t(k)].path();
}

// The editor's names match as QSettings matches them on the platform.
bool sameName(const QByteArray &a, const QByteArray &b)
{
#ifdef Q_OS_WIN
    return a.toLower() == b.toLower();
#else
    return a == b;
#endif
}

// One generated line and what it is, as the file's author meant it.
struct GenLine {
    QByteArray text;      // 8-bit; a UTF-16 file holds it as Latin-1
    QByteArray eol;
    bool header = false;
    QByteArray section;   // a header's name
    bool keyLine = false; // "name=value", which new keys follow
    int owned = -1;       // index into kKeys of an editor key's line
    int value = 0;        // what that line reads as
    int ordinal = -1;     // the header it is under, -1 before any
    bool firstOfName = false;  // a header whose name no earlier header had
};

struct GenFile {
    enum Encoding { Plain, Utf8Bom, Utf16 } encoding = Plain;
    std::vector<GenLine> lines;

    QByteArray bytes() const
    {
        QByteArray text;
        for (const GenLine &l : lines)
            text += l.text + l.eol;
        if (encoding == Utf8Bom)
            return "\xEF\xBB\xBF" + text;
        if (encoding == Plain)
            return text;
        QByteArray wide("\xFF\xFE");
        for (char c : text) {
            wide.append(c);
            wide.append('\0');
        }
        return wide;
    }
};

// Owned values and what they read as.
struct ValueText {
    const char *text;
    int value;
};
const ValueText kValues[] = {
    {"0", 0}, {"1", 1}, {"5", 5}, {"8", 8}, {"3", 3}, {"-3", -3}, {"007", 7}, {"", 0}, {"abc", 0},
    {"\"8\"", 8}, {"\" 4 \"", 4}, {"8 ; note", 8}, {"8;x", 8}, {"2147483647", 2147483647},
    {"4294967301", 0}, {"6,7", 0}, {"\xd6\xd0", 0}, {"2\t", 2},
};
// Only in files that QSettings and the profile functions read differently.
const ValueText kHostileValues[] = {
    {"'3'", 3}, {"8\\", 0}, {"\"8", 0}, {"8\"9\"", 0}, {"9\x1a", 9}, {"\\x38", 0},
};

class Generator
{
public:
    Generator(quint32 seed, bool hostile)
        : m_rng(seed)
        , m_hostile(hostile)
    {
    }

    int below(int n) { return int(m_rng() % quint32(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, size_t N>
    const T &pick(const T (&items)[N]) { return items[below(int(N))]; }
    const char *one(std::initializer_list<const char *> items)
    {
        return items.begin()[below(int(items.size()))];
    }

    QByteArray gbk()
    {
        QByteArray b;
        for (int i = 1 + below(4); i > 0; --i) {
            b.append(char(0x81 + below(0x7E)));
            char trail = char(0x40 + below(0xBF));
            if (trail == 0x7F || trail == 0x5C)
                trail = m_hostile ? 0x5C : 0x5B;  // the backslash that GBK text hides
            b.append(trail);
        }
        return b;
    }

    QByteArray randomCase(const QByteArray &name)
    {
        QByteArray out = name;
        for (char &c : out)
            if (chance(40))
                c = QChar::fromLatin1(c).isUpper() ? char(QChar::fromLatin1(c).toLower().toLatin1())
                                                   : char(QChar::fromLatin1(c).toUpper().toLatin1());
        return out;
    }

    QByteArray pad() { return QByteArray(one({"", "", " ", "\t", "  "})); }

    GenFile file()
    {
        GenFile f;
        if (m_hostile && chance(15))
            f.encoding = GenFile::Utf16;
        else if (chance(15))
            f.encoding = GenFile::Utf8Bom;

        const int style = below(4);  // LF, CR LF, CR, mixed
        static const char *const eols[] = {"\n", "\r\n", "\r"};
        QByteArray current;  // the section lines go to; null before any
        int ordinal = -1;
        std::vector<QByteArray> names;  // the headers' names so far
        const int count = below(40);
        for (int i = 0; i < count; ++i) {
            GenLine l;
            const int kind = below(100);
            if (kind < 15) {
                l = header();
                current = l.section;
                ++ordinal;
                l.firstOfName = std::none_of(names.begin(), names.end(),
                                             [&](const QByteArray &n) { return sameName(n, l.section); });
                names.push_back(l.section);
            } else if (kind < 50) {
                l = ownedName(current);
            } else if (kind < 70) {
                l = foreignKey();
            } else if (kind < 80) {
                // QSettings takes '#' for a key's first letter: no quote or
                // backslash there in an ordinary file.
                const bool hash = chance(30);
                l.text = pad() + QByteArray(hash ? "#" : one({";", "; ", ";;"}))
                    + QByteArray(m_hostile || !hash ? one({"comment", "LineNum=9", "[Quorin_Config]", "\"open", "ends in \\"})
                                                    : one({"comment", "LineNum=9", "[Quorin_Config]"}))
                    + (chance(30) && (m_hostile || !hash) ? gbk() : QByteArray());
            } else if (kind < 92) {
                l.text = QByteArray(one({"", "", " ", "\t", " \t "}));
            } else {
                l.text = QByteArray(one({"not a key line", "LineNum", "Path C:\\x", "\xd6\xd0"}));
                if (m_hostile && chance(30))
                    l.text += one({"\\", " \"open"});
            }
            l.ordinal = ordinal;
            if (l.owned < 0 && l.keyLine && !current.isNull())
                l.owned = ownerOf(current, l.section);  // section holds the key name here
            if (!l.header)
                l.section.clear();
            l.eol = eols[style < 3 ? style : below(3)];
            f.lines.push_back(l);
        }
        if (!f.lines.empty() && chance(30))
            f.lines.back().eol.clear();

        // A CR followed by an empty line's LF would be one CR LF.
        for (size_t i = 0; i + 1 < f.lines.size(); ++i)
            if (f.lines[i].eol == "\r" && f.lines[i + 1].text.isEmpty())
                f.lines[i + 1].text = " ";
        if (!f.lines.empty() && f.lines.back().text.isEmpty() && f.lines.back().eol.isEmpty())
            f.lines.back().text = " ";
        return f;
    }

private:
    GenLine header()
    {
        GenLine l;
        l.header = true;
        static const char *const owned[] = {"Quorin_Config", "Quorin_Debug", "Shortcut_keys", "Top_Key",
                                            "Left_Key", "Bottom_Key", "Right_Key"};
        static const char *const foreign[] = {"PanelTool", "Other", "General", "\xb0\xd7\xb0\xe5", ""};
        static const char *const hostile[] = {"Quorin_Config/Sub", "Quorin%5FConfig"};
        QByteArray name;
        if (chance(65))
            name = chance(75) ? QByteArray(pick(owned)) : randomCase(pick(owned));
        else
            name = m_hostile && chance(30) ? QByteArray(pick(hostile)) : QByteArray(pick(foreign));
        l.section = name;
        switch (below(5)) {
        case 0: l.text = '[' + name + ']'; break;
        case 1: l.text = "[ " + name + "\t]"; break;
        case 2: l.text = pad() + '[' + name + "] ; note"; break;
        case 3: l.text = '[' + name; break;  // runs to the line's end
        default: l.text = '[' + name + "]junk"; break;
        }
        return l;
    }

    // A line with the name of one of the editor's keys, in its section or not.
    GenLine ownedName(const QByteArray &current)
    {
        int k = below(kKeyCount);
        if (!current.isNull() && chance(70)) {
            std::vector<int> here;
            for (int i = 0; i < kKeyCount; ++i)
                if (sameName(kKeys[size_t(i)].section, current))
                    here.push_back(i);
            if (!here.empty())
                k = here[size_t(below(int(here.size())))];
        }
        const QByteArray name = chance(80) ? QByteArray(kKeys[size_t(k)].name) : randomCase(kKeys[size_t(k)].name);
        const ValueText &v = m_hostile && chance(30) ? pick(kHostileValues) : pick(kValues);
        GenLine l;
        l.text = pad() + name + pad() + '=' + pad() + v.text;
        l.keyLine = true;
        l.section = name;
        l.value = v.value;
        return l;
    }

    GenLine foreignKey()
    {
        static const char *const names[] = {"Path", "LogDir", "Title", "List", "Foo", "LineNum2",
                                            "Line Num", "\xd6\xd0\xce\xc4"};
        static const char *const hostileNames[] = {"Quorin_Config/LineNum", "Line%4Eum", "Language\\"};
        QByteArray name = m_hostile && chance(20) ? QByteArray(pick(hostileNames)) : QByteArray(pick(names));
        QByteArray value;
        switch (below(m_hostile ? 9 : 6)) {
        case 0: value = "C:\\Program Files\\Tool\\fw.bin"; break;
        case 1: value = "a,b,c"; break;
        case 2: value = "\"quoted; semicolon\" ; trailing"; break;
        case 3: value = gbk(); break;
        case 4: value = QByteArray("a\0b", 3) + (chance(50) ? QByteArray(1, '\0') : QByteArray()); break;
        case 5: value = QByteArray(1000 + below(30000), char('a' + below(26))); break;
        case 6: value = QByteArray(one({"D:\\logs\\", "C:\\Program Files\\Tool\\"})); break;
        case 7: value = "\"unclosed"; break;
        default: value = gbk() + "\\"; break;
        }
        GenLine l;
        l.text = pad() + name + pad() + '=' + value;
        l.keyLine = true;
        l.section = name;
        l.owned = -2;  // never the editor's
        return l;
    }

    static int ownerOf(const QByteArray &section, const QByteArray &key)
    {
        for (int i = 0; i < kKeyCount; ++i)
            if (sameName(kKeys[size_t(i)].section, section) && sameName(kKeys[size_t(i)].name, key))
                return i;
        return -1;
    }

    std::mt19937 m_rng;
    bool m_hostile;
};

// The values the editor shows for a generated file: the last line of each
// key, or its default.
std::vector<int> expectedReading(const GenFile &f)
{
    std::vector<int> values;
    for (int k = 0; k < kKeyCount; ++k) {
        int v = kKeys[size_t(k)].defaultValue;
        for (const GenLine &l : f.lines)
            if (l.owned == k)
                v = l.value;
        values.push_back(v);
    }
    return values;
}

// The file after OK saves these values: each key's lines rewritten in place
// with their own line ends; a key missing from the first section of its name
// added after that section's last key line; a missing section appended at
// the end; new lines with the most frequent line end (CR LF in a file with
// none).
GenFile expectedSave(GenFile f, const std::vector<int> &values)
{
    QByteArray dominant("\r\n");
    int best = 0;
    for (const GenLine &l : f.lines) {
        int n = 0;
        for (const GenLine &m : f.lines)
            n += !l.eol.isEmpty() && m.eol == l.eol;
        if (n > best) {
            best = n;
            dominant = l.eol;
        }
    }

    for (int k = 0; k < kKeyCount; ++k) {
        const QByteArray text = QByteArray(kKeys[size_t(k)].name) + '=' + QByteArray::number(values[size_t(k)]);
        long first = -1;
        long lastKey = -1;
        bool inFirst = false;
        for (size_t i = 0; i < f.lines.size(); ++i) {
            GenLine &l = f.lines[i];
            if (l.header && l.firstOfName && sameName(l.section, kKeys[size_t(k)].section))
                first = lastKey = long(i);
            const bool underFirst = first >= 0 && l.ordinal == f.lines[size_t(first)].ordinal;
            if (!l.header && l.keyLine && underFirst)
                lastKey = long(i);
            if (l.owned == k) {
                l.text = text;
                inFirst = inFirst || underFirst;
            }
        }
        if (inFirst)
            continue;
        GenLine added;
        added.text = text;
        added.eol = dominant;
        added.keyLine = true;
        added.owned = k;
        if (first >= 0) {
            added.ordinal = f.lines[size_t(first)].ordinal;
            if (f.lines[size_t(lastKey)].eol.isEmpty())
                f.lines[size_t(lastKey)].eol = dominant;
            f.lines.insert(f.lines.begin() + lastKey + 1, added);
            continue;
        }
        int ordinal = -1;
        for (const GenLine &l : f.lines)
            ordinal = qMax(ordinal, l.ordinal);
        if (!f.lines.empty() && f.lines.back().eol.isEmpty())
            f.lines.back().eol = dominant;
        GenLine header;
        header.text = '[' + QByteArray(kKeys[size_t(k)].section) + ']';
        header.eol = dominant;
        header.header = true;
        header.section = kKeys[size_t(k)].section;
        header.firstOfName = true;
        header.ordinal = added.ordinal = ordinal + 1;
        f.lines.push_back(header);
        f.lines.push_back(added);
    }
    return f;
}

void showValues(QWidget &dialog, const std::vector<int> &values)
{
    for (int k = 0; k < kKeyCount; ++k) {
        const SettingKey &key = kKeys[size_t(k)];
        const int v = values[size_t(k)];
        switch (key.kind) {
        case SettingKind::Choice:
            for (const RadioChoice &choice : key.choices)
                if (choice.value == v)
                    widget<QRadioButton>(dialog, choice.button)->setChecked(true);
            break;
        case SettingKind::Flag: widget<QAbstractButton>(dialog, key.widget)->setChecked(v != 0); break;
        case SettingKind::Number: widget<QLineEdit>(dialog, key.widget)->setText(QString::number(v)); break;
        }
    }
}

std::vector<int> randomValues(std::mt19937 &rng)
{
    std::vector<int> values;
    for (const SettingKey &key : kKeys) {
        switch (key.kind) {
        case SettingKind::Choice: values.push_back(key.choices[rng() % key.choices.size()].value); break;
        case SettingKind::Flag: values.push_back(int(rng() % 2)); break;
        case SettingKind::Number:
            values.push_back(rng() % 4 == 0 ? int(rng() % quint32(INT_MAX)) : int(rng() % 12));
            break;
        }
    }
    return values;
}

// The widget values without the enabled states.
QMap<QString, QString> shownValues(QWidget &dialog)
{
    QMap<QString, QString> state = editorState(dialog);
    for (auto it = state.begin(); it != state.end();)
        it = it.key().endsWith(QLatin1String(".enabled")) ? state.erase(it) : it + 1;
    return state;
}

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

quint32 runSeed()
{
    static const quint32 seed = qEnvironmentVariableIsSet("CFGAMEND_GENERATED_SEED")
        ? quint32(qEnvironmentVariable("CFGAMEND_GENERATED_SEED").toUInt())
        : QRandomGenerator::global()->generate();
    return seed;
}

QByteArray where(quint32 seed, int n)
{
    return QByteArray("CFGAMEND_GENERATED_SEED=") + QByteArray::number(seed) + ", file "
        + QByteArray::number(n);
}

// Saves the failing input beside the temporary folders, for a closer look.
void keepFailingInput(const QByteArray &bytes, quint32 seed, int n)
{
    QFile f(QDir::temp().filePath(QStringLiteral("cfgamend-generated-%1-%2.ini").arg(seed).arg(n)));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    qWarning("input kept as %s", qPrintable(f.fileName()));
}

QByteArray firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    int i = 0;
    while (i < actual.size() && i < expected.size() && actual.at(i) == expected.at(i))
        ++i;
    return "first difference at byte " + QByteArray::number(i) + ": got \""
        + actual.mid(qMax(0, i - 20), 60).toPercentEncoding(" []=;") + "\", expected \""
        + expected.mid(qMax(0, i - 20), 60).toPercentEncoding(" []=;") + '"';
}

} // namespace

class GeneratedFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void okKeepsForeignBytesAndSavedValuesReadBack();
    void filesOutsideTheKnownDifferencesReadAsQSettingsReadsThem();
    void inPlaceWriteLeavesTheNewOrTheOldText();
};

void GeneratedFilesTest::initTestCase()
{
    qInfo("CFGAMEND_GENERATED_SEED=%u, %d files per test", runSeed(),
          envNumber("CFGAMEND_GENERATED_FILES", 300));
}

void GeneratedFilesTest::okKeepsForeignBytesAndSavedValuesReadBack()
{
    const quint32 seed = runSeed();
    const int count = envNumber("CFGAMEND_GENERATED_FILES", 300);
    Generator gen(seed, true);
    std::mt19937 valueRng(seed ^ 0x5eedu);
    TempWorkDir dir;

    for (int n = 0; n < count; ++n) {
        const GenFile file = gen.file();
        const QByteArray original = file.bytes();
        const QByteArray at = where(seed, n);
        auto fail = [&](const QByteArray &what) {
            keepFailingInput(original, seed, n);
            return what + " (" + at + ')';
        };

        // What the editor reads is what the lines say.
        const ProfileText read(original);
        const std::vector<int> expected = expectedReading(file);
        for (int k = 0; k < kKeyCount; ++k)
            if (read.intValue(path(k), kKeys[size_t(k)].defaultValue) != expected[size_t(k)])
                QFAIL(fail("reads " + path(k).toLatin1() + " as "
                           + QByteArray::number(read.intValue(path(k), kKeys[size_t(k)].defaultValue))
                           + ", the line says " + QByteArray::number(expected[size_t(k)])).constData());

        // OK: only the editor's lines change, at the documented places.
        const std::vector<int> values = randomValues(valueRng);
        writeIni(original);
        QMap<QString, QString> saved;
        {
            AmendConfigFile dialog;
            showValues(dialog, values);
            saved = shownValues(dialog);
            widget<QPushButton>(dialog, "OkBut")->click();
        }
        const QByteArray written = readIni();
        const QByteArray wanted = expectedSave(file, values).bytes();
        if (written != wanted)
            QFAIL(fail(firstDifference(written, wanted)).constData());

        // The saved values read back, in the file and in a new window.
        const ProfileText back(written);
        for (int k = 0; k < kKeyCount; ++k)
            if (back.intValue(path(k), -1) != values[size_t(k)])
                QFAIL(fail(path(k).toLatin1() + " does not read back").constData());
        {
            AmendConfigFile dialog;
            if (shownValues(dialog) != saved)
                QFAIL(fail("the new window shows other values").constData());
        }

        // Cancel writes nothing.
        writeIni(original);
        {
            AmendConfigFile dialog;
            showValues(dialog, randomValues(valueRng));
            widget<QPushButton>(dialog, "CloseBut")->click();
        }
        if (readIni() != original)
            QFAIL(fail("Cancel changed the file").constData());
    }
}

namespace {
QtMessageHandler previousHandler = nullptr;
void quietInvalidHeaders(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!text.contains(QLatin1String("Invalid section header")))
        previousHandler(type, context, text);
}
} // namespace

void GeneratedFilesTest::filesOutsideTheKnownDifferencesReadAsQSettingsReadsThem()
{
    const quint32 seed = runSeed();
    const int count = envNumber("CFGAMEND_GENERATED_FILES", 300);
    Generator gen(seed + 1, false);
    TempWorkDir dir;
    previousHandler = qInstallMessageHandler(quietInvalidHeaders);

    for (int n = 0; n < count; ++n) {
        const QByteArray original = gen.file().bytes();
        // A file of its own each time: QSettings caches what it read by name, size and time,
        // so a same-sized file rewritten within the same second would be read from the cache.
        const QString name = QStringLiteral("generated-%1.ini").arg(n);
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(original) == original.size());
        }
        QSettings settings(name, QSettings::IniFormat);
        const ProfileText read(original);
        for (int k = 0; k < kKeyCount; ++k) {
            const int before = textToInt(
                settings.value(path(k), QString::number(kKeys[size_t(k)].defaultValue)).toString());
            const int now = read.intValue(path(k), kKeys[size_t(k)].defaultValue);
            if (before != now) {
                qInstallMessageHandler(previousHandler);
                keepFailingInput(original, seed, n);
                QFAIL((path(k).toLatin1() + ": QSettings read " + QByteArray::number(before) + ", now "
                       + QByteArray::number(now) + " (" + where(seed, n) + ", files outside the known differences)")
                          .constData());
            }
        }
    }
    qInstallMessageHandler(previousHandler);
}

// Random texts of any bytes over a disk that fills up after a random number of bytes, and a
// restore that works again or fails too: the file holds the new text when the disk had room,
// the old text whenever it could be put back, and the result says which.
void GeneratedFilesTest::inPlaceWriteLeavesTheNewOrTheOldText()
{
    const quint32 seed = runSeed();
    const int count = envNumber("CFGAMEND_GENERATED_FILES", 300) * 10;
    std::mt19937 rng(seed + 2);
    const auto text = [&rng] {
        QByteArray t(int(rng() % 400), '\0');
        for (char &c : t)
            c = char(rng() % 256);
        return t;
    };
    TempWorkDir dir;
    for (int n = 0; n < count; ++n) {
        const QByteArray before = text();
        const QByteArray after = text();
        const qint64 budget = rng() % 3 == 0 ? 1000 : qint64(rng() % 401);
        const bool restoreWorks = rng() % 2 == 0;
        writeIni(before);
        InPlaceResult result;
        {
            FailingFile file(dir.filePath(), budget, restoreWorks);
            QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
            QString error;
            result = rewriteInPlace(file, before, after, &error);
        }
        const QByteArray now = readIni();
        const QByteArray at = where(seed, n) + " (in-place write, budget " + QByteArray::number(budget)
            + (restoreWorks ? ", restore works)" : ", restore fails)");
        const bool room = budget >= after.size();
        QVERIFY2((result == InPlaceResult::Written) == room, at.constData());
        if (result == InPlaceResult::Written)
            QVERIFY2(now == after, at.constData());
        if (!room && restoreWorks)
            QVERIFY2(result == InPlaceResult::Restored, at.constData());
        if (result == InPlaceResult::Restored)
            QVERIFY2(now == before, at.constData());
        if (result == InPlaceResult::Damaged)
            QVERIFY2(now != before, at.constData());
    }
}

QTEST_MAIN(GeneratedFilesTest)
#include "tst_generated.moc"
