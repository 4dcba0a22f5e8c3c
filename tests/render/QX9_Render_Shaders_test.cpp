// The shader registry: one slot per file whatever the kind asked, deferred
// creation, a lost device, and the fatal refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/resources/QX9_Render_Shaders.h"
#include "render/resources/QX9_Render_Upload.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// The bytes carry no terminating zero, so a file written from them is as long as the string, which
// the size and cost checks below count on.
std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Both sources are 28 bytes long, so only the name of the create call tells the two kinds apart in
// the recorded texts.
const std::string VertexCode = "//GLSL-VS\nvoid vs_main() {}\n";
const std::string PixelCode = "//GLSL-PS\nvoid ps_main() {}\n";

using ShadersTest = TRecordingRenderTest;

TEST_F(ShadersTest, OneSlotPerFileWhateverTheKind)
{
    const std::string vs = Write("Shaders\\Sprite_VS.bin", Text(VertexCode));
    const std::string ps = Write("Shaders\\Sprite_PS.bin", Text(PixelCode));
    const std::string root = Folder.ProgramPath();
    EXPECT_EQ(Render->Shader_Load(vs, 1), 0);
    // Same file with other letter case and the other kind: it must find slot 0 again, with no
    // second object made.
    EXPECT_EQ(Render->Shader_Load(root + "shaders\\SPRITE_vs.bin", 0), 0);
    EXPECT_EQ(Render->Shader_Load(ps, 0), 1);
    EXPECT_EQ(Render->ShaderCount, 2);
    EXPECT_EQ(Render->ShaderObjects, 2);
    EXPECT_EQ(Device.Texts(), (std::vector<std::string>{"CreateVertexShader " + std::to_string(VertexCode.size()),
                                                        "CreatePixelShader " + std::to_string(PixelCode.size())}));
    const T3D_Shader* shader = ShaderAt(*Render, 0);
    ASSERT_NE(shader, nullptr);
    // The kind of the first load stands; the later request with 0 did not turn it into a pixel
    // shader.
    EXPECT_EQ(shader->Vertex, 1);
    EXPECT_EQ(shader->KeepData, 1);
    EXPECT_EQ(shader->State, RESOURCE_ON_DEVICE);
    EXPECT_EQ(shader->Bytecode, Text(VertexCode));
    EXPECT_NE(shader->VertexShader, nullptr);
    EXPECT_EQ(ShaderAt(*Render, 2), nullptr);
}

TEST_F(ShadersTest, DeferredShadersCostTheirFileSize)
{
    // From here a load only reads the file and queues the device work, so the state stops at
    // RESOURCE_FILE_READ and no create call is recorded until the queue is processed.
    Render->UploadQueue_Begin();
    const int32_t slot = Render->Shader_Load(Write("Screen_PS.bin", Text(PixelCode)), 0);
    ASSERT_EQ(Render->UploadQueue.size(), 1u);
    EXPECT_EQ(Render->UploadQueue[0].Kind, UPLOAD_SHADER);
    EXPECT_EQ(Render->UploadQueue[0].Cost, static_cast<int32_t>(PixelCode.size()));
    EXPECT_EQ(ShaderAt(*Render, slot)->State, RESOURCE_FILE_READ);
    EXPECT_TRUE(Device.Texts().empty());
    Render->UploadQueue_Process(UPLOAD_FRAME_BUDGET);
    Render->UploadQueue_End();
    EXPECT_EQ(ShaderAt(*Render, slot)->State, RESOURCE_ON_DEVICE);
    EXPECT_EQ(Render->ShaderObjects, 1);
}

TEST_F(ShadersTest, LostDeviceMakesEveryShaderAgain)
{
    Render->Shader_Load(Write("A_VS.bin", Text(VertexCode)), 1);
    Render->Shader_Load(Write("A_PS.bin", Text(PixelCode)), 0);
    const int32_t live = Device.LiveObjects();
    Device.CooperativeAnswers = {D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET};
    // Drops the create calls of the two loads, so the counts of one below can come only from the
    // recovery.
    Device.Clear();
    EXPECT_TRUE(Render->CheckDevice());
    EXPECT_EQ(Device.CallsStartingWith("CreateVertexShader").size(), 1u);
    EXPECT_EQ(Device.CallsStartingWith("CreatePixelShader").size(), 1u);
    EXPECT_EQ(Render->ShaderObjects, 2);
    // Each shader made again replaces a released one; a leaked old shader would raise this count
    // further.
    EXPECT_EQ(Device.LiveObjects(), live + 2) << "the new back buffer and depth surface only";
    EXPECT_EQ(ShaderAt(*Render, 1)->State, RESOURCE_ON_DEVICE);
}

TEST_F(ShadersTest, MissingFileAndFullRegistryStop)
{
    const std::string missing = Folder.ProgramPath() + "None_VS.bin";
    EXPECT_THROW(Render->Shader_Load(missing, 1), TRenderFatalStop);
    EXPECT_EQ(GetEngineErrorText(), "\n\rT3D_Shader.Load(" + missing + ") -> FILE NOT FOUND!");

    ClearEngineErrorText();
    // The file exists, so the stop can come only from the full registry.
    const std::string file = Write("B_PS.bin", Text(PixelCode));
    // Fills every free slot with a non-null marker that points to no shader.
    for (T3D_Shader*& shader : Render->Shaders)
        if (shader == nullptr)
            shader = reinterpret_cast<T3D_Shader*>(&Device);
    EXPECT_THROW(Render->Shader_Load(file, 0), TRenderFatalStop);
    EXPECT_EQ(GetEngineErrorText(), "\n\rT3D_Render.Shader_Load(" + file + ") -> SHADER REGISTRY FULL!");
    // The markers must go before the fixture is torn down, since they are not shaders to be
    // released. The checks above are EXPECT and not ASSERT, so a failure still reaches this loop.
    for (T3D_Shader*& shader : Render->Shaders)
        if (shader == reinterpret_cast<T3D_Shader*>(&Device))
            shader = nullptr;
}

} // namespace
