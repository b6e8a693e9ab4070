// Shared by the in-process window tests: the built driver's resources, and an application object
// that takes its resources from there.
#pragma once
#include <windows.h>

#include "app.h"
#include "protocol.h"
#include "testkit/process.h"

namespace windowtest {

// The program's resources, loaded as data; a test's application object takes them from here.
inline HMODULE DriverResources() {
    static HMODULE h = LoadLibraryExW((orvextest::DistFolder() + L"\\OrvexDriver.exe").c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    return h;
}

// An application object of the test's own with the program's resources. Made after the
// program's own object, it is the one AfxGetApp gives, and so the one resources come from.
struct AppWithResources : COrvexDriverApp {
    explicit AppWithResources(seams::IShutdownDialog& shutdownDialog = RealShutdownDialog())
        : COrvexDriverApp(RealProgramLauncher(), shutdownDialog) {
        m_hInstance = DriverResources();
    }
};

}  // namespace windowtest
