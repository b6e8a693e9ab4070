#ifndef CFGAMEND_AMENDCONFIGFILE_H
#define CFGAMEND_AMENDCONFIGFILE_H

#include <QDialog>

#include <memory>

namespace Ui {
class AmendConfigFile;
}

// The one window of CfgAmend: shows the keys of PanelTool's "Quorin.ini"
// and writes them back on OK.
class AmendConfigFile : public QDialog
{
    Q_OBJECT

public:
    explicit AmendConfigFile(QWidget *parent = nullptr);
    ~AmendConfigFile() override;

    void loadConfigFile();

private slots:
    void on_CloseBut_clicked();
    void on_OkBut_clicked();
    void on_WriteDeviceInfo_clicked();
    void on_Open_clicked();

private:
    std::unique_ptr<Ui::AmendConfigFile> ui;
};

#endif
