// Reference for the start-up benchmark: an empty QDialog of the same size.
#include "firstexpose.h"

#include <QApplication>
#include <QDialog>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.resize(1123, 514);
    FirstPaintProbe probe;
    dialog.installEventFilter(&probe);
    dialog.show();
    return app.exec();
}
