// Where the tests find the two builds of HantRes.dll. Folders, file checks and the owning
// module handle come from the test kit.
#pragma once
#include <windows.h>

#include <string>

#include "testkit/process.h"

using orvextest::FileExists;
using orvextest::LoadAsResourceFile;
using orvextest::UniqueModule;

// The shipped i686 file (the win32 build's installation folder); empty when this
// build was configured without one.
std::wstring ShippedDllPath();

// The x86_64 file of this build, which a test can load for real.
std::wstring TestBuildDllPath();
