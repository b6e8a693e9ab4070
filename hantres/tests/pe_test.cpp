// Header facts of the module file: a relocatable, NX-compatible GUI DLL whose
// export directory names it and lists nothing, importing system libraries only.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "hantres_file_test.h"
#include "testkit/pe_image.h"

namespace {

using HantResImage = HantResFileTest;

// Both architectures share these checks. Only the machine and the optional header magic depend on
// the build, and the magic is derived from the expected machine, so a header that mixes 32-bit and
// 64-bit values fails.
TEST_P(HantResImage, HeaderFacts) {
    auto pe = ReadPeFacts(path_);
    ASSERT_TRUE(pe.has_value()) << "not a readable PE image";
    EXPECT_EQ(pe->machine, GetParam().machine);
    EXPECT_EQ(pe->optionalMagic, GetParam().machine == IMAGE_FILE_MACHINE_I386 ? IMAGE_NT_OPTIONAL_HDR32_MAGIC
                                                                                : IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    EXPECT_TRUE(pe->characteristics & IMAGE_FILE_DLL);
    EXPECT_EQ(pe->subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_TRUE(pe->dllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
    EXPECT_TRUE(pe->dllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
    EXPECT_GT(pe->relocationSize, 0u) << "dynamic base without relocations cannot move";
}

TEST_P(HantResImage, ExportDirectoryNamesTheModuleAndListsNothing) {
    auto pe = ReadPeFacts(path_);
    ASSERT_TRUE(pe.has_value());
    ASSERT_TRUE(pe->hasExportDirectory);
    EXPECT_EQ(pe->exportName, "HantRes.dll");
    // Functions and names are counted separately because an export by ordinal alone adds a
    // function but no name.
    EXPECT_EQ(pe->exportFunctions, 0u);
    EXPECT_EQ(pe->exportNames, 0u);
}

TEST_P(HantResImage, ImportsOnlySystemLibraries) {
    auto pe = ReadPeFacts(path_);
    ASSERT_TRUE(pe.has_value());
    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "gdi32.dll", "winspool.drv", "advapi32.dll",
                                          "shlwapi.dll",  "oleaut32.dll", "msvcrt.dll"};
    EXPECT_FALSE(pe->imports.empty());
    // Takes a copy of each name, since it is lowercased in place. Import tables may spell a
    // library in any case, as in KERNEL32.dll, while the set holds lower case only.
    for (std::string name : pe->imports) {
        // The unsigned char parameter matters: tolower is undefined for negative char values.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(system.count(name)) << "imports " << name;
    }
}

// Runs each test once per entry of kHantResBuilds, with the build's name as suffix.
INSTANTIATE_TEST_SUITE_P(Builds, HantResImage, testing::ValuesIn(kHantResBuilds), BuildName);

}  // namespace
