// What a user sees of the form, in the style and fonts the program gets on its platform (no
// style or font is set here): every group box's title stands clear of the box's controls, and
// every radio button's and check box's text fits its button at the form's fixed geometry.
#include "editorfixture.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace {

// Buttons whose text may run past their edge, and why.
const char kLinuxFont[] = "the Linux desktop's font draws Chinese at 13 px; the form keeps the "
                          "fixed widths of the Windows tool, made for Tahoma 8 pt (11 px)";
const QHash<QString, const char *> &allowedOverflows()
{
    static const QHash<QString, const char *> table = {
#ifndef Q_OS_WIN
        {"tool_3", kLinuxFont}, {"PreviewOnly", kLinuxFont}, {"WriteConfigInfo", kLinuxFont},
        {"AmendDeviceInfo", kLinuxFont}, {"TestSensor", kLinuxFont}, {"GetImageData", kLinuxFont},
#endif
    };
    return table;
}

// QGroupBox::initStyleOption is protected: reached through a member pointer of a subclass.
struct GroupBoxOption : QGroupBox
{
    static QStyleOptionGroupBox of(const QGroupBox *box)
    {
        QStyleOptionGroupBox opt;
        (box->*&GroupBoxOption::initStyleOption)(&opt);
        return opt;
    }
};

// The bounds of what a widget's own painting draws in its text colour: the widget alone
// (without its children) rendered once with black and once with white text; where the two
// pictures differ is text.
QRect textInk(QWidget *w)
{
    QImage shots[2];
    const QColor inks[2] = {Qt::black, Qt::white};
    for (int i = 0; i < 2; ++i) {
        QPalette palette = w->palette();
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, inks[i]);
        w->setPalette(palette);
        shots[i] = QImage(w->size(), QImage::Format_RGB32);
        shots[i].fill(Qt::gray);
        w->render(&shots[i], QPoint(), QRegion(), QWidget::RenderFlags());
    }
    w->setPalette(QPalette());
    QRect ink;
    for (int y = 0; y < shots[0].height(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(shots[0].constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(shots[1].constScanLine(y));
        for (int x = 0; x < shots[0].width(); ++x)
            if (a[x] != b[x])
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

QString describe(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The font a widget's text is drawn in, for the failure messages.
QString fontOf(const QWidget *w)
{
    const QFontInfo info(w->font());
    const QFontMetrics fm(w->font());
    return QStringLiteral("%1 %2px (ascent %3, descent %4)")
        .arg(info.family()).arg(info.pixelSize()).arg(fm.ascent()).arg(fm.descent());
}

} // namespace

class AppearanceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void groupTitlesClearTheirControls_data();
    void groupTitlesClearTheirControls();
    void buttonTextsFit_data();
    void buttonTextsFit();

private:
    TempWorkDir *m_dir = nullptr;
    AmendConfigFile *m_dialog = nullptr;
};

// One shown form for every row: the rows only read it (each puts back what it changes).
void AppearanceTest::initTestCase()
{
    m_dir = new TempWorkDir;
    m_dialog = new AmendConfigFile;
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
}

void AppearanceTest::cleanupTestCase()
{
    delete m_dialog;
    m_dialog = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

void AppearanceTest::groupTitlesClearTheirControls_data()
{
    QTest::addColumn<QString>("box");
    AmendConfigFile dialog;
    for (const QGroupBox *box : dialog.findChildren<QGroupBox *>())
        QTest::newRow(qPrintable(box->objectName())) << box->objectName();
}

void AppearanceTest::groupTitlesClearTheirControls()
{
    QFETCH(QString, box);
    QGroupBox *groupBox = widget<QGroupBox>(*m_dialog, qPrintable(box));
    const QStyleOptionGroupBox opt = GroupBoxOption::of(groupBox);
    const QRect label = groupBox->style()->subControlRect(QStyle::CC_GroupBox, &opt,
                                                          QStyle::SC_GroupBoxLabel, groupBox);
    const QRect ink = textInk(groupBox);
    QVERIFY2(!ink.isEmpty(), "the title draws nothing in the text colour");
    for (const QWidget *child : groupBox->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        QVERIFY2(!label.intersects(child->geometry()) && !ink.intersects(child->geometry()),
                 qPrintable(QStringLiteral("the title (label rectangle %1, text %2) meets %3 %4; "
                                           "font %5, style %6")
                                .arg(describe(label), describe(ink), child->objectName(),
                                     describe(child->geometry()), fontOf(groupBox),
                                     groupBox->style()->objectName())));
    }
}

void AppearanceTest::buttonTextsFit_data()
{
    QTest::addColumn<QString>("button");
    AmendConfigFile dialog;
    for (const QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
        if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b))
            QTest::newRow(qPrintable(b->objectName())) << b->objectName();
}

void AppearanceTest::buttonTextsFit()
{
    QFETCH(QString, button);
    QAbstractButton *b = widget<QAbstractButton>(*m_dialog, qPrintable(button));
    b->clearFocus();  // its focus frame is drawn in the text colour too
    // The text is drawn from the left and centred in the button's height: in a wider button it
    // lies where it lies in this one, and what is past the edge can be seen.
    const QSize size = b->size();
    b->resize(size.width() + 400, size.height());
    const QRect ink = textInk(b);
    b->resize(size);
    QVERIFY2(!ink.isEmpty(), "the button draws no text");
    if (const char *reason = allowedOverflows().value(button))
        QEXPECT_FAIL("", reason, Abort);
    QVERIFY2(ink.right() < size.width() && ink.top() > 0 && ink.bottom() < size.height() - 1,
             qPrintable(QStringLiteral("the text %1 of %2 %3 reaches past it: %4; font %5")
                            .arg(b->text(), button, describe(QRect(QPoint(), size)), describe(ink),
                                 fontOf(b))));
}

QTEST_MAIN(AppearanceTest)
#include "tst_appearance.moc"
