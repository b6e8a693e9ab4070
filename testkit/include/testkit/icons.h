// Icon pictures as bytes: what Wine's shell32 sends the tray for an icon (mask bits, then
// colour bits), so that a test can tell which picture a program showed.
#pragma once
#include <windows.h>
#include <map>
#include <string>
#include <vector>

namespace orvextest {

// The bytes Wine's shell32 would send for this icon (see TrayCall::iconBits).
std::vector<BYTE> IconBitsOf(HICON hIcon);
// The same for icon resource id of a program file at the system's icon size (the driver's
// tray pictures, 149 and 155).
std::vector<BYTE> ProgramIconBits(const std::wstring& exe, UINT id);

// Icons of a program's resources, by number, rendered at a given size.
class IconCatalog {
public:
    bool Load(const std::wstring& exePath, UINT width, UINT height, const std::vector<int>& ids);
    // The resource number whose bits equal these, or 0.
    int Find(const std::vector<BYTE>& bits) const;

private:
    std::map<int, std::vector<BYTE>> m_bits;
};

}  // namespace orvextest
