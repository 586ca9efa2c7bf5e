#pragma once

#include "ReverbEngine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The engine's two instruction-set paths. Tests that must hold on each path derive from EnginePathTest and
// are instantiated with INSTANTIATE_TEST_SUITE_P(..., EnginePathTest-derived, everyEnginePath,
// enginePathName); the wide path is skipped on a CPU without AVX2.
enum class EnginePath
{
    baseline,
    wide,
};

inline void PrintTo(EnginePath path, std::ostream* out)
{
    *out << (path == EnginePath::wide ? "wide path" : "baseline path");
}

inline const auto everyEnginePath = testing::Values(EnginePath::baseline, EnginePath::wide);

inline std::string enginePathName(const testing::TestParamInfo<EnginePath>& info)
{
    return info.param == EnginePath::wide ? "WidePath" : "BaselinePath";
}

class EnginePathTest : public testing::TestWithParam<EnginePath>
{
protected:
    void SetUp() override
    {
        if (GetParam() == EnginePath::wide && !wideProcessingSupported())
            GTEST_SKIP() << "this CPU has no AVX2";
    }

    // Puts the engine on the path under test.
    void choosePath(ReverbEngine& engine) const
    {
        engine.setWidePathAllowed(GetParam() == EnginePath::wide);
        ASSERT_EQ(engine.usesWidePath(), GetParam() == EnginePath::wide);
    }
};
