// After a lost device the caches are forgotten: the next key applies every
// field again and every global constant is uploaded again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/QX9_Render_Constants.h"
#include "render/QX9_Render_StateKey.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using CacheRecoveryTest = TRecordingRenderTest;

TEST_F(CacheRecoveryTest, StatesAndConstantsAreSetAgainAfterALostDevice)
{
    T3D_ConstantTemplate constantTemplate;
    constantTemplate.Entry(CONSTANT_VERTEX, 0)->Name = "Proj";
    constantTemplate.Entry(CONSTANT_VERTEX, 0)->Count = 4;
    T3D_ShaderConstant list;
    list.Priority = 2;
    list.SetVec4(CONSTANT_VERTEX, 0, "Proj", 1, 2, 3, 4, 1);
    TRenderStateKey key;
    RenderStateKeySet(RSK_FILTER(0), 2, key);
    RenderStateKeySet(RSK_DEPTHWRITE, 1, key);

    Render->ApplyRenderStateKey(key);
    Render->MergeConstants(constantTemplate, list, 1);
    Render->UploadConstants(constantTemplate);
    const std::vector<std::string> first = Device.Texts();
    EXPECT_EQ(first.size(), 6u);
    EXPECT_EQ(first[4], "SetSamplerState 0 10 8") << "the adapter's anisotropy";
    Device.Clear();
    Render->ApplyRenderStateKey(key);
    Render->MergeConstants(constantTemplate, list, 1);
    Render->UploadConstants(constantTemplate);
    EXPECT_TRUE(Device.Texts().empty());

    Device.CooperativeAnswers = {D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET};
    ASSERT_TRUE(Render->CheckDevice());
    Device.Clear();
    Render->ApplyRenderStateKey(key);
    Render->MergeConstants(constantTemplate, list, 1);
    Render->UploadConstants(constantTemplate);
    EXPECT_EQ(Device.Texts(), first);
}

// An upload walks the merged constants only while one is marked changed.
// What a template did not name stays marked and goes with the next upload
// whose template names it, with no merge between; a merge of the same data
// sends nothing, one of new data sends it.
TEST_F(CacheRecoveryTest, AnUploadSendsWhatIsMarkedWhateverWasUploadedBetween)
{
    T3D_ConstantTemplate proj, fog;
    proj.Entry(CONSTANT_VERTEX, 0)->Name = "Proj";
    proj.Entry(CONSTANT_VERTEX, 0)->Count = 4;
    fog.Entry(CONSTANT_PIXEL, 3)->Name = "Fog";
    fog.Entry(CONSTANT_PIXEL, 3)->Count = 1;
    T3D_ShaderConstant projList, fogList;
    projList.SetVec4(CONSTANT_VERTEX, 0, "Proj", 1, 2, 3, 4, 1);
    fogList.SetVec4(CONSTANT_PIXEL, 3, "Fog", 5, 6, 7, 8, 1);
    // Both merged through the template that names them; the fog's own
    // template is not the one uploaded first.
    Render->MergeConstants(proj, projList, 1);
    Render->MergeConstants(fog, fogList, 1);
    struct {
        const char* Step;
        std::function<void()> Make;
        const T3D_ConstantTemplate& Upload;
        std::vector<std::string> Sent;
    } const steps[] = {
        {"the first upload", [] {}, proj, {"SetVertexShaderConstantF 0 4"}},
        {"nothing merged", [] {}, proj, {}},
        {"the template that names what was left", [] {}, fog, {"SetPixelShaderConstantF 3 1"}},
        {"all sent", [] {}, fog, {}},
        {"the same data merged", [&] { Render->MergeConstants(fog, fogList, 1); }, fog, {}},
        {"new data merged",
         [&] {
             fogList.SetVec4(CONSTANT_PIXEL, 3, "Fog", 9, 9, 9, 9, 1);
             Render->MergeConstants(fog, fogList, 1);
         },
         fog,
         {"SetPixelShaderConstantF 3 1"}},
        {"new data merged, uploaded through another template",
         [&] {
             projList.SetVec4(CONSTANT_VERTEX, 0, "Proj", 4, 3, 2, 1, 1);
             Render->MergeConstants(proj, projList, 1);
         },
         fog,
         {}},
        {"then through its own", [] {}, proj, {"SetVertexShaderConstantF 0 4"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        Device.Clear();
        step.Make();
        Render->UploadConstants(step.Upload);
        EXPECT_EQ(Device.Texts(), step.Sent);
    }
}

} // namespace
