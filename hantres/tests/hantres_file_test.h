// The tests that read HantRes.dll as a file run on both builds: the shipped
// i686 file and the x86_64 file of this build.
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
    {"TestBuild_x86_64", TestBuildDllPath, IMAGE_FILE_MACHINE_AMD64, false},
};

inline void PrintTo(const HantResBuild& build, std::ostream* os) { *os << build.name; }

inline std::string BuildName(const testing::TestParamInfo<HantResBuild>& info) { return info.param.name; }

// Finds the file of the build; skips when the shipped file was not built.
class HantResFileTest : public testing::TestWithParam<HantResBuild> {
protected:
    void SetUp() override {
        path_ = GetParam().path();
        if (GetParam().shipped && (path_.empty() || !FileExists(path_)))
            GTEST_SKIP() << "the shipped i686 HantRes.dll is absent (build the win32 preset first)";
        ASSERT_TRUE(FileExists(path_)) << "missing HantRes.dll of this build";
    }

    std::wstring path_;
};
