// What OK writes, what the other ways of closing do not write, and the bytes
// of keys the editor does not own.
#include "editorfixture.h"
#include "settingkeys.h"
#include "settingsfile.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QMessageBox>
#include <QTimer>

#include <cstring>

namespace {

// The 31 values as text, read back through QSettings.
QMap<QString, QString> writtenKeys()
{
    // The name is relative, so this reads from the current directory and must run while the test's
    // working folder is still the current one.
    QSettings s(QStringLiteral("Quorin.ini"), QSettings::IniFormat);
    QMap<QString, QString> keys;
    // A key absent from the file comes back as "<missing>", which no expected value equals. A key
    // the save left out therefore fails the comparison instead of passing for 0 or for an empty
    // value.
    for (const SettingKey &key : settingKeys())
        keys[key.path()] = s.value(key.path(), QStringLiteral("<missing>")).toString();
    return keys;
}

// Builds the expected map by setting every known key to "0" and then overwriting the five whose
// default is something else. A test passes the result through withChanges() to get the expectation
// for its row.
QMap<QString, QString> defaultKeys()
{
    QMap<QString, QString> keys;
    for (const SettingKey &key : settingKeys())
        keys[key.path()] = QStringLiteral("0");
    // These paths must match SettingKey::path() exactly. A misspelt one would add an extra entry
    // to the map, and every comparison against writtenKeys() would then fail.
    keys["Quorin_Config/ChooseToolEnable"] = "1";
    keys["Quorin_Config/Language"] = "1";
    keys["Quorin_Config/Compress_en"] = "1";
    keys["Quorin_Config/PreviewOnly_en"] = "1";
    keys["Quorin_Config/LineNum"] = "5";
    return keys;
}

// The sections the editor appends to a file that lacks them, with their
// default values, in writing order.
QByteArray appendedSections(const QByteArray &eol, const QStringList &names)
{
    // In these blocks '|' stands for a line end, so one table serves LF, CR and CRLF files. Each
    // block also ends in '|': "[Shortcut_keys]|Shortcuts_en=0|" splits into three parts, the last
    // one empty, and joining them with CRLF gives "[Shortcut_keys]\r\nShortcuts_en=0\r\n" with its
    // final line end in place.
    static const char *const blocks[][2] = {
        {"Quorin_Config", "[Quorin_Config]|ChooseToolEnable=1|SubVersion=0|Language=1|Compress_en=1|"
                          "PreviewOnly_en=1|TestSensor=0|LineNum=5|"},
        {"Quorin_Debug", "[Quorin_Debug]|GetImageData=0|CountStartColumn=0|AdjustDebug=0|WriteDeviceInfo=0|"
                         "AmendDeviceInfo=0|IsReProduction=0|WriteConfigInfo=0|"},
        {"Shortcut_keys", "[Shortcut_keys]|Shortcuts_en=0|"},
        {"Top_Key", "[Top_Key]|GroupCnt=0|Group1_Num=0|Group2_Num=0|Group3_Num=0|"},
        {"Left_Key", "[Left_Key]|GroupCnt=0|Group1_Num=0|Group2_Num=0|Group3_Num=0|"},
        {"Bottom_Key", "[Bottom_Key]|GroupCnt=0|Group1_Num=0|Group2_Num=0|Group3_Num=0|"},
        {"Right_Key", "[Right_Key]|GroupCnt=0|Group1_Num=0|Group2_Num=0|Group3_Num=0|"},
    };
    QByteArray out;
    // The table sets the order of the output, not the order of names. A name that is not in the
    // table adds nothing, without any warning.
    for (const auto &block : blocks)
        if (names.contains(QLatin1String(block[0])))
            out += QByteArray(block[1]).split('|').join(eol);
    return out;
}

// The sections that get appended when the file already has a [Quorin_Config]: all the blocks above
// but the first.
const QStringList kAfterConfig{"Quorin_Debug", "Shortcut_keys", "Top_Key", "Left_Key", "Bottom_Key", "Right_Key"};

// Steps on the open dialog: "click:Name", "check:Name" (radio button),
// "type:Name=text" (keys typed into an emptied field), "clear:Name".
void perform(QWidget &dialog, const QStringList &steps)
{
    // Steps run in the order given. This matters where one control enables another, because
    // click() does nothing on a disabled button.
    for (const QString &step : steps) {
        // "type:LineNum=20" gives the verb "type", the argument "LineNum=20", the name "LineNum"
        // and the text "20". The argument runs to the end of the step, so a later colon in the
        // text would be kept.
        const QString verb = step.section(QLatin1Char(':'), 0, 0);
        const QString arg = step.section(QLatin1Char(':'), 1);
        // For verbs without '=' this is the whole argument, so one line serves all four forms.
        const QByteArray name = arg.section(QLatin1Char('='), 0, 0).toLatin1();
        if (verb == QLatin1String("click")) {
            // On a check box this flips the state, so the outcome depends on what the file or the
            // defaults had set before.
            widget<QAbstractButton>(dialog, name.constData())->click();
        } else if (verb == QLatin1String("check")) {
            // Sets the state from code: toggled() is emitted if it changes, but clicked() is not.
            widget<QRadioButton>(dialog, name.constData())->setChecked(true);
        } else if (verb == QLatin1String("clear")) {
            widget<QLineEdit>(dialog, name.constData())->clear();
        } else if (verb == QLatin1String("type")) {
            QLineEdit *edit = widget<QLineEdit>(dialog, name.constData());
            // keyClicks() inserts at the cursor, so without this the new digits would be added to
            // the old ones.
            edit->clear();
            // Sends one key event per character, so the text passes through the field's own input
            // handling as a user's typing would, which setText() would bypass.
            QTest::keyClicks(edit, arg.section(QLatin1Char('='), 1));
        } else {
            // Aborts the whole program, so that a misspelt verb in a row cannot pass as a step
            // that did nothing.
            qFatal("unknown step %s", qPrintable(step));
        }
    }
}

// Goes through the button rather than calling the save code. The tests look at the file right
// after this returns, so saving has to be finished within click().
void pressOk(QWidget &dialog)
{
    widget<QPushButton>(dialog, "OkBut")->click();
}

// Presses OK where saving must fail. Returns the text of the message box that says so (and
// closes the box), or a null string when none opened.
QString pressOkExpectingRefusal(QWidget &dialog)
{
    // Stays null unless a box is found. Callers tell "no box" from "box with text" by isNull().
    QString shown;
    // The timer has to be set before OK is pressed: a modal message box runs its own event loop
    // inside click(), and the timer fires in that loop. Set afterwards, it would come too late, as
    // the box would already be blocking the test. With the dialog as context, the timer is dropped
    // if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&shown] {
        // The cast gives null when no modal window is open or when the modal window is something
        // other than a message box, so shown is left alone in both cases.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            // Ends the box's event loop, which lets the click() in pressOk() return.
            box->accept();
        }
    });
    pressOk(dialog);
    return shown;
}

// The refusal names the file by its full path, then the reason, then that the file is as it was.
void verifyRefusal(const QString &shown, const QString &filePath)
{
    // Brings the path into the form a user sees, with backslashes on Windows, so that the search
    // below compares like with like.
    const QString name = QDir::toNativeSeparators(QFileInfo(filePath).absoluteFilePath());
    const int at = shown.indexOf(name);
    // A failing check in here returns from this helper but not from the test that called it. The
    // failure is recorded, and the caller's next checks still run.
    QVERIFY2(at >= 0, qPrintable(QStringLiteral("no file name in: ") + shown));
    // Takes the text behind the file name. If that is "\nPermission denied\n\n" plus the closing
    // sentence, the split at the blank line gives exactly two parts: "\nPermission denied" and the
    // sentence.
    const QStringList parts = shown.mid(at + name.size()).split(QStringLiteral("\n\n"));
    QCOMPARE(parts.size(), 2);
    // Drops whatever follows the name on its own line and keeps the lines below it, which hold the
    // reason. The wording depends on the system, so the test just asks that it is not empty.
    const QString reason = parts[0].section(QLatin1Char('\n'), 1).trimmed();
    QVERIFY2(!reason.isEmpty(), qPrintable(QStringLiteral("no reason in: ") + shown));
    // The sentence says that the file was not modified. It must be the whole of the last part,
    // with nothing after it.
    QCOMPARE(parts[1], QString::fromUtf8("文件未被修改。"));
}

// The test program runs through cmake/run-unprivileged.sh, which lays out one folder per row
// before it drops the rights that would let it write anywhere: "<file>-file-<folder>-folder",
// each holding a Quorin.ini. An open folder belongs to the user who runs the tests; a closed
// one does not and is read-only (like the installation folder); an open file may be written,
// a closed one is read-only.
QString rightsFixture(const char *row)
{
    // An unset variable and an empty one are treated alike. The null string returned for them lets
    // the test fail with a hint on how to run it.
    const QByteArray root = qgetenv("CFGAMEND_RIGHTS_FIXTURE");
    if (root.isEmpty())
        return QString();
    return QDir(QString::fromLocal8Bit(root)).filePath(QLatin1String(row));
}

} // namespace

// QTest calls the private slots in the order of their declaration. A slot named X_data fills a
// table, and X then runs once per row of it, taking the columns by name with QFETCH. A test and
// its table must therefore agree on column names and types.
class FileWriteTest : public QObject
{
    Q_OBJECT

private slots:
    void writesWidgetStates_data();
    void writesWidgetStates();
    void okWithoutFileCreatesAllKeys();
    void foreignKeysSurviveSave_data();
    void foreignKeysSurviveSave();
    void closingWithoutOkWritesNothing_data();
    void closingWithoutOkWritesNothing();
    void unwritableFileIsLeftAsItWas();
    void unreadableEncodingIsLeftAsItWas_data();
    void unreadableEncodingIsLeftAsItWas();
    void saveReportsFailure_data();
    void saveReportsFailure();
    void rightsOfFileAndFolder_data();
    void rightsOfFileAndFolder();
    void inPlaceWriteRestoresTheOldText_data();
    void inPlaceWriteRestoresTheOldText();
    void everyWayOfClosingEndsTheLoopWithZero_data();
    void everyWayOfClosingEndsTheLoopWithZero();
};

void FileWriteTest::writesWidgetStates_data()
{
    // A null array means that no file is written before the dialog opens, which is not the same as
    // an empty file.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("changes");  // written keys against the defaults

    const QStringList none;
    QTest::newRow("defaults written back") << QByteArray() << none << none;
    // 9 is not among the choices, so the editor falls back to the default 1. The expected map is
    // then the plain defaults and the row lists no change.
    QTest::newRow("ChooseToolEnable=9 writes 1") << QByteArray("[Quorin_Config]\nChooseToolEnable=9\n") << none << none;
    QTest::newRow("SubVersion=2 writes 0") << QByteArray("[Quorin_Config]\nSubVersion=2\n") << none << none;
    // An unknown language falls back to 0 and not to the default 1, so here the fallback does show
    // up as a change.
    QTest::newRow("Language=7 writes 0") << QByteArray("[Quorin_Config]\nLanguage=7\n") << none
                                         << QStringList{"Quorin_Config/Language=0"};
    QTest::newRow("choices picked")
        << QByteArray()
        << QStringList{"check:tool_4", "check:touch8", "check:cht"}
        << QStringList{"Quorin_Config/ChooseToolEnable=4", "Quorin_Config/SubVersion=8", "Quorin_Config/Language=4"};
    QTest::newRow("tool_0 en touch1")
        << QByteArray()
        << QStringList{"check:tool_0", "check:en", "check:touch1"}
        << QStringList{"Quorin_Config/ChooseToolEnable=0", "Quorin_Config/SubVersion=1", "Quorin_Config/Language=0"};
    // Compress and PreviewOnly start at 1, so a click turns them to 0. The other five start at 0
    // and turn to 1.
    QTest::newRow("flags toggled")
        << QByteArray()
        << QStringList{"click:Compress", "click:PreviewOnly", "click:TestSensor", "click:GetImageData",
                       "click:CountStartColumn", "click:AdjustDebug", "click:WriteConfigInfo"}
        << QStringList{"Quorin_Config/Compress_en=0", "Quorin_Config/PreviewOnly_en=0",
                       "Quorin_Config/TestSensor=1", "Quorin_Debug/GetImageData=1",
                       "Quorin_Debug/CountStartColumn=1", "Quorin_Debug/AdjustDebug=1",
                       "Quorin_Debug/WriteConfigInfo=1"};
    QTest::newRow("LineNum 20 is not range checked")
        << QByteArray() << QStringList{"type:LineNum=20"} << QStringList{"Quorin_Config/LineNum=20"};
    QTest::newRow("LineNum cleared writes 0")
        << QByteArray() << QStringList{"clear:LineNum"} << QStringList{"Quorin_Config/LineNum=0"};
    // 2147483648 is one more than a signed 32-bit integer can hold. It is written as 0, neither
    // clamped nor wrapped to a negative number. The next row pins the largest value that still
    // fits.
    QTest::newRow("LineNum beyond 32 bits writes 0")
        << QByteArray() << QStringList{"type:LineNum=2147483648"} << QStringList{"Quorin_Config/LineNum=0"};
    QTest::newRow("LineNum 2147483647 kept")
        << QByteArray() << QStringList{"type:LineNum=2147483647"} << QStringList{"Quorin_Config/LineNum=2147483647"};
    // The value comes from the file, with nothing typed, so this row covers loading and saving a
    // negative number without any change.
    QTest::newRow("negative from the file written back")
        << QByteArray("[Quorin_Config]\nLineNum=-3\n") << none << QStringList{"Quorin_Config/LineNum=-3"};
    // GroupCnt_4 belongs to Right_Key. Its count goes from 3 to 0, which is the default and so is
    // not listed, while Group2_Num=4 from the same section must stay.
    QTest::newRow("group count cleared writes 0")
        << QByteArray("[Shortcut_keys]\nShortcuts_en=1\n[Right_Key]\nGroupCnt=3\nGroup2_Num=4\n")
        << QStringList{"clear:GroupCnt_4"}
        << QStringList{"Shortcut_keys/Shortcuts_en=1", "Right_Key/Group2_Num=4"};
    // The suffix of a field names its section: none is Left_Key, _2 is Bottom_Key, _3 is Top_Key
    // and _4 is Right_Key. The order differs from that of the sections in the file, so the row
    // types a different number into each field to expose any mix-up.
    QTest::newRow("edge fields land in their sections")
        << QByteArray()
        << QStringList{"click:Open", "type:GroupCnt=1", "type:Group3_Num=13", "type:GroupCnt_2=2",
                       "type:Group1_Num_2=21", "type:Group2_Num_3=32", "type:Group3_Num_4=43"}
        << QStringList{"Shortcut_keys/Shortcuts_en=1", "Left_Key/GroupCnt=1", "Left_Key/Group3_Num=13",
                       "Bottom_Key/GroupCnt=2", "Bottom_Key/Group1_Num=21", "Top_Key/Group2_Num=32",
                       "Right_Key/Group3_Num=43"};
    // The click turns Shortcuts_en from 1 back to 0, its default, so it is not listed. GroupCnt=2
    // must be written all the same and not reset to 0.
    QTest::newRow("disabled edges still written")
        << QByteArray("[Shortcut_keys]\nShortcuts_en=1\n[Top_Key]\nGroupCnt=2\n")
        << QStringList{"click:Open"}
        << QStringList{"Top_Key/GroupCnt=2"};
    // The click turns WriteDeviceInfo from 1 to 0. The two values that go with it keep their 1
    // from the file.
    QTest::newRow("AmendDeviceInfo written while WriteDeviceInfo off")
        << QByteArray("[Quorin_Debug]\nWriteDeviceInfo=1\nAmendDeviceInfo=1\nIsReProduction=1\n")
        << QStringList{"click:WriteDeviceInfo"}
        << QStringList{"Quorin_Debug/AmendDeviceInfo=1", "Quorin_Debug/IsReProduction=1"};
    // WriteDeviceInfo has to come first: if AmendDeviceInfo were still disabled, its click would
    // have no effect.
    QTest::newRow("device boxes set after enabling")
        << QByteArray()
        << QStringList{"click:WriteDeviceInfo", "click:AmendDeviceInfo"}
        << QStringList{"Quorin_Debug/WriteDeviceInfo=1", "Quorin_Debug/AmendDeviceInfo=1"};
}

void FileWriteTest::writesWidgetStates()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, changes);

    // Declared before the dialog, so it is destroyed after it and the folder is there for as long
    // as the dialog lives.
    TempWorkDir dir;
    if (!file.isNull())
        writeIni(file);
    // Built after the file is in place, so that the dialog starts from the row's values.
    AmendConfigFile dialog;
    dialog.show();
    perform(dialog, steps);
    pressOk(dialog);
    // The dialog closes on a successful save and stays open on a refused one. Checking this first
    // tells a failed save from a save with wrong values.
    QVERIFY(!dialog.isVisible());
    // Compares the whole map, so a key that changed without being listed in the row fails the test
    // as well.
    QCOMPARE(writtenKeys(), withChanges(defaultKeys(), changes));
}

void FileWriteTest::okWithoutFileCreatesAllKeys()
{
    TempWorkDir dir;
    AmendConfigFile dialog;
    dialog.show();
    pressOk(dialog);
    // Compares raw bytes, which pins what a reading through QSettings would hide: the order of
    // sections and keys, CRLF line ends, and no blank lines in between. The keys number 7 + 7 + 1
    // + 4 times 4, which makes 31.
    QCOMPARE(readIni(),
             QByteArray("[Quorin_Config]\r\nChooseToolEnable=1\r\nSubVersion=0\r\nLanguage=1\r\n"
                        "Compress_en=1\r\nPreviewOnly_en=1\r\nTestSensor=0\r\nLineNum=5\r\n"
                        "[Quorin_Debug]\r\nGetImageData=0\r\nCountStartColumn=0\r\nAdjustDebug=0\r\n"
                        "WriteDeviceInfo=0\r\nAmendDeviceInfo=0\r\nIsReProduction=0\r\nWriteConfigInfo=0\r\n"
                        "[Shortcut_keys]\r\nShortcuts_en=0\r\n"
                        "[Top_Key]\r\nGroupCnt=0\r\nGroup1_Num=0\r\nGroup2_Num=0\r\nGroup3_Num=0\r\n"
                        "[Left_Key]\r\nGroupCnt=0\r\nGroup1_Num=0\r\nGroup2_Num=0\r\nGroup3_Num=0\r\n"
                        "[Bottom_Key]\r\nGroupCnt=0\r\nGroup1_Num=0\r\nGroup2_Num=0\r\nGroup3_Num=0\r\n"
                        "[Right_Key]\r\nGroupCnt=0\r\nGroup1_Num=0\r\nGroup2_Num=0\r\nGroup3_Num=0\r\n"));
}

// The rows share a set of rules. The editor's own keys are rewritten where they stand, as "LineNum
// = 9" becomes "LineNum=9". Missing keys go to the end of their section, and missing sections to
// the end of the file. Other lines keep their bytes, even "linenum=3", because it stands in
// [PanelTool]. A last line without a line end gets one before anything is added behind it.
void FileWriteTest::foreignKeysSurviveSave_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");

    // The maintenance tool's own keys, as a real file holds them.
    QTest::newRow("tool keys, CRLF, no final line feed")
        << QByteArray("; Quorin \xd6\xd0\xce\xc4 settings\r\n"  // GBK comment
                      "[PanelTool]\r\n"
                      "Firmware Path=C:\\Program Files\\Orvex\\fw.bin\r\n"
                      "List=1,2,3\r\n"
                      "Note=\"quoted; with semicolon\" ; trailing\r\n"
                      "\xe5\x90\x8d\xe7\xa7\xb0=\xe7\x99\xbd\xe6\x9d\xbf\r\n"  // UTF-8 key and value
                      "Board=\xb0\xd7\xb0\xe5\r\n"                               // GBK value
                      "linenum=3\r\n"
                      "\r\n"
                      "[Quorin_Config]\r\n"
                      "Language=2\r\n"
                      "; note inside a section\r\n"
                      "lineNum=12\r\n"
                      "Sub Version=x\\y\r\n"
                      "LineNum = 9\r\n"
                      "[Top_Key]\r\n"
                      "GroupCnt=2\r\n"
                      "Extra=%41")
        << QByteArray("; Quorin \xd6\xd0\xce\xc4 settings\r\n"
                      "[PanelTool]\r\n"
                      "Firmware Path=C:\\Program Files\\Orvex\\fw.bin\r\n"
                      "List=1,2,3\r\n"
                      "Note=\"quoted; with semicolon\" ; trailing\r\n"
                      "\xe5\x90\x8d\xe7\xa7\xb0=\xe7\x99\xbd\xe6\x9d\xbf\r\n"
                      "Board=\xb0\xd7\xb0\xe5\r\n"
                      "linenum=3\r\n"
                      "\r\n"
                      "[Quorin_Config]\r\n"
                      "Language=2\r\n"
                      "; note inside a section\r\n"
#ifdef Q_OS_WIN
                      // Names match without regard to case there: the same key, rewritten too.
                      "LineNum=9\r\n"
#else
                      "lineNum=12\r\n"
#endif
                      "Sub Version=x\\y\r\n"
                      "LineNum=9\r\n"
                      "ChooseToolEnable=1\r\nSubVersion=0\r\nCompress_en=1\r\nPreviewOnly_en=1\r\nTestSensor=0\r\n"
                      "[Top_Key]\r\n"
                      "GroupCnt=2\r\n"
                      "Extra=%41\r\n"
                      "Group1_Num=0\r\nGroup2_Num=0\r\nGroup3_Num=0\r\n"
                      "[Quorin_Debug]\r\nGetImageData=0\r\nCountStartColumn=0\r\nAdjustDebug=0\r\n"
                      "WriteDeviceInfo=0\r\nAmendDeviceInfo=0\r\nIsReProduction=0\r\nWriteConfigInfo=0\r\n"
                      "[Shortcut_keys]\r\nShortcuts_en=0\r\n"
                      "[Left_Key]\r\nGroupCnt=0\r\nGroup1_Num=0\r\nGroup2_Num=0\r\nGroup3_Num=0\r\n"
                      "[Bottom_Key]\r\nGroupCnt=0\r\nGroup1_Num=0\r\nGroup2_Num=0\r\nGroup3_Num=0\r\n"
                      "[Right_Key]\r\nGroupCnt=0\r\nGroup1_Num=0\r\nGroup2_Num=0\r\nGroup3_Num=0\r\n");

    // A key given twice, or a section given twice: every copy gets the value,
    // so a reader taking the first and one taking the last agree.
    // What QSettings takes for a header is one here too, so the value goes
    // where the next reading finds it.
    QTest::newRow("header without ']'")
        << QByteArray("[Quorin_Config]\n[broken\nLineNum=8\n[Quorin_Debug\nAdjustDebug=1\n")
        << QByteArray("[Quorin_Config]\nChooseToolEnable=1\nSubVersion=0\nLanguage=1\nCompress_en=1\n"
                      "PreviewOnly_en=1\nTestSensor=0\nLineNum=5\n[broken\nLineNum=8\n"
                      "[Quorin_Debug\nAdjustDebug=1\nGetImageData=0\nCountStartColumn=0\n"
                      "WriteDeviceInfo=0\nAmendDeviceInfo=0\nIsReProduction=0\nWriteConfigInfo=0\n"
                      "[Shortcut_keys]\nShortcuts_en=0\n"
                      "[Top_Key]\nGroupCnt=0\nGroup1_Num=0\nGroup2_Num=0\nGroup3_Num=0\n"
                      "[Left_Key]\nGroupCnt=0\nGroup1_Num=0\nGroup2_Num=0\nGroup3_Num=0\n"
                      "[Bottom_Key]\nGroupCnt=0\nGroup1_Num=0\nGroup2_Num=0\nGroup3_Num=0\n"
                      "[Right_Key]\nGroupCnt=0\nGroup1_Num=0\nGroup2_Num=0\nGroup3_Num=0\n");

    // Of the two values 4 and 6 the later one is read, and both lines then say 6. The missing keys
    // are added to the first [Quorin_Config] and not repeated in the second. "Orphan=1" stands
    // before any header and is left alone.
    QTest::newRow("duplicates, LF line ends, keys before any section")
        << QByteArray("Orphan=1\n[Quorin_Config]\nLineNum=4\n[Other]\nk=v\n[Quorin_Config]\nLineNum=6\n"
                      "[Quorin_Debug]\n[Shortcut_keys]\nShortcuts_en=1\n[Top_Key]\n[Left_Key]\n[Bottom_Key]\n[Right_Key]\n")
        << QByteArray("Orphan=1\n[Quorin_Config]\nLineNum=6\nChooseToolEnable=1\nSubVersion=0\nLanguage=1\n"
                      "Compress_en=1\nPreviewOnly_en=1\nTestSensor=0\n[Other]\nk=v\n[Quorin_Config]\nLineNum=6\n"
                      "[Quorin_Debug]\nGetImageData=0\nCountStartColumn=0\nAdjustDebug=0\nWriteDeviceInfo=0\n"
                      "AmendDeviceInfo=0\nIsReProduction=0\nWriteConfigInfo=0\n"
                      "[Shortcut_keys]\nShortcuts_en=1\n"
                      "[Top_Key]\nGroupCnt=0\nGroup1_Num=0\nGroup2_Num=0\nGroup3_Num=0\n"
                      "[Left_Key]\nGroupCnt=0\nGroup1_Num=0\nGroup2_Num=0\nGroup3_Num=0\n"
                      "[Bottom_Key]\nGroupCnt=0\nGroup1_Num=0\nGroup2_Num=0\nGroup3_Num=0\n"
                      "[Right_Key]\nGroupCnt=0\nGroup1_Num=0\nGroup2_Num=0\nGroup3_Num=0\n");

    // Line ends as the tool's profile functions read them: a lone CR ends a
    // line, and a rewritten line keeps its own line end.
    QTest::newRow("lone CR inside a key's line")
        << QByteArray("[Quorin_Config]\nLineNum=8\rFoo=1\n")
        << QByteArray("[Quorin_Config]\nLineNum=8\rFoo=1\nChooseToolEnable=1\nSubVersion=0\nLanguage=1\n"
                      "Compress_en=1\nPreviewOnly_en=1\nTestSensor=0\n")
               + appendedSections("\n", kAfterConfig);
    // The kept line "Language=3" still ends in CR, while the added lines below it end in LF. The
    // header behind the CR must be seen as well, or the new keys would land inside [PanelTool].
    QTest::newRow("lone CR before a header")
        << QByteArray("[Quorin_Config]\nLanguage=3\r[PanelTool]\nx=1\n")
        << QByteArray("[Quorin_Config]\nLanguage=3\rChooseToolEnable=1\nSubVersion=0\nCompress_en=1\n"
                      "PreviewOnly_en=1\nTestSensor=0\nLineNum=5\n[PanelTool]\nx=1\n")
               + appendedSections("\n", kAfterConfig);
    // With CR alone in the file, the added lines end in CR too, and so does the last line "k=v",
    // which had no line end.
    QTest::newRow("CR line ends only, no final one")
        << QByteArray("[Quorin_Config]\rLineNum=8\rLanguage=3\r[Other]\rk=v")
        << QByteArray("[Quorin_Config]\rLineNum=8\rLanguage=3\rChooseToolEnable=1\rSubVersion=0\r"
                      "Compress_en=1\rPreviewOnly_en=1\rTestSensor=0\r[Other]\rk=v\r")
               + appendedSections("\r", kAfterConfig);
    // Neither a backslash at the end of a line nor an open quote may join a line to the next. If
    // one did, LineNum=8 or Language=3 would be overlooked, and the default 5 or 1 would be added
    // as a missing key.
    QTest::newRow("backslash at a line's end, open quote")
        << QByteArray("[PanelTool]\r\nLogDir=D:\\logs\\\r\n[Quorin_Config]\r\nPath=C:\\Program Files\\Tool\\\r\n"
                      "LineNum=8\r\nTitle=\"unclosed\r\nLanguage=3\r\n")
        << QByteArray("[PanelTool]\r\nLogDir=D:\\logs\\\r\n[Quorin_Config]\r\nPath=C:\\Program Files\\Tool\\\r\n"
                      "LineNum=8\r\nTitle=\"unclosed\r\nLanguage=3\r\nChooseToolEnable=1\r\nSubVersion=0\r\n"
                      "Compress_en=1\r\nPreviewOnly_en=1\r\nTestSensor=0\r\n")
               + appendedSections("\r\n", kAfterConfig);
    // The added lines must be in the file's own encoding. The name in [PanelTool] is outside
    // ASCII, so a detour through an 8-bit text could not go unnoticed.
    QTest::newRow("UTF-16LE stays UTF-16LE")
        << utf16("[Quorin_Config]\r\nLineNum=9\r\n[PanelTool]\r\nName=\u767d\u677f", QSysInfo::LittleEndian)
        << utf16(("[Quorin_Config]\r\nLineNum=9\r\nChooseToolEnable=1\r\nSubVersion=0\r\nLanguage=1\r\n"
                  "Compress_en=1\r\nPreviewOnly_en=1\r\nTestSensor=0\r\n[PanelTool]\r\nName=\u767d\u677f\r\n"
                  + appendedSections("\r\n", kAfterConfig)).constData(), QSysInfo::LittleEndian);
    // The profile functions look a key up in the first section of its name
    // only, so that section gets the key too.
    QTest::newRow("key only in a later copy of its section")
        << QByteArray("[Quorin_Config]\nLanguage=3\n[Other]\nk=v\n[Quorin_Config]\nLineNum=8\n")
        << QByteArray("[Quorin_Config]\nLanguage=3\nChooseToolEnable=1\nSubVersion=0\nCompress_en=1\n"
                      "PreviewOnly_en=1\nTestSensor=0\nLineNum=8\n[Other]\nk=v\n[Quorin_Config]\nLineNum=8\n")
               + appendedSections("\n", kAfterConfig);
}

// OK is pressed without any edit, so whatever differs between the two columns comes from saving
// alone.
void FileWriteTest::foreignKeysSurviveSave()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);

    TempWorkDir dir;
    writeIni(file);
    AmendConfigFile dialog;
    dialog.show();
    pressOk(dialog);
    // A comparison through QSettings would not show comments, line order, line ends or the raw
    // bytes of the GBK and UTF-8 lines.
    QCOMPARE(readIni(), expected);
}

void FileWriteTest::closingWithoutOkWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("fileExists");

    // Gives six rows, three ways of closing times two. The rows without a file check that closing
    // does not create one.
    for (const char *how : {"CloseBut", "close button", "Escape"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, no file").arg(QLatin1String(how)))) << QString::fromLatin1(how) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, file").arg(QLatin1String(how)))) << QString::fromLatin1(how) << true;
    }
}

void FileWriteTest::closingWithoutOkWritesNothing()
{
    QFETCH(QString, how);
    QFETCH(bool, fileExists);

    TempWorkDir dir;
    // Holds one key out of the 31, so even a save of unchanged values would alter the file and be
    // noticed.
    const QByteArray original("[Quorin_Config]\nLanguage=3\n");
    if (fileExists)
        writeIni(original);
    AmendConfigFile dialog;
    dialog.show();
    // Waits until the window is really on screen, so that the key press and the closing act on an
    // open dialog.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Changes that OK would write.
    perform(dialog, {"check:tool_3", "type:LineNum=8"});
    // The last branch serves "close button": close() sends the widget a close event, as the button
    // in the title bar does.
    if (how == QLatin1String("CloseBut"))
        widget<QPushButton>(dialog, "CloseBut")->click();
    else if (how == QLatin1String("Escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.close();
    QVERIFY(!dialog.isVisible());
    // Works in both directions: a file must not appear where there was none, nor vanish where
    // there was one.
    QCOMPARE(QFile::exists(dir.filePath()), fileExists);
    if (fileExists)
        QCOMPARE(readIni(), original);
}

void FileWriteTest::unwritableFileIsLeftAsItWas()
{
    // A folder in the file's place can be neither read nor replaced.
    TempWorkDir dir;
    // Uses the same relative name as the editor, so the folder occupies exactly the place where
    // the file would go.
    QVERIFY(QDir().mkdir(QStringLiteral("Quorin.ini")));
    {
        // The file makes the folder non-empty, so a plain removal of the folder would fail too,
        // and it serves as a witness at the end. The braces around it close the file before the
        // dialog tries to save.
        QFile inside(QStringLiteral("Quorin.ini/inside"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
    }
    AmendConfigFile dialog;
    dialog.show();
    verifyRefusal(pressOkExpectingRefusal(dialog), dir.filePath());
    // After a refusal the dialog stays open, so the user's entries are still there.
    QVERIFY(dialog.isVisible());
    QVERIFY(QFileInfo(dir.filePath()).isDir());
    QCOMPARE(QDir(QStringLiteral("Quorin.ini")).entryList(QDir::Files), QStringList{"inside"});
}

void FileWriteTest::unreadableEncodingIsLeftAsItWas_data()
{
    QTest::addColumn<QByteArray>("file");

    // Wide text other than UTF-16LE: 8-bit lines would corrupt it for every reader.
    QTest::newRow("UTF-16BE") << utf16("[Quorin_Config]\r\nLineNum=9\r\n", QSysInfo::BigEndian);
    // The length is given because the text contains zero bytes, at the first of which the array
    // would otherwise end: 4 bytes of mark plus two characters of 4 bytes make 12. The mark begins
    // with the same two bytes as that of UTF-16LE, so a test of those two alone would confuse
    // them.
    QTest::newRow("UTF-32LE") << QByteArray("\xFF\xFE\0\0[\0\0\0]\0\0\0", 12);
    QTest::newRow("UTF-32BE") << QByteArray("\0\0\xFE\xFF\0\0\0[\0\0\0]", 12);
    // The extra byte makes the length odd and leaves half a 16-bit unit at the end.
    QTest::newRow("UTF-16LE cut in a character") << utf16("[Quorin_Config]\r\n", QSysInfo::LittleEndian) + 'x';
}

void FileWriteTest::unreadableEncodingIsLeftAsItWas()
{
    QFETCH(QByteArray, file);

    TempWorkDir dir;
    writeIni(file);
    AmendConfigFile dialog;
    // Text that cannot be decoded leaves the editor at its defaults, so LineNum=9 from the
    // UTF-16BE row must not show up here.
    QCOMPARE(editorState(dialog), defaultState());
    dialog.show();
    // Makes changes first, so that a refusal to save cannot be mistaken for having nothing to
    // write.
    perform(dialog, {"check:tool_3", "type:LineNum=8"});
    verifyRefusal(pressOkExpectingRefusal(dialog), dir.filePath());
    QVERIFY(dialog.isVisible());
    QCOMPARE(readIni(), file);
}

void FileWriteTest::saveReportsFailure_data()
{
    QTest::addColumn<QByteArray>("file");   // null: no file; "dir": a folder in its place
    QTest::addColumn<bool>("saved");

    QTest::newRow("no file") << QByteArray() << true;
    QTest::newRow("8-bit file") << QByteArray("[Quorin_Config]\nLineNum=8\n") << true;
    QTest::newRow("UTF-16LE file") << utf16("[Quorin_Config]\nLineNum=8\n", QSysInfo::LittleEndian) << true;
    QTest::newRow("UTF-16BE file") << utf16("[Quorin_Config]\nLineNum=8\n", QSysInfo::BigEndian) << false;
    QTest::newRow("folder in the file's place") << QByteArray("dir") << false;
}

void FileWriteTest::saveReportsFailure()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, saved);

    TempWorkDir dir;
    if (file == "dir")
        QVERIFY(QDir().mkdir(QStringLiteral("Quorin.ini")));
    else if (!file.isNull())
        writeIni(file);
    // Calls the save code directly, without a dialog, to check the return value and the error text
    // that the refusal message relies on.
    ProfileUpdate update(QStringLiteral("Quorin.ini"));
    // 11 differs from the 8 in the files and from the fallback 5 used in the reading below, so
    // finding 11 there proves that it was stored.
    update.setValue(QStringLiteral("Quorin_Config/LineNum"), 11);
    QCOMPARE(update.save(), saved);
    // The error text must be empty exactly when the save succeeded, so a failure without a reason
    // fails this line too.
    QCOMPARE(update.errorString().isEmpty(), saved);
    if (saved)
        QCOMPARE(ProfileText::load(QStringLiteral("Quorin.ini")).intValue(QStringLiteral("Quorin_Config/LineNum"), 5), 11);
    else if (file != "dir")
        QCOMPARE(readIni(), file);
}

void FileWriteTest::rightsOfFileAndFolder_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("saved");

    QTest::newRow("open file, open folder") << QByteArray("open-file-open-folder") << true;
    // The folder's rights alone would allow replacing the file with a new one. The save must
    // respect the read-only file and refuse.
    QTest::newRow("read-only file, open folder") << QByteArray("closed-file-open-folder") << false;
    // Quorin.ini in the installation folder: only the file is open to the user. Written in place.
    QTest::newRow("open file, closed folder") << QByteArray("open-file-closed-folder") << true;
    QTest::newRow("read-only file, closed folder") << QByteArray("closed-file-closed-folder") << false;
}

void FileWriteTest::rightsOfFileAndFolder()
{
    QFETCH(QByteArray, row);
    QFETCH(bool, saved);

    const QString folder = rightsFixture(row.constData());
    // Fails rather than skips, so a run without the prepared folders cannot pass for a good one.
    if (folder.isEmpty())
        QFAIL("no CFGAMEND_RIGHTS_FIXTURE: run through cmake/run-unprivileged.sh");
    const QString path = QDir(folder).filePath(QStringLiteral("Quorin.ini"));
    // The rights must bind whoever runs this (they do not bind root, nor the owner on Windows).
    const bool folderOpen = row.endsWith("open-folder");
    // The row's name is also the folder's name, so the rights to expect are read from it and need
    // no columns of their own.
    const bool fileOpen = row.startsWith("open-file");
    // Creating a file needs write access to the folder, which is what the name promises or denies.
    // In an open folder an empty "probe" stays behind.
    QCOMPARE(QFile(QDir(folder).filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly), folderOpen);
    // ReadWrite does not truncate, so the check leaves the contents as they were.
    QCOMPARE(QFile(path).open(QIODevice::ReadWrite), fileOpen);

    const QString old = QDir::currentPath();
    // The editor looks for Quorin.ini in the current directory, so the test has to move into the
    // row's folder before it builds the dialog.
    QVERIFY(QDir::setCurrent(folder));
    const QByteArray original = readIni();
    // Without such a line the loop over the kept lines further down could pass without having
    // checked one.
    QVERIFY(original.contains("foreign="));
    AmendConfigFile dialog;
    dialog.show();
    perform(dialog, {"check:tool_3", "type:LineNum=12"});
    // Used for both outcomes: when the save succeeds no box opens and the result is null.
    const QString shown = pressOkExpectingRefusal(dialog);
    const QByteArray after = readIni();
    // Goes back before the checks below, because a failing check leaves the function at once and
    // the following tests would then start in this folder. The file has been read by now, since
    // readIni() needs the folder as well.
    QDir::setCurrent(old);
    if (saved) {
        QVERIFY2(shown.isNull(), qPrintable(shown));
        QVERIFY(!dialog.isVisible());
        const ProfileText text(after);
        // The fallback -1 differs from both expected values, so a missing key cannot pass.
        QCOMPARE(text.intValue(QStringLiteral("Quorin_Config/ChooseToolEnable"), -1), 3);
        QCOMPARE(text.intValue(QStringLiteral("Quorin_Config/LineNum"), -1), 12);
        // The tool's own lines are kept byte for byte.
        for (const QByteArray &line : original.split('\n'))
            if (line.startsWith("foreign=") || line.startsWith(";") || line.startsWith("[Other"))
                QVERIFY2(after.contains(line + '\n'), line.constData());
    } else {
        verifyRefusal(shown, path);
        QVERIFY(dialog.isVisible());
        // A refused save must leave the file as it was to the byte, not merely with the same
        // values.
        QCOMPARE(after, original);
    }
}

void FileWriteTest::inPlaceWriteRestoresTheOldText_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("budget");        // bytes the disk takes before it is full
    QTest::addColumn<bool>("restoreWorks");
    QTest::addColumn<int>("result");        // InPlaceResult

    // Texts that differ from their first byte, so a half-written file never reads as either.
    const QByteArray shortText("[A]\r\nk=1\r\n");
    // This text has 36 bytes and the short one 10. A budget of 1000 is enough for either, while 7
    // is less than both.
    const QByteArray longText("[B]\r\nk=2\r\n[C]\r\nforeign=xyz\r\n; kept\r\n");
    // The results travel through the table as int, so the enum needs no registration as a meta
    // type, and QCOMPARE can print the values.
    const int written = int(InPlaceResult::Written);
    const int restored = int(InPlaceResult::Restored);
    const int damaged = int(InPlaceResult::Damaged);
    QTest::newRow("longer text written") << shortText << longText << 1000 << true << written;
    // The 10 new bytes cover just the start of the 36 old ones. The other 26 must be cut off, or
    // the end of the old text would remain behind the new.
    QTest::newRow("shorter text written and cut") << longText << shortText << 1000 << true << written;
    // Room runs out after 7 of the 36 bytes, when "[B]\r\nk=" has already replaced the start of
    // the old text, so that text has to be put back.
    QTest::newRow("full after some bytes, old text back") << shortText << longText << 7 << true << restored;
    QTest::newRow("full at once, old text back") << longText << shortText << 0 << true << restored;
    // The same failure as two rows above, but putting the old text back fails as well, and this
    // must be reported as a result of its own.
    QTest::newRow("full, and the old text cannot go back") << shortText << longText << 7 << false << damaged;
}

void FileWriteTest::inPlaceWriteRestoresTheOldText()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(int, budget);
    QFETCH(bool, restoreWorks);
    QFETCH(int, result);

    TempWorkDir dir;
    writeIni(before);
    // Plays the part of a disk that fills up: the budget limits what it takes, and restoreWorks
    // decides whether the old text can go back.
    FailingFile file(dir.filePath(), budget, restoreWorks);
    // Without buffering, writes go straight to the file, so a full disk shows at the write itself
    // and not at a later flush.
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    QString error;
    QCOMPARE(int(rewriteInPlace(file, before, after, &error)), result);
    // Closed before the file is read again, so that the reading sees its final state.
    file.close();
    const QByteArray now = readIni();
    if (result == int(InPlaceResult::Written)) {
        QCOMPARE(now, after);
        QVERIFY(error.isEmpty());
    } else {
        // The reason must be the system's own text for a full disk, also in the row where
        // restoring fails.
        QCOMPARE(error, QString::fromLocal8Bit(strerror(ENOSPC)));
        // Checks both directions: the old text must be back if the result says Restored, and must
        // not be there intact if it says Damaged.
        QCOMPARE(now == before, result == int(InPlaceResult::Restored));
    }
}

void FileWriteTest::everyWayOfClosingEndsTheLoopWithZero_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("writes");
    QTest::newRow("OK") << "OkBut" << true;
    QTest::newRow("Cancel") << "CloseBut" << false;
    QTest::newRow("close button") << "close" << false;
    QTest::newRow("Escape") << "Escape" << false;
}

void FileWriteTest::everyWayOfClosingEndsTheLoopWithZero()
{
    QFETCH(QString, how);
    QFETCH(bool, writes);

    TempWorkDir dir;
    AmendConfigFile dialog;
    dialog.show();
    // Queued before exec() is entered, so the closing happens inside the running loop. The loop
    // must then end by itself, because nothing in this branch calls exit().
    QTimer::singleShot(0, &dialog, [&dialog, how] {
        if (how == QLatin1String("Escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            dialog.close();
        else
            widget<QPushButton>(dialog, qPrintable(how))->click();
    });
    // Guards the test against a loop that never ends.
    QTimer guard;
    guard.setSingleShot(true);
    // 99 differs from the expected 0, so a loop that is still running after 10 seconds ends as a
    // failed comparison and does not hang the test run.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    // The folder starts without a Quorin.ini, so the presence of the file alone shows whether this
    // way of closing saved.
    QCOMPARE(QFile::exists(dir.filePath()), writes);
}

// Generates main() with the application object that widgets need. The class with Q_OBJECT is
// declared in this source file and not in a header, so the moc output has to be included here,
// after the class.
QTEST_MAIN(FileWriteTest)
#include "tst_filewrite.moc"
