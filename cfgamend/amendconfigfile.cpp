#include "amendconfigfile.h"

#include "settingkeys.h"
#include "settingsfile.h"
#include "ui_amendconfigfile.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegExp>
#include <QRegExpValidator>


namespace {

template <typename T>
T *child(QWidget &dialog, const char *name)
{
    return dialog.findChild<T *>(QLatin1String(name));
}

} // namespace

AmendConfigFile::AmendConfigFile(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AmendConfigFile)
{
    ui->setupUi(this);

    // One validator, owned by the dialog, shared by every number field.
    QRegExpValidator *digits = new QRegExpValidator(
        QRegExp(QStringLiteral("[0-9]+"), Qt::CaseSensitive, QRegExp::RegExp), this);
    for (const SettingKey &key : settingKeys())
        if (key.kind == SettingKind::Number)
            child<QLineEdit>(*this, key.widget)->setValidator(digits);

    loadConfigFile();
}

AmendConfigFile::~AmendConfigFile() = default;

void AmendConfigFile::loadConfigFile()
{
    // The same line model that OK writes through, so what is shown is what
    // the tool reads and what OK rewrites.
    const ProfileText file = ProfileText::load(QString::fromLatin1(kSettingsFileName));

    for (const SettingKey &key : settingKeys()) {
        const int value = file.intValue(key.path(), key.defaultValue);
        switch (key.kind) {
        case SettingKind::Choice: {
            // A value without a button of its own shows as otherValue.
            const char *button = nullptr;
            for (const RadioChoice &choice : key.choices)
                if (choice.value == key.otherValue)
                    button = choice.button;
            for (const RadioChoice &choice : key.choices)
                if (choice.value == value)
                    button = choice.button;
            child<QRadioButton>(*this, button)->setChecked(true);
            break;
        }
        case SettingKind::Flag:
            child<QCheckBox>(*this, key.widget)->setChecked(value != 0);
            break;
        case SettingKind::Number:
            child<QLineEdit>(*this, key.widget)->setText(QString::number(value));
            break;
        }
    }
    // The switches open the widgets they govern (the form starts with them closed).
    if (ui->WriteDeviceInfo->isChecked())
        on_WriteDeviceInfo_clicked();
    if (ui->Open->isChecked())
        on_Open_clicked();
}

void AmendConfigFile::on_CloseBut_clicked()
{
    close();
}

void AmendConfigFile::on_OkBut_clicked()
{
    ProfileUpdate file(QString::fromLatin1(kSettingsFileName));
    for (const SettingKey &key : settingKeys()) {
        int value = 0;
        switch (key.kind) {
        case SettingKind::Choice:
            value = key.otherValue;
            for (const RadioChoice &choice : key.choices)
                if (child<QRadioButton>(*this, choice.button)->isChecked())
                    value = choice.value;
            break;
        case SettingKind::Flag:
            value = child<QCheckBox>(*this, key.widget)->isChecked() ? 1 : 0;
            break;
        case SettingKind::Number:
            value = textToInt(child<QLineEdit>(*this, key.widget)->text());
            break;
        }
        file.setValue(key.path(), value);
    }

    // The user is told why a save failed and whether the file is still as it was, and the
    // window stays open, so the values shown are not lost: fix the rights and press OK again,
    // or cancel.
    if (!file.save()) {
        const QString path = QDir::toNativeSeparators(
            QFileInfo(QString::fromLatin1(kSettingsFileName)).absoluteFilePath());
        const QString outcome = file.fileUnchanged()
            ? QCoreApplication::translate("AmendConfigFile", "文件未被修改。")
            : QCoreApplication::translate("AmendConfigFile",
                  "文件已被部分改写，原来的内容未能恢复。");
        QMessageBox::warning(this, windowTitle(),
            QCoreApplication::translate("AmendConfigFile", "无法保存配置文件 %1：\n%2\n\n%3")
                .arg(path, file.errorString(), outcome));
        return;
    }
    close();
}

void AmendConfigFile::on_WriteDeviceInfo_clicked()
{
    const bool on = ui->WriteDeviceInfo->isChecked();
    ui->AmendDeviceInfo->setEnabled(on);
    ui->IsReProduction->setEnabled(on);
}

void AmendConfigFile::on_Open_clicked()
{
    const bool on = ui->Open->isChecked();
    ui->Top_Key->setEnabled(on);
    ui->Left_Key->setEnabled(on);
    ui->Bottom_Key->setEnabled(on);
    ui->Right_Key->setEnabled(on);
}
