/*
 * Shows the settings dialog and runs the event loop until it closes.
 */
#include "amendconfigfile.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AmendConfigFile dialog;
    dialog.show();
    return app.exec();
}
