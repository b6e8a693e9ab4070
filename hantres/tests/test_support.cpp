/*
 * Resolves both DLL paths through the test kit's folder helpers.
 */
#include "test_support.h"

std::wstring ShippedDllPath() { return orvextest::ShippedFile(L"HantRes.dll"); }

// The ".." stays in the returned path, unnormalised.
std::wstring TestBuildDllPath() { return orvextest::TestExeFolder() + L"\\..\\dist\\HantRes.dll"; }
