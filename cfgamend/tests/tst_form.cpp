// The widget tree, its texts and initial states, the number validator, the
// slots and the enable rules.
#include "editorfixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QTranslator>

namespace {

// Checks the AmendConfigFile dialog against a table that gives the name, class, parent, geometry,
// text and initial state of every widget. The table drives the tests of structure, creation order,
// translation and resizing, while a second list names the line edits for the validator and typing
// tests. The remaining tests look at the window itself, the declared slots, and the two check
// boxes that enable other widgets. Each test builds its own dialog inside a temporary work
// directory made just before it, so no test sees widget state left by another.
struct Row {
    const char *name;
    const char *kind;
    const char *parent;
    // Relative to the parent widget, as QWidget::geometry() reports it: tool_0 at (20, 20) in a
    // box at (20, 10) sits at (40, 30) in the dialog.
    QRect geometry;
    const char *text;  // UTF-8; nullptr for an empty field
    // The widget's own flag, not the effective state. The labels and fields in Left_Key are true
    // although isEnabled() gives false for them at first, because only their box was disabled.
    bool enabled;
};

// In creation order.
const Row kTree[] = {
    {"ChooseToolEnable", "QGroupBox", "AmendConfigFile", {20, 10, 531, 81}, "选择工具", true},
    {"tool_0", "QRadioButton", "ChooseToolEnable", {20, 20, 89, 16}, "用户工具", true},
    {"tool_1", "QRadioButton", "ChooseToolEnable", {110, 20, 89, 16}, "量产工具", true},
    {"tool_2", "QRadioButton", "ChooseToolEnable", {200, 20, 89, 16}, "调试工具", true},
    {"tool_3", "QRadioButton", "ChooseToolEnable", {290, 20, 89, 16}, "终端用户工具", true},
    {"tool_4", "QRadioButton", "ChooseToolEnable", {400, 20, 111, 16}, "测试Flash工具", true},
    {"tool_5", "QRadioButton", "ChooseToolEnable", {20, 50, 111, 16}, "更新固件工具", true},
    {"AdjustScreen", "QGroupBox", "AmendConfigFile", {20, 180, 531, 191}, "调平", true},
    {"common", "QGroupBox", "AdjustScreen", {10, 20, 361, 101}, "共同部分", true},
    {"PreviewOnly", "QCheckBox", "common", {20, 30, 81, 16}, "只预览模式", true},
    {"WriteConfigInfo", "QCheckBox", "common", {20, 60, 81, 16}, "写配置信息", true},
    {"groupBox", "QGroupBox", "common", {110, 10, 241, 81}, "设备信息", true},
    {"WriteDeviceInfo", "QCheckBox", "groupBox", {30, 20, 141, 16}, "打开写设备信息功能", true},
    {"IsReProduction", "QCheckBox", "groupBox", {160, 50, 81, 16}, "重新生产", false},
    {"AmendDeviceInfo", "QCheckBox", "groupBox", {30, 50, 101, 16}, "可修改设备信息", false},
    {"R582_N", "QGroupBox", "AdjustScreen", {10, 130, 361, 51}, "R582-N", true},
    {"Compress", "QCheckBox", "R582_N", {20, 20, 81, 16}, "压缩图像", true},
    {"TestSensor", "QCheckBox", "R582_N", {140, 20, 121, 16}, "调平前检查Sensor", true},
    {"R582_8", "QGroupBox", "AdjustScreen", {380, 20, 141, 161}, "R582-8", true},
    {"AdjustDebug", "QCheckBox", "R582_8", {20, 30, 101, 16}, "打开调试功能", true},
    {"label_17", "QLabel", "R582_8", {20, 70, 81, 16}, "图像显示行数：", true},
    {"LineNum", "QLineEdit", "R582_8", {20, 110, 91, 31}, nullptr, true},
    {"label_18", "QLabel", "R582_8", {20, 90, 54, 12}, "（5～11）", true},
    {"ChooseLanguage", "QGroupBox", "AmendConfigFile", {20, 110, 531, 51}, "选择语言", true},
    {"en", "QRadioButton", "ChooseLanguage", {20, 20, 89, 16}, "英文", true},
    {"pl", "QRadioButton", "ChooseLanguage", {110, 20, 89, 16}, "波兰语", true},
    {"ru", "QRadioButton", "ChooseLanguage", {200, 20, 89, 16}, "俄语", true},
    {"chs", "QRadioButton", "ChooseLanguage", {290, 20, 89, 16}, "简体中文", true},
    {"cht", "QRadioButton", "ChooseLanguage", {400, 20, 111, 16}, "繁体中文", true},
    {"Calibration", "QGroupBox", "AmendConfigFile", {20, 390, 531, 51}, "标定", true},
    {"GetImageData", "QCheckBox", "Calibration", {20, 20, 241, 16}, "打开每标定完一个点就获取一帧图像信息", true},
    {"CountStartColumn", "QCheckBox", "Calibration", {280, 20, 111, 16}, "计算起始列", true},
    {"KeyCalibration", "QGroupBox", "AmendConfigFile", {570, 180, 531, 261}, "快捷键标定", true},
    {"Open", "QCheckBox", "KeyCalibration", {20, 20, 241, 16}, "打开快捷键标定功能", true},
    {"Left_Key", "QGroupBox", "KeyCalibration", {10, 50, 121, 181}, "左", false},
    {"label", "QLabel", "Left_Key", {10, 30, 54, 12}, "组数：", true},
    {"GroupCnt", "QLineEdit", "Left_Key", {60, 20, 51, 31}, nullptr, true},
    {"Group1_Num", "QLineEdit", "Left_Key", {60, 60, 51, 31}, nullptr, true},
    {"label_2", "QLabel", "Left_Key", {10, 70, 54, 12}, "1组个数：", true},
    {"Group2_Num", "QLineEdit", "Left_Key", {60, 100, 51, 31}, nullptr, true},
    {"label_3", "QLabel", "Left_Key", {10, 110, 54, 12}, "2组个数：", true},
    {"Group3_Num", "QLineEdit", "Left_Key", {60, 140, 51, 31}, nullptr, true},
    {"label_4", "QLabel", "Left_Key", {10, 150, 54, 12}, "3组个数：", true},
    {"Right_Key", "QGroupBox", "KeyCalibration", {140, 50, 121, 181}, "右", false},
    {"label_5", "QLabel", "Right_Key", {10, 30, 54, 12}, "组数：", true},
    {"GroupCnt_4", "QLineEdit", "Right_Key", {60, 20, 51, 31}, nullptr, true},
    {"Group1_Num_4", "QLineEdit", "Right_Key", {60, 60, 51, 31}, nullptr, true},
    {"label_6", "QLabel", "Right_Key", {10, 70, 54, 12}, "1组个数：", true},
    {"Group2_Num_4", "QLineEdit", "Right_Key", {60, 100, 51, 31}, nullptr, true},
    {"label_7", "QLabel", "Right_Key", {10, 110, 54, 12}, "2组个数：", true},
    {"Group3_Num_4", "QLineEdit", "Right_Key", {60, 140, 51, 31}, nullptr, true},
    {"label_8", "QLabel", "Right_Key", {10, 150, 54, 12}, "3组个数：", true},
    {"Top_Key", "QGroupBox", "KeyCalibration", {270, 50, 121, 181}, "上", false},
    {"label_9", "QLabel", "Top_Key", {10, 30, 54, 12}, "组数：", true},
    {"GroupCnt_3", "QLineEdit", "Top_Key", {60, 20, 51, 31}, nullptr, true},
    {"Group1_Num_3", "QLineEdit", "Top_Key", {60, 60, 51, 31}, nullptr, true},
    {"label_10", "QLabel", "Top_Key", {10, 70, 54, 12}, "1组个数：", true},
    {"Group2_Num_3", "QLineEdit", "Top_Key", {60, 100, 51, 31}, nullptr, true},
    {"label_11", "QLabel", "Top_Key", {10, 110, 54, 12}, "2组个数：", true},
    {"Group3_Num_3", "QLineEdit", "Top_Key", {60, 140, 51, 31}, nullptr, true},
    {"label_12", "QLabel", "Top_Key", {10, 150, 54, 12}, "3组个数：", true},
    {"Bottom_Key", "QGroupBox", "KeyCalibration", {400, 50, 121, 181}, "下", false},
    {"label_13", "QLabel", "Bottom_Key", {10, 30, 54, 12}, "组数：", true},
    {"GroupCnt_2", "QLineEdit", "Bottom_Key", {60, 20, 51, 31}, nullptr, true},
    {"Group1_Num_2", "QLineEdit", "Bottom_Key", {60, 60, 51, 31}, nullptr, true},
    {"label_14", "QLabel", "Bottom_Key", {10, 70, 54, 12}, "1组个数：", true},
    {"Group2_Num_2", "QLineEdit", "Bottom_Key", {60, 100, 51, 31}, nullptr, true},
    {"label_15", "QLabel", "Bottom_Key", {10, 110, 54, 12}, "2组个数：", true},
    {"Group3_Num_2", "QLineEdit", "Bottom_Key", {60, 140, 51, 31}, nullptr, true},
    {"label_16", "QLabel", "Bottom_Key", {10, 150, 54, 12}, "3组个数：", true},
    {"OkBut", "QPushButton", "AmendConfigFile", {410, 470, 91, 23}, "确定", true},
    {"CloseBut", "QPushButton", "AmendConfigFile", {630, 470, 91, 23}, "取消", true},
    {"ChooseLanguage_2", "QGroupBox", "AmendConfigFile", {570, 110, 531, 51}, "触摸屏选择", true},
    {"touch1", "QRadioButton", "ChooseLanguage_2", {20, 20, 89, 16}, "-1", true},
    {"touch3", "QRadioButton", "ChooseLanguage_2", {110, 20, 89, 16}, "-3", true},
    {"touch5", "QRadioButton", "ChooseLanguage_2", {200, 20, 89, 16}, "-5", true},
    {"touch8", "QRadioButton", "ChooseLanguage_2", {290, 20, 89, 16}, "-8", true},
    {"touchNo", "QRadioButton", "ChooseLanguage_2", {380, 20, 89, 16}, "无", true},
};

// The same 17 fields as the QLineEdit rows of kTree: LineNum and four for each of the four edges.
// The two lists are separate, so a line edit added to the table must be added here too, or the
// validator and typing tests pass it by.
const char *const kNumberFields[] = {
    "LineNum", "GroupCnt", "GroupCnt_2", "GroupCnt_3", "GroupCnt_4",
    "Group1_Num", "Group1_Num_2", "Group1_Num_3", "Group1_Num_4",
    "Group2_Num", "Group2_Num_2", "Group2_Num_3", "Group2_Num_4",
    "Group3_Num", "Group3_Num_2", "Group3_Num_3", "Group3_Num_4"};

// Reads the visible text through whichever base class offers it; check boxes, radio buttons and
// push buttons all go through QAbstractButton. A widget of another kind yields a marker, so it
// fails the comparison instead of passing as an empty text.
QString textOf(QWidget *w)
{
    if (auto *box = qobject_cast<QGroupBox *>(w))
        return box->title();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    return QStringLiteral("<no text>");
}

// Marks every text it is asked for, and records the contexts asked.
class MarkingTranslator : public QTranslator
{
public:
    // The base method is const, which is why the list of requests is mutable. Returning a non-null
    // string counts as a found translation, so every text that went through the translator carries
    // the "T:" prefix and one set directly does not.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        requests.append({QString::fromLatin1(context), QString::fromUtf8(sourceText)});
        return QStringLiteral("T:") + QString::fromUtf8(sourceText);
    }
    // The base class calls itself empty when no translation file has been loaded, and
    // installTranslator() returns false for an empty translator.
    bool isEmpty() const override { return false; }
    mutable QList<QPair<QString, QString>> requests;  // context, source text
};

} // namespace

// Qt Test runs the private slots as tests in declaration order. init() and cleanup() surround each
// one, and each data row of a data-driven one, while a slot ending in _data only supplies the
// rows.
class FormTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void window();
    void widgetTree_data();
    void widgetTree();
    void creationOrder();
    void textsGoThroughTranslation();
    void validatorIsSharedDigitsOnly();
    void numberFieldsTakeDigitsOnly_data();
    void numberFieldsTakeDigitsOnly();
    void slotsInOrder();
    void writeDeviceInfoGovernsItsBoxes();
    void openGovernsTheEdges();
    void resizingMovesNothing();

private:
    // Owned here, and set only between init() and cleanup().
    TempWorkDir *m_dir = nullptr;
};

void FormTest::init()
{
    m_dir = new TempWorkDir;  // no Quorin.ini: the dialog reads defaults
}

// Runs after a failed test as well. The dialogs are locals of the test functions, so they are
// destroyed before the directory goes.
void FormTest::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

void FormTest::window()
{
    AmendConfigFile dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("AmendConfigFile"));
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("修改ini文件工具"));
    QCOMPARE(dialog.size(), QSize(1123, 514));
    // Without a layout the children keep the fixed geometries of kTree; resizingMovesNothing()
    // relies on this.
    QVERIFY(!dialog.layout());
}

void FormTest::widgetTree_data()
{
    // The row carries an index into kTree, since Row itself is not a type that Qt's meta-type
    // system knows. The tag is the widget's name, so a failure names the widget.
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(sizeof kTree / sizeof kTree[0]); ++i)
        QTest::newRow(kTree[i].name) << i;
}

void FormTest::widgetTree()
{
    QFETCH(int, row);
    const Row &r = kTree[row];

    AmendConfigFile dialog;
    // The search covers all descendants, so the count proves the name unique in the whole dialog,
    // not just under its parent. It also guards first(), which must not be called on an empty
    // list; a failed QCOMPARE returns from the test.
    const QList<QWidget *> found = dialog.findChildren<QWidget *>(QLatin1String(r.name));
    QCOMPARE(found.size(), 1);
    QWidget *w = found.first();
    // Compares the exact class; qobject_cast would accept a subclass too.
    QCOMPARE(QLatin1String(w->metaObject()->className()), QLatin1String(r.kind));
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), QLatin1String(r.parent));
    QCOMPARE(w->geometry(), r.geometry);
    if (qobject_cast<QLineEdit *>(w)) {
        QVERIFY(!r.text);  // fields are filled by the reading, not the form
    } else {
        QCOMPARE(textOf(w), QString::fromUtf8(r.text));
    }
    // The state the widget was created in; its children follow it.
    QCOMPARE(!w->testAttribute(Qt::WA_ForceDisabled), r.enabled);
    // Auto-exclusive radio buttons with the same parent act as one group, so the tools, the
    // languages and the touch choices each keep a selection of their own.
    if (auto *radio = qobject_cast<QRadioButton *>(w))
        QVERIFY(radio->autoExclusive());
}

void FormTest::creationOrder()
{
    // Children lists keep creation order; focus follows it as no tab order
    // is set.
    AmendConfigFile dialog;
    // Groups the table by parent, keeping table order within each: ChooseLanguage gets en, pl, ru,
    // chs, cht.
    QMap<QString, QStringList> expected;
    for (const Row &r : kTree)
        expected[QLatin1String(r.parent)] << QLatin1String(r.name);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // findChild() searches descendants only, so the dialog has to be supplied directly.
        QWidget *parent = it.key() == QLatin1String("AmendConfigFile")
                              ? &dialog
                              : dialog.findChild<QWidget *>(it.key());
        QVERIFY(parent);
        QStringList actual;
        // The children also include objects that are not widgets, such as the validator, whose
        // parent is the dialog.
        for (QObject *child : parent->children())
            if (child->isWidgetType())
                actual << child->objectName();
        QCOMPARE(actual, it.value());
    }
    // The lists per parent can't show the order between widgets of different parents. The focus
    // chain can: it links all widgets of the window, labels and group boxes included, whether or
    // not they accept focus.
    QStringList focusOrder;
    QWidget *w = &dialog;
    // The chain is a ring that leads back to the dialog. The bound, well above the table's 78
    // rows, ends the loop if it does not.
    for (int i = 0; i < 200; ++i) {
        w = w->nextInFocusChain();
        if (w == &dialog)
            break;
        focusOrder << w->objectName();
    }
    QStringList creation;
    for (const Row &r : kTree)
        creation << QLatin1String(r.name);
    QCOMPARE(focusOrder, creation);
}

void FormTest::textsGoThroughTranslation()
{
    // Installed before the dialog is built so that the constructor's lookups reach it, and removed
    // right after, so the recorded requests end with the construction.
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    AmendConfigFile dialog;
    QCoreApplication::removeTranslator(&translator);

    // One pass, title first, then the table's texts in its order.
    QStringList expected{QString::fromUtf8("修改ini文件工具")};
    for (const Row &r : kTree)
        if (r.text)
            expected << QString::fromUtf8(r.text);
    // Other contexts may ask for texts of their own, but not for one of the form's, which would
    // mean that it is looked up under the wrong context.
    QStringList asked;
    for (const auto &request : translator.requests) {
        if (request.first == QLatin1String("AmendConfigFile"))
            asked << request.second;
        else
            QVERIFY2(!expected.contains(request.second), qPrintable(request.second));
    }
    // Repeats count: "组数：" stands in each of the four edge boxes and must be asked for four times.
    // A second pass over the texts would make the list too long.
    QCOMPARE(asked, expected);
    QCOMPARE(dialog.windowTitle(), QString::fromUtf8("T:修改ini文件工具"));
    for (const Row &r : kTree) {
        if (!r.text)
            continue;
        QWidget *w = dialog.findChild<QWidget *>(QLatin1String(r.name));
        QCOMPARE(textOf(w), QStringLiteral("T:") + QString::fromUtf8(r.text));
    }
}

void FormTest::validatorIsSharedDigitsOnly()
{
    AmendConfigFile dialog;
    // The checks below compare pointers, so every field must hold this very object; an equal
    // validator of its own would fail.
    const QValidator *shared = widget<QLineEdit>(dialog, "LineNum")->validator();
    auto *regExp = qobject_cast<const QRegExpValidator *>(shared);
    QVERIFY(regExp);
    // As a child of the dialog, the validator is deleted with it and outlives none of the fields
    // that use it.
    QCOMPARE(regExp->parent(), &dialog);
    // QRegExp equality covers the pattern, the case sensitivity and the syntax, so an equivalent
    // pattern written differently fails.
    QCOMPARE(regExp->regExp(), QRegExp(QStringLiteral("[0-9]+"), Qt::CaseSensitive, QRegExp::RegExp));
    for (const char *name : kNumberFields)
        QCOMPARE(widget<QLineEdit>(dialog, name)->validator(), shared);
    QCOMPARE(dialog.findChildren<QValidator *>().size(), 1);
}

// The characters are typed one at a time and a refused one is simply dropped. For "+1.5" the plus
// is refused, 1 gives "1", the dot is refused and 5 gives "15".
void FormTest::numberFieldsTakeDigitsOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits") << "0123456789" << "0123456789";
    QTest::newRow("letter") << "a" << "";
    QTest::newRow("minus") << "-5" << "5";
    QTest::newRow("space") << "1 2" << "12";
    QTest::newRow("plus and dot") << "+1.5" << "15";
    // This digit is outside [0-9], though \d would match it, as that covers Unicode digits.
    QTest::newRow("full-width digit") << QString::fromUtf8("１") << "";
}

void FormTest::numberFieldsTakeDigitsOnly()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    AmendConfigFile dialog;
    widget<QAbstractButton>(dialog, "Open")->click();  // edge fields take input only when enabled
    dialog.show();
    for (const char *name : kNumberFields) {
        QLineEdit *edit = widget<QLineEdit>(dialog, name);
        // The fields already hold what the dialog read, which would otherwise stand in front of
        // the typed text.
        edit->clear();
        // Key events carrying the characters, as an input method delivers
        // them (keyClicks handles ASCII only).
        for (const QChar c : typed) {
            // The key code is 0 because the line edit inserts the event's text. sendEvent()
            // delivers straight to the field, so it needs no focus.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
        }
        QCOMPARE(edit->text(), shown);
    }
    // Deleting every digit is allowed.
    QLineEdit *lineNum = widget<QLineEdit>(dialog, "LineNum");
    // An empty text does not match [0-9]+, but the validator rates it as intermediate, not
    // invalid, so the second Backspace is accepted.
    lineNum->setText(QStringLiteral("12"));
    lineNum->end(false);
    QTest::keyClick(lineNum, Qt::Key_Backspace);
    QTest::keyClick(lineNum, Qt::Key_Backspace);
    QCOMPARE(lineNum->text(), QString());
}

void FormTest::slotsInOrder()
{
    const QMetaObject *mo = &AmendConfigFile::staticMetaObject;
    QCOMPARE(QLatin1String(mo->superClass()->className()), QLatin1String("QDialog"));
    QStringList declared;
    // Starting at methodOffset() leaves out what QDialog and its bases declare. A signal or an
    // invokable method added to the dialog fails the type check, and a new slot fails the list
    // below.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        QCOMPARE(m.methodType(), QMetaMethod::Slot);
        QCOMPARE(m.access(), QMetaMethod::Private);
        declared << QString::fromLatin1(m.methodSignature());
    }
    QCOMPARE(declared, (QStringList{"on_CloseBut_clicked()", "on_OkBut_clicked()",
                                    "on_WriteDeviceInfo_clicked()", "on_Open_clicked()"}));
    // Equal numbers mean that the class declares no properties of its own.
    QCOMPARE(mo->propertyCount(), mo->propertyOffset());
}

void FormTest::writeDeviceInfoGovernsItsBoxes()
{
    AmendConfigFile dialog;
    dialog.show();
    auto *writeInfo = widget<QCheckBox>(dialog, "WriteDeviceInfo");
    auto *amend = widget<QCheckBox>(dialog, "AmendDeviceInfo");
    auto *reProduction = widget<QCheckBox>(dialog, "IsReProduction");

    QTest::mouseClick(writeInfo, Qt::LeftButton);
    QVERIFY(writeInfo->isChecked());
    // Both boxes start disabled in kTree, so being enabled here is the click's doing.
    QVERIFY(amend->isEnabled());
    QVERIFY(reProduction->isEnabled());
    // Gives one of the two boxes a mark, to see that disabling neither clears it nor sets the
    // other's.
    QTest::mouseClick(amend, Qt::LeftButton);
    QVERIFY(amend->isChecked());

    // Disabling keeps the check marks.
    QTest::mouseClick(writeInfo, Qt::LeftButton);
    QVERIFY(!writeInfo->isChecked());
    QVERIFY(!amend->isEnabled());
    QVERIFY(!reProduction->isEnabled());
    QVERIFY(amend->isChecked());
    QVERIFY(!reProduction->isChecked());

    // A change of state without a click does not run the rule.
    writeInfo->setChecked(true);
    // setChecked() emits toggled() but not clicked(), so the box is now checked while those it
    // governs stay disabled.
    QVERIFY(!amend->isEnabled());
}

void FormTest::openGovernsTheEdges()
{
    AmendConfigFile dialog;
    dialog.show();
    auto *open = widget<QCheckBox>(dialog, "Open");
    const char *const edges[] = {"Top_Key", "Left_Key", "Bottom_Key", "Right_Key"};
    // Reads the four boxes afresh at each call, in the order of edges, so one comparison shows
    // which edge is wrong.
    auto enabledStates = [&]() {
        QList<bool> states;
        for (const char *e : edges)
            states << widget<QGroupBox>(dialog, e)->isEnabled();
        return states;
    };
    QCOMPARE(enabledStates(), (QList<bool>{false, false, false, false}));

    // On the box's mark: the wide box's middle lies beyond its text, where the native style
    // takes no click.
    QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(8, open->height() / 2));
    QCOMPARE(enabledStates(), (QList<bool>{true, true, true, true}));
    // A field in Right_Key that was never disabled itself, so its state changes only through its
    // box.
    QLineEdit *field = widget<QLineEdit>(dialog, "Group2_Num_4");
    QVERIFY(field->isEnabled());  // follows its box
    field->clear();
    QTest::keyClicks(field, QStringLiteral("42"));

    QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(8, open->height() / 2));
    QCOMPARE(enabledStates(), (QList<bool>{false, false, false, false}));
    QVERIFY(!field->isEnabled());
    // Disabling the box keeps what was typed, as it keeps the check marks in the device box.
    QCOMPARE(field->text(), QStringLiteral("42"));
}

void FormTest::resizingMovesNothing()
{
    AmendConfigFile dialog;
    dialog.show();
    // First smaller than the initial 1123 by 514, cutting off KeyCalibration, which reaches x =
    // 1101, then larger. The events are processed after each step so that any reaction to either
    // size has happened before the geometries are compared.
    dialog.resize(600, 300);
    QCoreApplication::processEvents();
    dialog.resize(1600, 900);
    QCoreApplication::processEvents();
    for (const Row &r : kTree)
        QCOMPARE(dialog.findChild<QWidget *>(QLatin1String(r.name))->geometry(), r.geometry);
}

// Creates the QApplication that widgets need, then runs the tests. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(FormTest)
#include "tst_form.moc"
