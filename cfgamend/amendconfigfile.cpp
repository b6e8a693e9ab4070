#include "amendconfigfile.h"

#include "settingsfile.h"
#include "ui_amendconfigfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegExp>
#include <QRegExpValidator>

#include <array>

namespace {

// The four soft-key edges in file order, each with its fields in key order;
// the widget suffixes do not follow the section order.
struct Edge {
    const char *section;
    QLineEdit *fields[4];
};

const char *const edgeKeys[4] = {"GroupCnt", "Group1_Num", "Group2_Num", "Group3_Num"};

std::array<Edge, 4> edgeSections(const Ui::AmendConfigFile &ui)
{
    return {{
        {"Top_Key", {ui.GroupCnt_3, ui.Group1_Num_3, ui.Group2_Num_3, ui.Group3_Num_3}},
        {"Left_Key", {ui.GroupCnt, ui.Group1_Num, ui.Group2_Num, ui.Group3_Num}},
        {"Bottom_Key", {ui.GroupCnt_2, ui.Group1_Num_2, ui.Group2_Num_2, ui.Group3_Num_2}},
        {"Right_Key", {ui.GroupCnt_4, ui.Group1_Num_4, ui.Group2_Num_4, ui.Group3_Num_4}},
    }};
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
    ui->LineNum->setValidator(digits);
    ui->GroupCnt->setValidator(digits);
    ui->GroupCnt_2->setValidator(digits);
    ui->GroupCnt_3->setValidator(digits);
    ui->GroupCnt_4->setValidator(digits);
    ui->Group1_Num->setValidator(digits);
    ui->Group1_Num_2->setValidator(digits);
    ui->Group1_Num_3->setValidator(digits);
    ui->Group1_Num_4->setValidator(digits);
    ui->Group2_Num->setValidator(digits);
    ui->Group2_Num_2->setValidator(digits);
    ui->Group2_Num_3->setValidator(digits);
    ui->Group2_Num_4->setValidator(digits);
    ui->Group3_Num->setValidator(digits);
    ui->Group3_Num_2->setValidator(digits);
    ui->Group3_Num_3->setValidator(digits);
    ui->Group3_Num_4->setValidator(digits);

    loadConfigFile();
}

AmendConfigFile::~AmendConfigFile() = default;

void AmendConfigFile::loadConfigFile()
{
    // The same line model that OK writes through, so what is shown is what
    // the tool reads and what OK rewrites.
    const ProfileText file = ProfileText::load(QString::fromLatin1(kSettingsFileName));

    switch (file.intValue(QStringLiteral("Quorin_Config/ChooseToolEnable"), 1)) {
    case 0: ui->tool_0->setChecked(true); break;
    case 2: ui->tool_2->setChecked(true); break;
    case 3: ui->tool_3->setChecked(true); break;
    case 4: ui->tool_4->setChecked(true); break;
    case 5: ui->tool_5->setChecked(true); break;
    default: ui->tool_1->setChecked(true); break;
    }
    switch (file.intValue(QStringLiteral("Quorin_Config/SubVersion"), 0)) {
    case 1: ui->touch1->setChecked(true); break;
    case 3: ui->touch3->setChecked(true); break;
    case 5: ui->touch5->setChecked(true); break;
    case 8: ui->touch8->setChecked(true); break;
    default: ui->touchNo->setChecked(true); break;
    }
    switch (file.intValue(QStringLiteral("Quorin_Config/Language"), 1)) {
    case 1: ui->pl->setChecked(true); break;
    case 2: ui->ru->setChecked(true); break;
    case 3: ui->chs->setChecked(true); break;
    case 4: ui->cht->setChecked(true); break;
    default: ui->en->setChecked(true); break;
    }
    ui->Compress->setChecked(file.intValue(QStringLiteral("Quorin_Config/Compress_en"), 1) != 0);
    ui->PreviewOnly->setChecked(file.intValue(QStringLiteral("Quorin_Config/PreviewOnly_en"), 1) != 0);
    ui->TestSensor->setChecked(file.intValue(QStringLiteral("Quorin_Config/TestSensor"), 0) != 0);
    ui->LineNum->setText(QString::number(file.intValue(QStringLiteral("Quorin_Config/LineNum"), 5)));

    ui->GetImageData->setChecked(file.intValue(QStringLiteral("Quorin_Debug/GetImageData"), 0) != 0);
    ui->CountStartColumn->setChecked(file.intValue(QStringLiteral("Quorin_Debug/CountStartColumn"), 0) != 0);
    ui->AdjustDebug->setChecked(file.intValue(QStringLiteral("Quorin_Debug/AdjustDebug"), 0) != 0);
    if (file.intValue(QStringLiteral("Quorin_Debug/WriteDeviceInfo"), 0) != 0) {
        ui->WriteDeviceInfo->setChecked(true);
        ui->AmendDeviceInfo->setEnabled(true);
        ui->IsReProduction->setEnabled(true);
    } else {
        ui->WriteDeviceInfo->setChecked(false);
    }
    ui->AmendDeviceInfo->setChecked(file.intValue(QStringLiteral("Quorin_Debug/AmendDeviceInfo"), 0) != 0);
    ui->IsReProduction->setChecked(file.intValue(QStringLiteral("Quorin_Debug/IsReProduction"), 0) != 0);
    ui->WriteConfigInfo->setChecked(file.intValue(QStringLiteral("Quorin_Debug/WriteConfigInfo"), 0) != 0);

    if (file.intValue(QStringLiteral("Shortcut_keys/Shortcuts_en"), 0) != 0) {
        ui->Open->setChecked(true);
        ui->Top_Key->setEnabled(true);
        ui->Left_Key->setEnabled(true);
        ui->Bottom_Key->setEnabled(true);
        ui->Right_Key->setEnabled(true);
    } else {
        ui->Open->setChecked(false);
    }

    const std::array<Edge, 4> edges = edgeSections(*ui);
    for (const Edge &edge : edges) {
        for (int i = 0; i < 4; ++i)
            edge.fields[i]->setText(QString::number(
                file.intValue(QLatin1String(edge.section) + QLatin1Char('/') + QLatin1String(edgeKeys[i]), 0)));
    }
}

void AmendConfigFile::on_CloseBut_clicked()
{
    close();
}

void AmendConfigFile::on_OkBut_clicked()
{
    ProfileUpdate file(QString::fromLatin1(kSettingsFileName));

    int tool = 1;
    if (ui->tool_0->isChecked()) tool = 0;
    else if (ui->tool_2->isChecked()) tool = 2;
    else if (ui->tool_3->isChecked()) tool = 3;
    else if (ui->tool_4->isChecked()) tool = 4;
    else if (ui->tool_5->isChecked()) tool = 5;
    file.setValue(QStringLiteral("Quorin_Config/ChooseToolEnable"), tool);

    int touch = 0;
    if (ui->touch1->isChecked()) touch = 1;
    else if (ui->touch3->isChecked()) touch = 3;
    else if (ui->touch5->isChecked()) touch = 5;
    else if (ui->touch8->isChecked()) touch = 8;
    file.setValue(QStringLiteral("Quorin_Config/SubVersion"), touch);

    int language = 0;
    if (ui->pl->isChecked()) language = 1;
    else if (ui->ru->isChecked()) language = 2;
    else if (ui->chs->isChecked()) language = 3;
    else if (ui->cht->isChecked()) language = 4;
    file.setValue(QStringLiteral("Quorin_Config/Language"), language);

    file.setValue(QStringLiteral("Quorin_Config/Compress_en"), ui->Compress->isChecked() ? 1 : 0);
    file.setValue(QStringLiteral("Quorin_Config/PreviewOnly_en"), ui->PreviewOnly->isChecked() ? 1 : 0);
    file.setValue(QStringLiteral("Quorin_Config/TestSensor"), ui->TestSensor->isChecked() ? 1 : 0);
    file.setValue(QStringLiteral("Quorin_Config/LineNum"), textToInt(ui->LineNum->text()));
    file.setValue(QStringLiteral("Quorin_Debug/GetImageData"), ui->GetImageData->isChecked() ? 1 : 0);
    file.setValue(QStringLiteral("Quorin_Debug/CountStartColumn"), ui->CountStartColumn->isChecked() ? 1 : 0);
    file.setValue(QStringLiteral("Quorin_Debug/AdjustDebug"), ui->AdjustDebug->isChecked() ? 1 : 0);
    file.setValue(QStringLiteral("Quorin_Debug/WriteDeviceInfo"), ui->WriteDeviceInfo->isChecked() ? 1 : 0);
    file.setValue(QStringLiteral("Quorin_Debug/AmendDeviceInfo"), ui->AmendDeviceInfo->isChecked() ? 1 : 0);
    file.setValue(QStringLiteral("Quorin_Debug/IsReProduction"), ui->IsReProduction->isChecked() ? 1 : 0);
    file.setValue(QStringLiteral("Quorin_Debug/WriteConfigInfo"), ui->WriteConfigInfo->isChecked() ? 1 : 0);
    file.setValue(QStringLiteral("Shortcut_keys/Shortcuts_en"), ui->Open->isChecked() ? 1 : 0);

    const std::array<Edge, 4> edges = edgeSections(*ui);
    for (const Edge &edge : edges)
        for (int i = 0; i < 4; ++i)
            file.setValue(QLatin1String(edge.section) + QLatin1Char('/') + QLatin1String(edgeKeys[i]),
                          textToInt(edge.fields[i]->text()));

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
