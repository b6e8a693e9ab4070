// The header facts of a PE file, read from its bytes (no loader involved, so a
// 32-bit file can be inspected from a 64-bit test).
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

struct PeFacts {
    WORD machine = 0;
    WORD characteristics = 0;   // IMAGE_FILE_*
    WORD optionalMagic = 0;     // 0x10b PE32, 0x20b PE32+
    WORD subsystem = 0;
    WORD dllCharacteristics = 0;
    DWORD relocationSize = 0;   // size of the base-relocation directory
    bool hasExportDirectory = false;
    std::string exportName;
    DWORD exportFunctions = 0;
    DWORD exportNames = 0;
    std::vector<std::string> imports;  // DLL names as stored
    // Functions imported by name, as "DLL!Function" with the DLL name as stored.
    std::vector<std::string> importedFunctions;
};

// Reads and checks the headers of the file; nullopt when it is no PE image or a
// table points outside the file.
std::optional<PeFacts> ReadPeFacts(const std::wstring& path);
