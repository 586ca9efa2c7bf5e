// How the controller tells its host of the values that a restored state brings. Hosts are asked
// to read them all again (restartComponent), as ever, except Ardour: it loads a user preset while
// holding a lock that its restartComponent takes again, and would hang for good, so it is sent
// the restored values as edits, which it shows as it does a program's.

#include "StackObject.h"
#include "Vst3Module.h"

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace Steinberg;

namespace
{
class NamedHost final : public StackObject<Vst::IHostApplication>
{
public:
    explicit NamedHost(std::string hostName) : hostName(std::move(hostName)) {}

    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        size_t i = 0;
        for (; i < hostName.size() && i + 1 < 128; ++i)
            name[i] = static_cast<Vst::TChar>(hostName[i]);
        name[i] = 0;
        return kResultOk;
    }

    // No messages or attribute lists from this host: the plug-in connects its halves directly.
    tresult PLUGIN_API createInstance(TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kNotImplemented;
    }

private:
    std::string hostName;
};

class RecordingHandler final : public StackObject<Vst::IComponentHandler>
{
public:
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override
    {
        ++edits;
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        if ((flags & Vst::kParamValuesChanged) != 0)
            ++valueRestarts;
        return kResultOk;
    }

    int edits = 0;
    int valueRestarts = 0;
};

struct RestoreCase
{
    const char* hostName;
    bool toldByEdits;
};

class ModuleRestoreNotification : public testing::TestWithParam<RestoreCase>
{
};

TEST_P(ModuleRestoreNotification, theHostLearnsTheRestoredValuesOnce)
{
    NamedHost host(GetParam().hostName);
    Vst3Module module(TONDO_VST3_BUNDLE, &host);
    ASSERT_TRUE(module.isLoaded()) << module.error();

    const auto saved = module.getState();
    RecordingHandler handler;
    ASSERT_EQ(module.controller->setComponentHandler(&handler), kResultOk);

    module.restore(saved.data(), saved.size());

    const int parameterCount = module.controller->getParameterCount();
    if (GetParam().toldByEdits)
    {
        // Every parameter but the program, whose value a state does not choose anew.
        EXPECT_EQ(handler.edits, parameterCount - 1);
        EXPECT_EQ(handler.valueRestarts, 0);
    }
    else
    {
        EXPECT_EQ(handler.edits, 0);
        EXPECT_EQ(handler.valueRestarts, 1);
    }
    module.controller->setComponentHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ModuleRestoreNotification,
                         testing::Values(RestoreCase{"Ardour", true}, RestoreCase{"REAPER", false},
                                         RestoreCase{"Some Host", false}),
                         [](const testing::TestParamInfo<RestoreCase>& info)
                         {
                             std::string name;
                             for (const char c : std::string(info.param.hostName))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });
} // namespace
