// Any bytes as an arena scene file, in a folder holding one mesh file
// ("Props.D3D" with the meshes "Rock" and "Tree") and a stone texture, loaded
// into the "ARENA" scene of a renderer whose uploads stay queued, its look
// loaded again on its own, then the scene cleared. A file the loader refuses
// (no sections) is its refusal; nothing reads or writes outside the objects'
// records, and the objects counted are the objects kept.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/Support.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "tests/fuzz/FuzzRender.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tools/MeshFiles.h"
#include "tools/TextureFiles.h"

namespace {

// The installation's arena shaders, laid out in the game folder as the build
// lays them out: the source's programs, and each alias of "Aliases.txt"
// ("Target=Source", a path from the shaders' folder) under its own name.
bool LayOutArenaShaders(const std::string& gameFolder)
{
    namespace fs = std::filesystem;
    const fs::path source = fs::path(DUSKMARCH_DATA_FOLDER) / "Arenas" / "Shaders";
    const fs::path target = fs::path(OS_ResolvePath(gameFolder)) / "Arenas" / "Shaders";
    std::error_code ec;
    fs::create_directories(target, ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(source, ec))
        if (entry.path().extension() == ".bin")
            fs::copy_file(entry.path(), target / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
    std::ifstream aliases(source / "Aliases.txt");
    std::string line;
    while (std::getline(aliases, line)) {
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        fs::copy_file(source / line.substr(equals + 1), target / line.substr(0, equals),
                      fs::copy_options::overwrite_existing, ec);
    }
    return fs::exists(target / "Depth_VS.bin");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = FuzzProgramFolder("arenascene-fuzz");
    static const bool ready = [] {
        T3D_Render& render = FuzzRender();
        SetGameFolders(folder);
        bool made = LayOutArenaShaders(folder);
        MainRender = &render;
        render.ScreenWidth = 320;
        render.ScreenHeight = 240;
        RenderSettings = TRenderSettings{};
        RenderSettings.ScreenWidth = 320;
        RenderSettings.ScreenHeight = 240;
        GUIVirtualSize = TGUIVirtualSize{};
        ArenaTargets = TArenaTargets{};
        ArenaSettings = TArenaSettings{};
        InitArenaDefaults();
        ArenaSettings.PickingSize = 16;
        ArenaSettings.ShadowMapSize = 16;
        try {
            CreateArenaScene();
        } catch (const TFuzzFatalStop&) {
            std::fprintf(stderr, "arena scene fuzz: the scene cannot be made: %s\n", GetEngineErrorText().c_str());
            made = false;
        }
        // The scene lives for the whole run; it goes, with its passes'
        // targets and shaders, before the run's renderer does.
        std::atexit([] {
            T3D_Render& render = FuzzRender();
            for (T3D_Scene*& scene : render.Scenes) {
                delete scene;
                scene = nullptr;
            }
            FreeFuzzRenderResources(render);
        });
        const std::vector<uint8_t> mesh =
            MeshFiles::MakeMeshFile({MeshFiles::OneTriangleRecord("Rock"), MeshFiles::OneTriangleRecord("Tree")});
        made &= FuzzWriteFile(folder + "Props.D3D", mesh.data(), mesh.size());
        const std::vector<uint8_t> dds = TextureFiles::MakeDDS(0x31545844, 4, 4, 1, std::vector<uint8_t>(8, 0));
        for (const char* name : {"Stone_d.DDS", "Stone_s.DDS", "Stone_n.DDS"})
            made &= FuzzWriteFile(folder + name, dds.data(), dds.size());
        return made;
    }();
    if (!ready || !FuzzWriteFile(folder + "In.qxs", data, size))
        return 0;
    if (!FuzzRefuses([&] { LoadArenaScene(folder + "In.qxs"); })) {
        FuzzCheck(ArenaObjectCount >= 0 && static_cast<size_t>(ArenaObjectCount) <= SceneInfo.Objects.size());
        FuzzRefuses([&] { LoadArenaSceneParams(folder + "In.qxs"); });
    }
    // The scene's passes, targets and shaders stay for the next input; the
    // objects' meshes and textures go with the arena's clearing.
    ClearArenaScene();
    SceneInfo = TSceneInfo{};
    return 0;
}
