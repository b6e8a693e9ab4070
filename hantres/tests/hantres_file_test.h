// The tests that read HantRes.dll as a file run on both builds: the shipped
// i686 file and the file of this build.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "test_support.h"

struct HantResBuild {
    const char* name;
    std::wstring (*path)();
    WORD machine;
    bool shipped;
};

inline const HantResBuild kHantResBuilds[] = {
    {"Shipped_i686", ShippedDllPath, IMAGE_FILE_MACHINE_I386, true},
    // The test build's own file: x86_64 here, i686 in the tree that runs in the 32-bit guest.
    {sizeof(void*) == 8 ? "TestBuild_x86_64" : "TestBuild_i686", TestBuildDllPath,
     sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386, false},
};

inline void PrintTo(const HantResBuild& build, std::ostream* os) { *os << build.name; }

inline std::string BuildName(const testing::TestParamInfo<HantResBuild>& info) { return info.param.name; }

// Finds the file of the build. A shipped file that was not built fails: what is not there was
// not checked.
class HantResFileTest : public testing::TestWithParam<HantResBuild> {
protected:
    void SetUp() override {
        path_ = GetParam().path();
        ASSERT_FALSE(path_.empty()) << "the build names no shipped i686 folder (ORVEX_WIN32_DIST_DIR)";
        ASSERT_TRUE(FileExists(path_)) << "missing HantRes.dll of this build"
                                       << (GetParam().shipped ? " (build the win32 preset first)" : "");
    }

    std::wstring path_;
};
