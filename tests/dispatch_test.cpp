// The dispatcher's process-wide state, driven in-process with a counting factory.
#include "ffgl/Dispatch.h"

#include <gtest/gtest.h>

#include "effects/glass/Glass.h"
#include "ffgl/PluginInfo.h"

namespace {

// Counts the instances the dispatcher asks the factory for; the test resets it to zero before
// measuring.
int g_factoryCalls = 0;

// Each call hands a new Glass back through the out-pointer and reports success, so the counter
// equals the instances built.
ffgl::FFResult CountingFactory(ffgl::CFFGLPlugin** instance)
{
    ++g_factoryCalls;
    *instance = new glass::Glass();
    return ffgl::FF_SUCCESS;
}

// Queries take their parameter index from UIntValue; no instance pointer is passed, so Dispatch
// answers process-wide queries.
ffgl::FFMixed Call(uint32_t code, uint32_t value = 0)
{
    ffgl::FFMixed in;
    in.PointerValue = nullptr;
    in.UIntValue = value;
    return ffgl::Dispatch(code, in, nullptr);
}

TEST(Dispatch, OnePrototypeForAnyNumberOfQueries)
{
    ffgl::CFFGLPluginInfo info(CountingFactory, "TEST", "A sixteen char n", 2, 1, 1, 0, ffgl::FF_EFFECT, "d", "a");
    const uint32_t params = glass::Glass().GetNumParams();  // the effect's own table
    ASSERT_GT(params, 0u);
    // Drops any prototype left by earlier tests, so the first query below must build one.
    Call(ffgl::FF_DEINITIALISE);
    g_factoryCalls = 0;
    EXPECT_EQ(Call(ffgl::FF_GET_NUM_PARAMETERS).UIntValue, params);
    EXPECT_EQ(g_factoryCalls, 1);
    for (uint32_t i = 0; i < params; ++i) {
        Call(ffgl::FF_GET_PARAMETER_NAME, i);
        Call(ffgl::FF_GET_PARAMETER_TYPE, i);
        Call(ffgl::FF_GET_PARAMETER_DEFAULT, i);
    }
    EXPECT_EQ(g_factoryCalls, 1);
    EXPECT_EQ(Call(ffgl::FF_DEINITIALISE).UIntValue, ffgl::FF_SUCCESS);
    // A second deinitialise with nothing held still succeeds and builds nothing.
    EXPECT_EQ(Call(ffgl::FF_DEINITIALISE).UIntValue, ffgl::FF_SUCCESS);
    EXPECT_EQ(g_factoryCalls, 1);
    // After deinitialising, the next query builds a fresh prototype, taking the count to 2.
    Call(ffgl::FF_GET_NUM_PARAMETERS);
    EXPECT_EQ(g_factoryCalls, 2);
    Call(ffgl::FF_DEINITIALISE);

    // A sixteen-character name fills the field with no terminator; the id is four bytes.
    const auto* pi = static_cast<const ffgl::PluginInfoStruct*>(Call(ffgl::FF_GET_INFO).PointerValue);
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(std::string(pi->PluginName, 16), "A sixteen char n");
    EXPECT_EQ(std::string(pi->PluginUniqueID, 4), "TEST");
}

}  // namespace
