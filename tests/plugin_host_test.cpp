// The built VexaGlass library seen from a host: information blocks, exports, parameters, instances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "ffgl/FFGLTypes.h"
#include "host/lib/HeadlessGl.h"
#include "host/lib/PluginHost.h"
#include "tests/host_fixture.h"

namespace {

using vexa::host::HeadlessGl;
using vexa::host::PluginLibrary;

// The shared host fixture: every instantiate and deinstantiate below runs under its host-state guard.
class PluginFromHost : public vexa::test::HostTest {};

// Compares the two information blocks the library hands out without any instance: the API version,
// the four-byte ID, the name, the effect type, and the extended block's version, texts and data
// block.
TEST_F(PluginFromHost, InfoBlocksByteForByte)
{
    auto info = lib_->GetInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    EXPECT_EQ(std::memcmp(info->PluginUniqueID, "KSTV", 4), 0);
    // The name field is a fixed 16 bytes and "Vexa Glass" fills 10 of them, so bytes 10 to 15 must
    // be zero. memcmp over all 16 catches stray bytes after the terminator, which a string compare
    // would stop before.
    const char expectedName[16] = {'V', 'e', 'x', 'a', ' ', 'G', 'l', 'a', 's', 's', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(info->PluginName, expectedName, 16), 0);
    EXPECT_EQ(info->PluginType, ffgl::FF_EFFECT);

    auto ext = lib_->GetExtendedInfo();
    ASSERT_TRUE(ext.has_value());
    EXPECT_EQ(ext->PluginMajorVersion, 1u);
    EXPECT_EQ(ext->PluginMinorVersion, 0u);
    // The ASSERTs stop the test on a null pointer before EXPECT_STREQ below reads through it;
    // empty strings are expected, not null ones.
    ASSERT_NE(ext->Description, nullptr);
    ASSERT_NE(ext->About, nullptr);
    EXPECT_STREQ(ext->Description, "");
    EXPECT_STREQ(ext->About, "");
    // No extended data: the size is 0 and the pointer null, so a host that reads the block reads
    // nothing.
    EXPECT_EQ(ext->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(ext->FreeFrameExtendedDataBlock, nullptr);
}

TEST_F(PluginFromHost, ExportsExactlyTheTwoEntryPoints)
{
    // nm prints each defined dynamic symbol as address, kind and name. The path is single-quoted
    // so a path with spaces reaches nm as one argument.
    const std::string cmd = std::string("nm -D --defined-only '") + VEXA_PLUGIN_PATH + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) {
        char addr[64], kind[8], name[400];
        // The widths 63, 7 and 399 are each one less than their buffer, leaving room for the
        // terminator. A line with fewer than three fields is skipped.
        if (std::sscanf(line, "%63s %7s %399s", addr, kind, name) == 3) names.insert(name);
    }
    pclose(pipe);
    // Set equality fails on a missing entry point and on any extra exported symbol alike.
    EXPECT_EQ(names, (std::set<std::string>{"plugMain", "SetLogCallback"}));
}

// One expected parameter: its internal name, its display name, its FFGL type, default, minimum and
// maximum, and for options the element labels in element order (empty for standard parameters).
struct ParamRow {
    const char* name;
    const char* display;
    uint32_t type;
    float def, min, max;
    std::vector<const char*> labels;
};

// The expected parameters in index order: row i is parameter i, 29 rows in all. The function-local
// statics are built on the first call and shared by every test that reads the table.
const std::vector<ParamRow>& GlassTable()
{
    static const std::vector<const char*> kMaterial = {"None",       "Auto",   "Fragment",  "Solid",
                                                       "Leaf Paper", "Water",  "Viscous",   "Gas Fire",
                                                       "Light",      "Sparks", "Sand Dust", "Digital"};
    // R and O are short for the standard and option types, to keep each row on one line. Each
    // option's maximum is its label count minus one, e.g. Material: 12 labels, maximum 11.
    const uint32_t R = ffgl::FF_TYPE_STANDARD, O = ffgl::FF_TYPE_OPTION;
    static const std::vector<ParamRow> rows = {
        {"Mode", "Mode", O, 0, 0, 2, {"Auto Loop", "Manual", "Beat (bars)"}},
        {"Loop_Time", "Loop Time", R, 4, 0.5f, 20, {}},
        {"Progress", "Progress", R, 0, 0, 1, {}},
        {"Hold", "Hold", R, 0.3f, 0, 0.9f, {}},
        {"Content", "Content", O, 1, 0, 2, {"Source", "Source + Glass", "Glass Only"}},
        {"Shard_Size", "Shard Size", R, 0.13f, 0.05f, 0.4f, {}},
        {"Gravity", "Gravity", R, 1, 0, 3, {}},
        {"Explode", "Explode", R, 0.7f, 0, 3, {}},
        {"Spin", "Spin", R, 1, 0, 4, {}},
        {"Crack_Spread", "Crack Spread", R, 0.6f, 0, 2, {}},
        {"Edge_Glow", "Edge Glow", R, 0.9f, 0, 1, {}},
        {"Glass_Tint", "Glass Tint", R, 0.5f, 0, 1, {}},
        {"Empty_Glass", "Empty Glass", R, 0.3f, 0, 1, {}},
        {"Impact_X", "Impact X", R, 0.5f, 0, 1, {}},
        {"Impact_Y", "Impact Y", R, 0.55f, 0, 1, {}},
        {"Motion_Mode", "Motion Mode", O, 0, 0, 1, {"No Motion", "Motion"}},
        {"Motion", "Motion", R, 1, 0, 1, {}},
        {"Motion_Sens", "Motion Sens", R, 0.6f, 0, 1, {}},
        {"Motion_Decay", "Motion Decay", R, 0.92f, 0, 0.99f, {}},
        {"Debris", "Debris", R, 0.35f, 0, 1, {}},
        {"Collide", "Collide", R, 1, 0, 1, {}},
        {"Ground", "Ground", R, 1, 0, 1, {}},
        {"Material", "Material", O, 0, 0, 11, kMaterial},
        {"Edge_Smooth", "Edge Smooth", R, 0.8f, 0, 1, {}},
        {"Inertia", "Inertia", R, 1, 0, 2, {}},
        {"Scope", "Scope", O, 0, 0, 1, {"Full Frame", "Person"}},
        {"Mask_Source", "Mask Source", O, 0, 0, 1, {"Alpha (VexaAlpha)", "Luma Key"}},
        {"Luma_Key", "Luma Key", R, 0.12f, 0, 1, {}},
        {"Render_Scale", "Render Scale", O, 0, 0, 3, {"Auto", "Full", "75%", "50%"}},
    };
    return rows;
}

TEST_F(PluginFromHost, ParametersMatchTheGlassTable)
{
    const auto& table = GlassTable();
    // The count must match before the loop indexes by table row, or the loop would query past one
    // side's end.
    ASSERT_EQ(lib_->NumParameters(), table.size());
    ffgl::FFGLViewportStruct vp{0, 0, 64, 36};
    // Names, types, defaults, ranges and elements are asked of the library; display names and
    // current values need an instance.
    void* inst = Guarded("instantiate", [&] { return lib_->Instantiate(vp); });
    ASSERT_NE(inst, nullptr);
    for (uint32_t i = 0; i < table.size(); ++i) {
        const ParamRow& row = table[i];
        SCOPED_TRACE(row.name);
        // value_or("?") turns a missing answer into a string that matches no row, so a failure
        // shows as a mismatch instead of reading an empty optional.
        EXPECT_EQ(lib_->ParameterName(i).value_or("?"), row.name);
        EXPECT_EQ(lib_->ParameterType(i), row.type);
        EXPECT_FLOAT_EQ(lib_->ParameterDefault(i), row.def);
        auto range = lib_->GetRange(i);
        ASSERT_TRUE(range.has_value());
        EXPECT_FLOAT_EQ(range->min, row.min);
        EXPECT_FLOAT_EQ(range->max, row.max);
        EXPECT_EQ(lib_->ParamDisplayName(inst, i).value_or("?"), row.display);
        EXPECT_FLOAT_EQ(lib_->GetParameter(inst, i), row.def);  // instances start at the defaults
        // Element e of an option must carry the value e as a float (0, 1, 2, ...), which is what
        // the rounding tests below set.
        if (row.type == ffgl::FF_TYPE_OPTION) {
            ASSERT_EQ(lib_->NumElements(i), row.labels.size());
            for (uint32_t e = 0; e < row.labels.size(); ++e) {
                EXPECT_EQ(lib_->ElementName(i, e).value_or("?"), row.labels[e]);
                EXPECT_FLOAT_EQ(lib_->ElementValue(i, e), float(e));
            }
        }
    }
    // Index 29, one past the last, has no name, and its type query answers FF_FAIL.
    EXPECT_FALSE(lib_->ParameterName(uint32_t(table.size())).has_value());
    EXPECT_EQ(lib_->ParameterType(uint32_t(table.size())), ffgl::FF_FAIL);
    EXPECT_EQ(Guarded("deinstantiate", [&] { return lib_->Deinstantiate(inst); }), ffgl::FF_SUCCESS);
}

// The names the tests give the parameters and the option elements (tests/glass_params.h) are the plug-in's: each
// index names its parameter, each element name selects the element of that label, and the last one is the last.
TEST_F(PluginFromHost, TheTestsNamesForParametersAndElementsAreThePluginsOwn)
{
    using namespace vexa::test;
    // Pairs each index constant the tests use with the name the plug-in reports, so a reordering
    // on either side shows here.
    const std::pair<uint32_t, const char*> params[] = {
        {kMode, "Mode"},
        {kLoopTime, "Loop_Time"},
        {kProgress, "Progress"},
        {kHold, "Hold"},
        {kContent, "Content"},
        {kShardSize, "Shard_Size"},
        {kGravity, "Gravity"},
        {kExplode, "Explode"},
        {kSpin, "Spin"},
        {kCrackSpread, "Crack_Spread"},
        {kEdgeGlow, "Edge_Glow"},
        {kGlassTint, "Glass_Tint"},
        {kEmptyGlass, "Empty_Glass"},
        {kImpactX, "Impact_X"},
        {kImpactY, "Impact_Y"},
        {kMotionMode, "Motion_Mode"},
        {kMotion, "Motion"},
        {kMotionSens, "Motion_Sens"},
        {kMotionDecay, "Motion_Decay"},
        {kDebris, "Debris"},
        {kCollide, "Collide"},
        {kGround, "Ground"},
        {kMaterial, "Material"},
        {kEdgeSmooth, "Edge_Smooth"},
        {kInertia, "Inertia"},
        {kScope, "Scope"},
        {kMaskSource, "Mask_Source"},
        {kLumaKey, "Luma_Key"},
        {kRenderScale, "Render_Scale"},
    };
    ASSERT_EQ(lib_->NumParameters(), uint32_t(kGlassParamCount));
    for (const auto& [index, name] : params) EXPECT_EQ(lib_->ParameterName(index).value_or("?"), name);

    struct Element {
        uint32_t param;
        float value;
        const char* label;
        bool last;
    };
    // Each value is also the element index it should select. The MaterialRowValue(0) row must
    // select the same "Fragment" element as kFragment.
    const Element elements[] = {
        {kMode, Value(ModeOption::kAutoLoop), "Auto Loop", false},
        {kMode, Value(ModeOption::kManual), "Manual", false},
        {kMode, Value(ModeOption::kBeat), "Beat (bars)", true},
        {kContent, Value(ContentOption::kSource), "Source", false},
        {kContent, Value(ContentOption::kSourceAndGlass), "Source + Glass", false},
        {kContent, Value(ContentOption::kGlassOnly), "Glass Only", true},
        {kMotionMode, Value(MotionModeOption::kNoMotion), "No Motion", false},
        {kMotionMode, Value(MotionModeOption::kMotion), "Motion", true},
        {kMaterial, Value(MaterialOption::kNone), "None", false},
        {kMaterial, Value(MaterialOption::kAuto), "Auto", false},
        {kMaterial, Value(MaterialOption::kFragment), "Fragment", false},
        {kMaterial, MaterialRowValue(0), "Fragment", false},
        {kMaterial, Value(MaterialOption::kSolid), "Solid", false},
        {kMaterial, Value(MaterialOption::kLeafPaper), "Leaf Paper", false},
        {kMaterial, Value(MaterialOption::kWater), "Water", false},
        {kMaterial, Value(MaterialOption::kViscous), "Viscous", false},
        {kMaterial, Value(MaterialOption::kGasFire), "Gas Fire", false},
        {kMaterial, Value(MaterialOption::kLight), "Light", false},
        {kMaterial, Value(MaterialOption::kSparks), "Sparks", false},
        {kMaterial, Value(MaterialOption::kSandDust), "Sand Dust", false},
        {kMaterial, Value(MaterialOption::kDigital), "Digital", true},
        {kScope, Value(ScopeOption::kFullFrame), "Full Frame", false},
        {kScope, Value(ScopeOption::kPerson), "Person", true},
        {kMaskSource, Value(MaskSourceOption::kAlpha), "Alpha (VexaAlpha)", false},
        {kMaskSource, Value(MaskSourceOption::kLumaKey), "Luma Key", true},
        {kRenderScale, Value(RenderScaleOption::kAuto), "Auto", false},
        {kRenderScale, Value(RenderScaleOption::kFull), "Full", false},
        {kRenderScale, Value(RenderScaleOption::k75), "75%", false},
        {kRenderScale, Value(RenderScaleOption::k50), "50%", true},
    };
    for (const Element& e : elements) {
        SCOPED_TRACE(e.label);
        // The float is truncated to an index and compared back as a value, so each value must be a
        // whole number, e.g. 2.0 selects index 2 and must read back 2.0.
        const uint32_t index = uint32_t(e.value);
        EXPECT_EQ(lib_->ElementName(e.param, index).value_or("?"), e.label);
        EXPECT_FLOAT_EQ(lib_->ElementValue(e.param, index), e.value);
        // The last element of a list also fixes the count: Digital at index 11 means NumElements
        // is 12.
        if (e.last) {
            EXPECT_EQ(lib_->NumElements(e.param), index + 1);
        }
    }
}

TEST_F(PluginFromHost, SetAndGetValues)
{
    ffgl::FFGLViewportStruct vp{0, 0, 64, 36};
    void* inst = Guarded("instantiate", [&] { return lib_->Instantiate(vp); });
    ASSERT_NE(inst, nullptr);
    struct Row {
        uint32_t index;
        float value;
        uint32_t result;
        float readBack;
    };
    const float nan = std::nanf("");
    // Rows run in order on one instance, so each read-back holds what the earlier rows left. Mode
    // ends at 0 after the 5.0 row, and Progress stays at its default 0 because NaN and infinity
    // both fail. Index 29 is past the end.
    const Row rows[] = {
        {1, 7.5f, ffgl::FF_SUCCESS, 7.5f},  // Loop_Time inside its range
        {1, 25.f, ffgl::FF_SUCCESS, 25.f},  // ranges store the host's value unclamped
        {0, 2.f, ffgl::FF_SUCCESS, 2.f},    // Mode "Beat (bars)"
        {0, 5.f, ffgl::FF_SUCCESS, 0.f},    // not an element: index 0
        {4, 1.5f, ffgl::FF_SUCCESS, 2.f},   // a fraction rounds to the nearest element, as the shaders round
        {2, nan, ffgl::FF_FAIL, 0.f},       // NaN is refused and changes nothing
        {2, INFINITY, ffgl::FF_FAIL, 0.f}, {29, 1.f, ffgl::FF_FAIL, 0.f},  // past the end
    };
    for (const Row& r : rows) {
        EXPECT_EQ(lib_->SetParameter(inst, r.index, r.value), r.result) << r.index << " " << r.value;
        // Index 29 has no parameter to read back.
        if (r.index < 29) {
            EXPECT_FLOAT_EQ(lib_->GetParameter(inst, r.index), r.readBack) << r.index;
        }
    }
    // "Auto Loop" because the 5.0 row left Mode at element 0.
    auto display = lib_->GetParameterDisplay(inst, 0);
    ASSERT_TRUE(display.has_value());
    EXPECT_EQ(*display, "Auto Loop");
    EXPECT_EQ(Guarded("deinstantiate", [&] { return lib_->Deinstantiate(inst); }), ffgl::FF_SUCCESS);
    // The same pointer handed back after a successful deinstantiate.
    EXPECT_EQ(Guarded("deinstantiate", [&] { return lib_->Deinstantiate(inst); }),
              ffgl::FF_FAIL);  // a stale id is refused, not dereferenced
}

// A host's own arithmetic gives values a hair off an element index. The stored index is the nearest element,
// exactly as the shaders decode options (int(value + 0.5)); a value that rounds to no element is element 0,
// and NaN is refused. Checked on every option of the list, read back and through the display text.
TEST_F(PluginFromHost, OptionValuesRoundToTheNearestElement)
{
    ffgl::FFGLViewportStruct vp{0, 0, 64, 36};
    void* inst = Guarded("instantiate", [&] { return lib_->Instantiate(vp); });
    ASSERT_NE(inst, nullptr);
    const auto& table = GlassTable();
    for (uint32_t i = 0; i < table.size(); ++i) {
        if (table[i].type != ffgl::FF_TYPE_OPTION) continue;
        SCOPED_TRACE(table[i].name);
        // The last element index as a float, e.g. 2 for Mode's three labels and 11 for Material.
        const float last = float(table[i].labels.size() - 1);
        struct Case {
            float value, index;
        };
        // Worked with last = 2: 2.49 rounds to 2; 2.51 rounds to 3, which is no element, so 0;
        // -0.51 rounds to -1, so 0; ±1e30 round to no element, so 0.
        std::vector<Case> cases = {
            {0.49f, 0.f},  {0.51f, 1.f}, {-0.49f, 0.f}, {last + 0.49f, last}, {last + 0.51f, 0.f},
            {-0.51f, 0.f}, {1e30f, 0.f}, {-1e30f, 0.f}, {last, last},
        };
        // Values one float step off a whole index only apply where that index exists; 2.9999998
        // and 3.0000002 both select 3. The comma operator pushes both cases.
        if (last >= 3.f) cases.push_back({2.9999998f, 3.f}), cases.push_back({3.0000002f, 3.f});
        if (last >= 2.f) cases.push_back({1.9999999f, 2.f});
        for (const Case& c : cases) {
            // The two settings before each case make a known starting point, so the case's outcome
            // does not depend on the one before it.
            ASSERT_EQ(lib_->SetParameter(inst, i, 0.f), ffgl::FF_SUCCESS);   // a known start: element 0
            ASSERT_EQ(lib_->SetParameter(inst, i, last), ffgl::FF_SUCCESS);  // then the last, so 0 is a change
            EXPECT_EQ(lib_->SetParameter(inst, i, c.value), ffgl::FF_SUCCESS) << c.value;
            // An exact float compare is correct, because the stored value is always a whole
            // element index.
            EXPECT_EQ(lib_->GetParameter(inst, i), c.index) << c.value;
            const std::string label = table[i].labels[size_t(c.index)];
            // The display text keeps at most 15 characters: "Alpha (VexaAlpha)" has 17, so "Alpha
            // (VexaAlph" is expected.
            EXPECT_EQ(lib_->GetParameterDisplay(inst, i).value_or("?"), label.substr(0, 15)) << c.value;
        }
        ASSERT_EQ(lib_->SetParameter(inst, i, last), ffgl::FF_SUCCESS);
        // NaN after the last element: the call fails and the value must still be the last.
        EXPECT_EQ(lib_->SetParameter(inst, i, std::nanf("")), ffgl::FF_FAIL);
        EXPECT_EQ(lib_->GetParameter(inst, i), last) << "NaN changed the value";
    }
    EXPECT_EQ(Guarded("deinstantiate", [&] { return lib_->Deinstantiate(inst); }), ffgl::FF_SUCCESS);
}

TEST_F(PluginFromHost, GlobalCodesAnswerAsTheInterfaceSays)
{
    struct Row {
        uint32_t code;
        uint32_t input;
        uint32_t expected;
    };
    // Legacy initialise, frame processing without GL, plain instantiate and deinstantiate, unknown
    // codes and the all-ones code fail. V2 initialise succeeds; the caps answer time support and
    // exactly one input frame; unknown caps answer false; the parameter count is 29.
    const Row rows[] = {
        {ffgl::FF_INITIALISE_V1, 0, ffgl::FF_FAIL},
        {ffgl::FF_PROCESS_FRAME, 0, ffgl::FF_FAIL},
        {ffgl::FF_INSTANTIATE, 0, ffgl::FF_FAIL},
        {ffgl::FF_DEINSTANTIATE, 0, ffgl::FF_FAIL},
        {ffgl::FF_PROCESS_FRAME_COPY, 0, ffgl::FF_FAIL},
        {24, 0, ffgl::FF_FAIL},
        {30, 0, ffgl::FF_FAIL},
        {52, 0, ffgl::FF_FAIL},
        {0xFFFFFFFFu, 0, ffgl::FF_FAIL},
        {ffgl::FF_INITIALISE_V2, 0, ffgl::FF_SUCCESS},
        {ffgl::FF_GET_PLUGIN_CAPS, ffgl::FF_CAP_SET_TIME, ffgl::FF_TRUE},
        {ffgl::FF_GET_PLUGIN_CAPS, ffgl::FF_CAP_MINIMUM_INPUT_FRAMES, 1},
        {ffgl::FF_GET_PLUGIN_CAPS, ffgl::FF_CAP_MAXIMUM_INPUT_FRAMES, 1},
        {ffgl::FF_GET_PLUGIN_CAPS, 4, ffgl::FF_FALSE},
        {ffgl::FF_GET_PLUGIN_CAPS, 99, ffgl::FF_FALSE},
        {ffgl::FF_GET_NUM_PARAMETERS, 0, 29},
    };
    for (const Row& r : rows) {
        ffgl::FFMixed in;
        // Writing the null pointer first clears the whole union, so the bytes that UIntValue does
        // not cover are zero on a 64-bit build.
        in.PointerValue = nullptr;
        in.UIntValue = r.input;
        EXPECT_EQ(lib_->Call(r.code, in, nullptr).UIntValue, r.expected) << "code " << r.code;
    }
    // Per-instance codes with no instance fail.
    ffgl::FFMixed none;
    none.PointerValue = nullptr;
    // Every one of these codes needs an instance, and each is sent with a null one.
    for (uint32_t code : {ffgl::FF_SET_PARAMETER, ffgl::FF_PROCESS_OPENGL, ffgl::FF_SET_TIME, ffgl::FF_RESIZE,
                          ffgl::FF_SET_BEATINFO, ffgl::FF_DEINSTANTIATE_GL, ffgl::FF_INSTANTIATE_GL}) {
        EXPECT_EQ(lib_->Call(code, none, nullptr).UIntValue, ffgl::FF_FAIL) << "code " << code;
    }
}

TEST_F(PluginFromHost, DeinitialiseTwiceAndNullLogCallback)
{
    EXPECT_EQ(lib_->NumParameters(), 29u);
    // Both calls succeed: a second deinitialise with nothing left to tear down is not an error.
    EXPECT_EQ(lib_->Deinitialise(), ffgl::FF_SUCCESS);
    EXPECT_EQ(lib_->Deinitialise(), ffgl::FF_SUCCESS);
    EXPECT_EQ(lib_->NumParameters(), 29u);  // a later query builds a new prototype
    // A null log callback is accepted, not refused.
    EXPECT_TRUE(lib_->SetLogCallback(nullptr));
}

TEST_F(PluginFromHost, InstantiateNeedsACurrentContext)
{
    // With no current context, the instantiate call below has no GL to build on.
    vexa::test::SharedContext().ReleaseCurrent();
    ffgl::FFGLViewportStruct vp{0, 0, 64, 36};
    ffgl::FFMixed in;
    in.PointerValue = &vp;
    const ffgl::FFMixed r = lib_->Call(ffgl::FF_INSTANTIATE_GL, in, nullptr);
    EXPECT_EQ(r.UIntValue, ffgl::FF_FAIL);
    // Comparing the pointer-wide value also checks that the bytes above the low 32 are zero.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.PointerValue), uintptr_t(0xFFFFFFFFu));  // the fail pattern, not null
    // Restores the current context before the next instantiate, which needs it, as do the tests
    // that run after this one.
    ASSERT_TRUE(vexa::test::MakeSharedContextCurrent());
    void* inst = Guarded("instantiate", [&] { return lib_->Instantiate(vp); });
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(Guarded("deinstantiate", [&] { return lib_->Deinstantiate(inst); }), ffgl::FF_SUCCESS);
}

}  // namespace
