// The editor's main with the first-paint probe added, for the benchmark.
#include "firstexpose.h"
#include "amendconfigfile.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AmendConfigFile dialog;
    FirstPaintProbe probe;
    dialog.installEventFilter(&probe);
    dialog.show();
    return app.exec();
}
