// The static Qt has no plugin folder: the platform integration and the native style are
// linked in and registered here.
#include <QtPlugin>

Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
Q_IMPORT_PLUGIN(QWindowsVistaStylePlugin)
