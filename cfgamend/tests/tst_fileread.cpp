// File contents against the widget states the editor shows after reading.
#include "editorfixture.h"
#include "settingsfile.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Checks how the settings file is read, from two sides. One table pairs whole file contents with
// the differences expected from the default widget states, and a fresh editor dialog is compared
// with the result. The other looks up a single "Section/Key" path through ProfileText and, on
// Windows, through the system's profile function as well, so that both must give the same text. Qt
// Test runs a _data slot first and then the slot it belongs to once per row. The cases work in
// temporary folders, because the helpers open the file by a name relative to the working
// directory.
class FileReadTest : public QObject
{
    Q_OBJECT

private slots:
    void readsFileIntoWidgets_data();
    void readsFileIntoWidgets();
    void missingFileShowsDefaults();
    void linesReadAsTheProfileFunctionsReadThem_data();
    void linesReadAsTheProfileFunctionsReadThem();
};

namespace {

#ifdef Q_OS_WIN
// What GetPrivateProfileString gives for path "Section/Key".
QString profileString(const QString &fileName, const QString &path)
{
    // The path has to be absolute: given a bare file name, the system function looks in the
    // Windows folder and not in the working directory.
    const std::wstring file =
        QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()).toStdWString();
    wchar_t buffer[256];
    // The path is split at its first slash, so "S/a/b" would ask for key "a/b" in section "S". The
    // converted strings are temporaries that live until the call ends, which keeps their c_str()
    // pointers valid. "<missing>" comes back when the section or key is absent, which tells that
    // case from an empty value.
    const DWORD n = GetPrivateProfileStringW(path.section(QLatin1Char('/'), 0, 0).toStdWString().c_str(),
                                             path.section(QLatin1Char('/'), 1).toStdWString().c_str(),
                                             L"<missing>", buffer, 256, file.c_str());
    // n leaves out the terminating zero; a value too long for the buffer comes back cut to 255
    // characters.
    return QString::fromWCharArray(buffer, int(n));
}
#endif

} // namespace

void FileReadTest::readsFileIntoWidgets_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("changes");  // against the defaults

    // An empty list means the defaults must come out unchanged, either because the file sets
    // nothing the editor uses or because the value read selects the default anyway.
    const QStringList none;
    QTest::newRow("empty file") << QByteArray() << none;
    QTest::newRow("Language=1 is pl") << QByteArray("[Quorin_Config]\nLanguage=1\n") << none;
    QTest::newRow("Language=0 is en") << QByteArray("[Quorin_Config]\nLanguage=0\n") << QStringList{"en=1", "pl=0"};
    // An out-of-range language gives en, while a missing key gives pl: here the fallback and the
    // default differ.
    QTest::newRow("Language=7 falls back to en") << QByteArray("[Quorin_Config]\nLanguage=7\n") << QStringList{"en=1", "pl=0"};
    QTest::newRow("Language=4 is cht") << QByteArray("[Quorin_Config]\nLanguage=4\n") << QStringList{"cht=1", "pl=0"};
    QTest::newRow("Language empty reads 0") << QByteArray("[Quorin_Config]\nLanguage=\n") << QStringList{"en=1", "pl=0"};
    QTest::newRow("ChooseToolEnable=0") << QByteArray("[Quorin_Config]\nChooseToolEnable=0\n") << QStringList{"tool_0=1", "tool_1=0"};
    QTest::newRow("ChooseToolEnable=5") << QByteArray("[Quorin_Config]\nChooseToolEnable=5\n") << QStringList{"tool_5=1", "tool_1=0"};
    QTest::newRow("ChooseToolEnable=9 falls back to tool_1") << QByteArray("[Quorin_Config]\nChooseToolEnable=9\n") << none;
    QTest::newRow("ChooseToolEnable=-1 falls back to tool_1") << QByteArray("[Quorin_Config]\nChooseToolEnable=-1\n") << none;
    // Text that is not a number reads as 0, and 0 is a valid choice, so the result is tool_0 and
    // not the out-of-range fallback tool_1.
    QTest::newRow("ChooseToolEnable=abc reads 0") << QByteArray("[Quorin_Config]\nChooseToolEnable=abc\n") << QStringList{"tool_0=1", "tool_1=0"};
    QTest::newRow("SubVersion=8") << QByteArray("[Quorin_Config]\nSubVersion=8\n") << QStringList{"touch8=1", "touchNo=0"};
    QTest::newRow("SubVersion=3") << QByteArray("[Quorin_Config]\nSubVersion=3\n") << QStringList{"touch3=1", "touchNo=0"};
    QTest::newRow("SubVersion=2 is touchNo") << QByteArray("[Quorin_Config]\nSubVersion=2\n") << none;
    // Compress is checked by default, so the cleared box shows that a key that is present but
    // empty reads as 0 and is not treated as missing.
    QTest::newRow("Compress_en empty clears") << QByteArray("[Quorin_Config]\nCompress_en=\n") << QStringList{"Compress=0"};
    QTest::newRow("Compress_en text clears") << QByteArray("[Quorin_Config]\nCompress_en=yes\n") << QStringList{"Compress=0"};
    QTest::newRow("PreviewOnly_en=0 clears") << QByteArray("[Quorin_Config]\nPreviewOnly_en=0\n") << QStringList{"PreviewOnly=0"};
    QTest::newRow("flag 7 checks") << QByteArray("[Quorin_Config]\nTestSensor=7\n") << QStringList{"TestSensor=1"};
    // The default 5 is for a missing key; a key that is present with an unusable value shows 0.
    QTest::newRow("LineNum=abc shows 0") << QByteArray("[Quorin_Config]\nLineNum=abc\n") << QStringList{"LineNum=0"};
    QTest::newRow("LineNum empty shows 0") << QByteArray("[Quorin_Config]\nLineNum=\n") << QStringList{"LineNum=0"};
    QTest::newRow("LineNum=20 unchecked range") << QByteArray("[Quorin_Config]\nLineNum=20\n") << QStringList{"LineNum=20"};
    QTest::newRow("LineNum negative keeps sign") << QByteArray("[Quorin_Config]\nLineNum=-3\n") << QStringList{"LineNum=-3"};
    QTest::newRow("LineNum leading zeros") << QByteArray("[Quorin_Config]\nLineNum=007\n") << QStringList{"LineNum=7"};
    // 4294967301 is 2^32 + 5. Keeping only the low 32 bits would show 5, so the expected 0 proves
    // that an overflowing value is rejected and not wrapped.
    QTest::newRow("LineNum beyond 32 bits reads 0") << QByteArray("[Quorin_Config]\nLineNum=4294967301\n") << QStringList{"LineNum=0"};
    QTest::newRow("LineNum hex is not base 10") << QByteArray("[Quorin_Config]\nLineNum=0x10\n") << QStringList{"LineNum=0"};
    QTest::newRow("LineNum list reads 0") << QByteArray("[Quorin_Config]\nLineNum=6,7\n") << QStringList{"LineNum=0"};
    QTest::newRow("spaces around key and value") << QByteArray("[Quorin_Config]\n  LineNum = 8  \n") << QStringList{"LineNum=8"};
    QTest::newRow("commented key is ignored") << QByteArray("[Quorin_Config]\n;LineNum=9\n") << none;
    // Both keys count only under Quorin_Config; here LineNum must stay 5 and TestSensor unchecked.
    QTest::newRow("key of another section is ignored") << QByteArray("[Quorin_Debug]\nLineNum=9\n[Top_Key]\nTestSensor=1\n") << none;
    QTest::newRow("line without '=' is skipped")
        << QByteArray("[Quorin_Config]\nnot a key line\nLineNum=8\n") << QStringList{"LineNum=8"};
    // The broken header still ends Quorin_Config, so LineNum=8 falls outside it and the field
    // keeps 5.
    QTest::newRow("header without ']' opens another section")
        << QByteArray("[Quorin_Config]\n[broken\nLineNum=8\n") << none;
    QTest::newRow("CRLF line ends")
        << QByteArray("[Quorin_Config]\r\nLineNum=9\r\nLanguage=3\r\n[Quorin_Debug]\r\nAdjustDebug=1\r\n")
        << QStringList{"LineNum=9", "chs=1", "pl=0", "AdjustDebug=1"};
    QTest::newRow("no final line feed") << QByteArray("[Quorin_Config]\nLineNum=11") << QStringList{"LineNum=11"};
    QTest::newRow("UTF-8 byte order mark")
        << QByteArray("\xEF\xBB\xBF[Quorin_Config]\nLineNum=6\n") << QStringList{"LineNum=6"};
    QTest::newRow("WriteDeviceInfo enables its boxes")
        << QByteArray("[Quorin_Debug]\nWriteDeviceInfo=1\n")
        << QStringList{"WriteDeviceInfo=1", "AmendDeviceInfo.enabled=1", "IsReProduction.enabled=1"};
    QTest::newRow("WriteDeviceInfo=2 enables too")
        << QByteArray("[Quorin_Debug]\nWriteDeviceInfo=2\nIsReProduction=1\n")
        << QStringList{"WriteDeviceInfo=1", "IsReProduction=1", "AmendDeviceInfo.enabled=1", "IsReProduction.enabled=1"};
    // The switch governs whether the two boxes are enabled, not what they show: both are checked
    // while their ".enabled" entries keep the default 0.
    QTest::newRow("WriteDeviceInfo off keeps boxes disabled but read")
        << QByteArray("[Quorin_Debug]\nWriteDeviceInfo=0\nAmendDeviceInfo=1\nIsReProduction=1\n")
        << QStringList{"AmendDeviceInfo=1", "IsReProduction=1"};
    QTest::newRow("Shortcuts_en enables the edges")
        << QByteArray("[Shortcut_keys]\nShortcuts_en=1\n")
        << QStringList{"Open=1", "Top_Key.enabled=1", "Left_Key.enabled=1", "Bottom_Key.enabled=1", "Right_Key.enabled=1"};
    // Left_Key has no suffix, Bottom_Key takes _2, Top_Key _3 and Right_Key _4. In the Group
    // values the tens digit repeats the suffix number and the ones digit the group, so Top_Key's
    // 32 must land in Group2_Num_3 and a swapped section shows at once. The sections stand in
    // another order than the suffixes, so their position in the file cannot give the right result.
    QTest::newRow("edge sections map to their suffixes")
        << QByteArray("[Top_Key]\nGroupCnt=3\nGroup1_Num=31\nGroup2_Num=32\nGroup3_Num=33\n"
                      "[Left_Key]\nGroupCnt=1\nGroup1_Num=11\nGroup2_Num=12\nGroup3_Num=13\n"
                      "[Bottom_Key]\nGroupCnt=2\nGroup1_Num=21\nGroup2_Num=22\nGroup3_Num=23\n"
                      "[Right_Key]\nGroupCnt=4\nGroup1_Num=41\nGroup2_Num=42\nGroup3_Num=43\n")
        << QStringList{"GroupCnt=1", "Group1_Num=11", "Group2_Num=12", "Group3_Num=13",
                       "GroupCnt_2=2", "Group1_Num_2=21", "Group2_Num_2=22", "Group3_Num_2=23",
                       "GroupCnt_3=3", "Group1_Num_3=31", "Group2_Num_3=32", "Group3_Num_3=33",
                       "GroupCnt_4=4", "Group1_Num_4=41", "Group2_Num_4=42", "Group3_Num_4=43"};
    // Of the edge sections this row sets only Left_Key's Group3_Num, so the other edge fields must
    // still show 0 although all four edges are enabled.
    QTest::newRow("every key set")
        << QByteArray("[Quorin_Config]\nChooseToolEnable=4\nSubVersion=5\nLanguage=2\nCompress_en=0\n"
                      "PreviewOnly_en=0\nTestSensor=1\nLineNum=10\n"
                      "[Quorin_Debug]\nGetImageData=1\nCountStartColumn=1\nAdjustDebug=1\nWriteDeviceInfo=1\n"
                      "AmendDeviceInfo=1\nIsReProduction=1\nWriteConfigInfo=1\n"
                      "[Shortcut_keys]\nShortcuts_en=1\n[Left_Key]\nGroup3_Num=2\n")
        << QStringList{"tool_4=1", "tool_1=0", "touch5=1", "touchNo=0", "ru=1", "pl=0", "Compress=0",
                       "PreviewOnly=0", "TestSensor=1", "LineNum=10", "GetImageData=1",
                       "CountStartColumn=1", "AdjustDebug=1", "WriteDeviceInfo=1", "AmendDeviceInfo=1",
                       "IsReProduction=1", "WriteConfigInfo=1", "Open=1", "Group3_Num=2",
                       "AmendDeviceInfo.enabled=1", "IsReProduction.enabled=1", "Top_Key.enabled=1",
                       "Left_Key.enabled=1", "Bottom_Key.enabled=1", "Right_Key.enabled=1"};
    // Lines as the tool's profile functions read them.
    QTest::newRow("lone CR ends a line")
        << QByteArray("[Quorin_Config]\nLineNum=8\rLanguage=3\n") << QStringList{"LineNum=8", "chs=1", "pl=0"};
    QTest::newRow("CR line ends only")
        << QByteArray("[Quorin_Config]\rLineNum=9\rLanguage=3\r[Quorin_Debug]\rAdjustDebug=1")
        << QStringList{"LineNum=9", "chs=1", "pl=0", "AdjustDebug=1"};
    // A reader that continues a line after a trailing backslash would swallow LineNum and Language
    // into the paths before them. The row tries this with both LF and CR LF.
    QTest::newRow("backslash at a line's end joins nothing")
        << QByteArray("[Quorin_Config]\nLogDir=D:\\logs\\\nLineNum=8\nPath=C:\\Program Files\\Tool\\\r\nLanguage=3\r\n")
        << QStringList{"LineNum=8", "chs=1", "pl=0"};
    QTest::newRow("open quote joins nothing")
        << QByteArray("[Quorin_Config]\nTitle=\"unclosed\nLineNum=8\nLanguage=3\n")
        << QStringList{"LineNum=8", "chs=1", "pl=0"};
    // The backslash stays part of the value, which is then no number and reads as 0; the Language
    // line after it is still read on its own.
    QTest::newRow("own value ending in a backslash")
        << QByteArray("[Quorin_Config]\nLineNum=8\\\nLanguage=3\n") << QStringList{"LineNum=0", "chs=1", "pl=0"};
    QTest::newRow("own value with an open quote")
        << QByteArray("[Quorin_Config]\nLineNum=\"8\nLanguage=3\n") << QStringList{"LineNum=0", "chs=1", "pl=0"};
    // Quotes are dropped only when one pair encloses the whole value. 1"2" keeps its quotes, is no
    // number and reads as 0, so TestSensor stays unchecked.
    QTest::newRow("quotes around the value")
        << QByteArray("[Quorin_Config]\nLineNum=\"8\"\nLanguage='3'\nTestSensor=1\"2\"\n")
        << QStringList{"LineNum=8", "chs=1", "pl=0"};
    QTest::newRow("DOS end-of-file mark after the value")
        << QByteArray("[Quorin_Config]\nLineNum=8\x1a\n") << QStringList{"LineNum=8"};
    // %67 is "g" and %5F is "_": a reader that decodes escapes would find Language and
    // Quorin_Debug here, and one that takes the slash for a group would set LineNum to 9.
    QTest::newRow("names are literal: no escapes, no groups")
        << QByteArray("Quorin_Config/LineNum=9\n[Quorin_Config]\nLan%67uage=3\n[Quorin%5FDebug]\nAdjustDebug=1\n")
        << QStringList{};
    QTest::newRow("UTF-16LE with byte order mark")
        << utf16("[Quorin_Config]\r\nLineNum=9\r\n; \u6ce8\u91ca\r\nLanguage=3\r\n", QSysInfo::LittleEndian)
        << QStringList{"LineNum=9", "chs=1", "pl=0"};
    // LineNum must stay 5 and not become 9: a big-endian file leaves the editor at its defaults.
    QTest::newRow("UTF-16BE is not read")
        << utf16("[Quorin_Config]\nLineNum=9\n", QSysInfo::BigEndian)
        << QStringList{};
    // The comment's bytes are not valid UTF-8, those of the later key name are; neither may keep
    // the reader from LineNum. The hex escapes in the literal end where a space or "=" follows; a
    // digit or a letter from a to f there would be drawn into the escape.
    QTest::newRow("foreign bytes around the keys")
        << QByteArray("; \xd6\xd0\xce\xc4 GBK comment\r\n[PanelTool]\r\nPath=C:\\Tools\\Panel Tool\\\r\n"
                      "List=a,b;c \"q\"\r\n[Quorin_Config]\r\n\xe4\xb8\xad\xe6\x96\x87=1\r\nLineNum=7\r\n")
        << QStringList{"LineNum=7"};
}

void FileReadTest::readsFileIntoWidgets()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, changes);

    // The folder must be current before writeIni() runs, and the file must exist before the dialog
    // is built, since the state is compared right after construction. Declared first, dir is
    // destroyed last, so the old working directory returns after the dialog is gone.
    TempWorkDir dir;
    writeIni(file);
    AmendConfigFile dialog;
    // Whole maps are compared: a widget that the row does not list must hold its default, and a
    // misspelt name in changes adds an entry and fails the row.
    QCOMPARE(editorState(dialog), withChanges(defaultState(), changes));
}

void FileReadTest::missingFileShowsDefaults()
{
    TempWorkDir dir;
    AmendConfigFile dialog;
    QCOMPARE(editorState(dialog), defaultState());
    QVERIFY(!QFile::exists(dir.filePath()));  // reading creates nothing
}

// The reading rules taken from the tool's profile functions, against those
// functions themselves (on Windows, and under Wine).
void FileReadTest::linesReadAsTheProfileFunctionsReadThem_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("path");
    // The text expected for the path, before any conversion to a number; "<missing>" marks a key
    // that must not be found.
    QTest::addColumn<QString>("value");

    QTest::newRow("lone CR in a key's line") << QByteArray("[S]\nLineNum=8\rFoo=1\n") << "S/Foo" << "1";
    QTest::newRow("lone CR before a header") << QByteArray("[S]\nLanguage=3\r[P]\nx=1\n") << "P/x" << "1";
    // Same file as the row before, asked from the other side: x belongs to P, so S must not have
    // it.
    QTest::newRow("lone CR: header ends the section") << QByteArray("[S]\nLanguage=3\r[P]\nx=1\n") << "S/x" << "<missing>";
    QTest::newRow("CR line ends only") << QByteArray("[S]\rA=1\rB=2\r") << "S/B" << "2";
    QTest::newRow("backslash at a line's end") << QByteArray("[S]\nLogDir=D:\\logs\\\nLineNum=8\n") << "S/LineNum" << "8";
    QTest::newRow("backslash kept in the value") << QByteArray("[S]\nLogDir=D:\\logs\\\nLineNum=8\n") << "S/LogDir" << "D:\\logs\\";
    QTest::newRow("open quote") << QByteArray("[S]\nTitle=\"unclosed\nLineNum=8\n") << "S/LineNum" << "8";
    QTest::newRow("open quote kept in the value") << QByteArray("[S]\nTitle=\"unclosed\nLineNum=8\n") << "S/Title" << "\"unclosed";
    // Blanks inside the quotes are part of the value, unlike the bare blanks around a value, which
    // are dropped.
    QTest::newRow("double quotes dropped") << QByteArray("[S]\nA=\" 8 \"\n") << "S/A" << " 8 ";
    QTest::newRow("single quotes dropped") << QByteArray("[S]\nA='8'\n") << "S/A" << "8";
    QTest::newRow("quotes not around all of it") << QByteArray("[S]\nA=8\"9\"\n") << "S/A" << "8\"9\"";
    QTest::newRow("DOS end-of-file mark") << QByteArray("[S]\nA=1\x1a\n") << "S/A" << "1";
    QTest::newRow("blanks around names and value") << QByteArray("[ S\t]\n  A  =\t1  \n") << "S/A" << "1";
    // %41 is "A", so only a reader that decodes escapes would find section "SA".
    QTest::newRow("percent in a section name is literal") << QByteArray("[S%41]\nA=1\n") << "SA/A" << "<missing>";
    QTest::newRow("UTF-16LE") << utf16("[S]\r\nA=\u767d\r\n", QSysInfo::LittleEndian) << "S/A" << QString(QChar(0x767d));
#ifdef Q_OS_WIN
    // Present on Windows only, where the system function, which ignores case in section and key
    // names, is checked too.
    QTest::newRow("names without regard to case") << QByteArray("[s]\nlinenum=3\n") << "S/LineNum" << "3";
#endif
}

void FileReadTest::linesReadAsTheProfileFunctionsReadThem()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, path);
    QFETCH(QString, value);

    TempWorkDir dir;
    writeIni(file);
    // A null string counts as not found and becomes the marker that profileString() gives, so one
    // expected column serves both readers. An empty value is not null and stays empty.
    const QString read = ProfileText::load(QStringLiteral("Quorin.ini")).value(path);
    QCOMPARE(read.isNull() ? QStringLiteral("<missing>") : read, value);
#ifdef Q_OS_WIN
    // Tests the table itself: a row that departs from the system's reading fails even when
    // ProfileText agrees with it.
    QCOMPARE(profileString(QStringLiteral("Quorin.ini"), path), value);
#endif
}

// Supplies main() with the application object that must exist before a test builds a widget.
QTEST_MAIN(FileReadTest)
#include "tst_fileread.moc"
