// The game's render set-up helpers and its renderer hooks.
#include "scenes/Duskmarch_RenderSetup.h"

#include <algorithm>

#include "engine/QX9_System.h"
#include "model/Hooks.h"
#include "model/Support.h"
#include "render/QX9_Render_Constants.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/resources/QX9_Render_Shaders.h"
#include "render/QX9_Render_Sprites.h"
#include "render/QX9_Render_StateKey.h"
#include "render/resources/QX9_Render_Textures.h"

// Creates and tears down the game's renderer and builds the interface sprites, overlay quads and
// blurred backdrop that are drawn with it. Everything goes through the one MainRender pointer,
// which CreateRender fills and DestroyMainRender clears, with sizes taken from the shared settings
// below. Order matters: CreateGUIQuadMesh makes the mesh that the map and arena quads are
// instances of, and their scene must exist before they are added. The hook class at the end passes
// TRenderHooks calls on to the same renderer.
T3D_Render* MainRender = nullptr;
TRenderSettings RenderSettings;
TGUIVirtualSize GUIVirtualSize;
// Renderer mesh slot shared by the map and arena quads; -1 until CreateGUIQuadMesh has run.
int32_t GUIQuadMesh = -1;
// Unlike GUIQuadMesh, this and ArenaGUIQuad are instance slots inside their own scene, not mesh
// slots.
int32_t MapGUIQuad = -1;
int32_t ArenaGUIQuad = -1;

// While Created is set, another call keeps the renderer object and only runs CreateDevice again
// with the new window and size. DestroyMainRender resets the flag, so the call after it makes a
// new object.
bool CreateRender(HWND window, int32_t width, int32_t height, uint8_t fullscreen)
{
    if (RenderSettings.Created == 0)
        MainRender = new T3D_Render;
    // AntiAliasing acts as a switch here: any value but 0 asks for the renderer's MaxMultisample.
    MainRender->CreateDevice(window, width, height, fullscreen, static_cast<int32_t>(RenderSettings.PresentInterval),
                             RenderSettings.AntiAliasing != 0 ? MainRender->MaxMultisample : 0, D3DFMT_D24S8);
    // Interface sprites without shaders of their own draw with the
    // interface's sprite shaders.
    const std::string spriteVS = InterfaceShadersFolder + "Sprite_VS.bin";
    const std::string spritePS = InterfaceShadersFolder + "Sprite_PS.bin";
    // Both programs must be present; with one missing the renderer's default 2D shaders are left
    // as they were.
    if (!InterfaceShadersFolder.empty() && FileExistsMask(spriteVS) && FileExistsMask(spritePS))
        MainRender->SetDefault2DShaders(spriteVS, spritePS);
    RenderSettings.Created = 1;
    return true;
}

namespace {
// The backdrop sprite and the target texture it was made for, kept between calls of
// DrawBlurredBackdrop so that the sprite is built once per target.
int32_t BlurBackdropSprite = -1;
int32_t BlurBackdropTexture = -1;
} // namespace

// Takes the renderer apart from the outside in: its resources first, then the device, then the
// Direct3D object the device came from. Without a renderer it returns early, so a second call has
// nothing to do.
void DestroyMainRender()
{
    // Forgotten even when there is no renderer: these slots mean nothing in the next one, where
    // the same number could belong to another sprite.
    BlurBackdropSprite = -1;
    BlurBackdropTexture = -1;
    T3D_Render* render = MainRender;
    if (render == nullptr)
        return;
    // Runs from the last slot to the first. The test compares before it decrements, so three slots
    // give 2, 1, 0 and the unsigned counter is never used after wrapping.
    for (size_t slot = render->_r_Meshes.size(); slot-- > 0;)
        render->Mesh_Free(static_cast<int32_t>(slot));
    for (size_t slot = render->Sprites.size(); slot-- > 0;)
        render->Sprite_Free(static_cast<int32_t>(slot));
    // The loop variable is a reference to the list entry, so clearing it leaves null in the list
    // rather than a pointer to a deleted object. The scene and shader loops do the same.
    for (T3D_Font*& font : render->Fonts) {
        delete font;
        font = nullptr;
    }
    for (T3D_Scene*& scene : render->Scenes) {
        delete scene;
        scene = nullptr;
    }
    for (int32_t slot = 0; slot < render->TextureCount; slot++)
        render->Texture_Free(slot, 1);
    for (T3D_Shader*& shader : render->Shaders) {
        delete shader;
        shader = nullptr;
    }
    FreeConstants(render->Constants);
    // Surfaces and vertex declarations hold references to their Direct3D 9 device, which is not
    // destroyed until they are released; hence they go before it.
    for (IDirect3DSurface9** surface : {&render->BackBuffer, &render->DepthSurface})
        if (*surface != nullptr) {
            (*surface)->Release();
            *surface = nullptr;
        }
    for (IDirect3DVertexDeclaration9*& declaration : render->VertexDecls)
        if (declaration != nullptr) {
            declaration->Release();
            declaration = nullptr;
        }
    if (render->Device != nullptr)
        render->Device->Release();
    render->Device = nullptr;
    if (render->Direct3D != nullptr)
        render->Direct3D->Release();
    render->Direct3D = nullptr;
    delete render;
    MainRender = nullptr;
    RenderSettings.Created = 0;
}

// Looks for the suffixed name first, then for the plain one. "Tree_A.TGA" with suffix "_N" and
// extension "DDS" tries "Tree_N.DDS", then "Tree.DDS". out receives the last name tried even when
// the result is false, so callers must check the result before relying on the file.
bool FindFileVariant(const std::string& baseName, const std::string& suffix, const std::string& extension,
                     std::string& out)
{
    std::string name = baseName;
    // The old extension is cut only when a new one is given, and only with the point exactly four
    // characters from the end: ".TGA" goes, ".jpeg" stays.
    if (!extension.empty() && name.size() > 4 && name[name.size() - 4] == '.')
        name.resize(name.size() - 4);
    std::string candidate;
    if (!suffix.empty()) {
        // Drops a one-letter variant mark such as "_A", so that the new suffix replaces it instead
        // of following it. The plain name tried second has lost the mark as well.
        if (name.size() > 2 && name[name.size() - 2] == '_')
            name.resize(name.size() - 2);
        candidate = name + suffix;
    }
    const std::string dotted = extension.empty() || extension[0] == '.' ? extension : "." + extension;
    candidate += dotted;
    if (FileExistsMask(candidate)) {
        out = candidate;
        return true;
    }
    if (!extension.empty())
        candidate = name + dotted;
    out = candidate;
    return FileExistsMask(candidate);
}

// The shaders are set under GUIVirtualSize.TargetName as it stands at this call, so that name has
// to be filled in before the first interface sprite is made.
void CreateInterfaceSprite(int32_t& index)
{
    index = MainRender->Sprite_Add(0, 0);
    T3D_Sprite* sprite = MainRender->Sprite_Get(index);
    sprite->SetShader(InterfaceShadersFolder + "Sprite_VS.bin", GUIVirtualSize.TargetName, 1);
    sprite->SetShader(InterfaceShadersFolder + "Sprite_PS.bin", GUIVirtualSize.TargetName, 0);
    sprite->SetRenderState(RSK_FILTER(0), 0);
    sprite->SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_BLEND));
    sprite->SetRenderState(RSK_SRCBLEND, 2);
    sprite->SetRenderState(RSK_DESTBLEND, 2);
    sprite->SetRenderState(RSK_CULL, 0x4);
}

int32_t NewInterfaceSprite()
{
    int32_t index = -1;
    CreateInterfaceSprite(index);
    return index;
}

// Copies the drawing state field by field into a new slot; -1 when the source slot is empty. A
// field added to T3D_Sprite that affects drawing must be added here too, or clones will look
// different from their source.
int32_t CloneSprite(int32_t index)
{
    const T3D_Sprite* source = MainRender->Sprite_Get(index);
    if (source == nullptr)
        return -1;
    const int32_t clone = MainRender->Sprite_Add(0, 0);
    T3D_Sprite* copy = MainRender->Sprite_Get(clone);
    copy->StateKey = source->StateKey;
    copy->Indices = source->Indices;
    copy->Vertices = source->Vertices;
    copy->DrawBuffer = source->DrawBuffer;
    copy->Width = source->Width;
    copy->Height = source->Height;
    copy->StageTextures = source->StageTextures;
    copy->Texture = source->Texture;
    copy->Shaders = source->Shaders;
    return clone;
}

// Falls back in steps and returns a new sprite each time. "Icons\Sword" becomes "Icons\Sword.TGA",
// then "Icons\Sword.DDS" if that is missing, and at last the interface's "Unknown.tga", so a
// missing picture does not show up in the returned index.
int32_t LoadSprite(const std::string& fileName, uint8_t clamp)
{
    const int32_t index = NewInterfaceSprite();
    std::string name = fileName;
    // Only the name after the last folder decides: a folder such as
    // "My.Mod" has a point but the file still lacks its extension.
    const size_t slash = name.find_last_of('\\');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.find('.') == std::string::npos)
        name += ".TGA";
    if (!FileExistsMask(name) && name.size() >= 4) {
        // Compared in upper case, so "sword.tga" also switches to ".DDS"; a name without ".TGA"
        // switches to ".TGA". Cutting four characters relies on a three-letter extension.
        const bool tga = UpperCaseStr(name).find(".TGA") != std::string::npos;
        name = name.substr(0, name.size() - 4) + (tga ? ".DDS" : ".TGA");
    }
    if (!FileExistsMask(name))
        name = InterfaceFolder + "Unknown.tga";
    T3D_Sprite* sprite = MainRender->Sprite_Get(index);
    sprite->LoadTexture(name, 0);
    // Has to follow LoadTexture: the flag can only go into a stage 0 record that already exists.
    for (T3D_SpriteStageTexture& stage : sprite->StageTextures)
        if (stage.Stage == 0)
            stage.Clamp = clamp;
    return index;
}

// An empty meshName means the first mesh found in the file; further names are ignored. The slot is
// named after that mesh unless slotName is given.
int32_t LoadMesh(int32_t vertexFormat, const std::string& fileName, const std::string& meshName,
                 const std::string& slotName)
{
    TStringArray names;
    if (meshName.empty())
        MainRender->Mesh_FindNames(fileName, names);
    else
        names.push_back(meshName);
    const std::string first = names.empty() ? std::string() : names.front();
    const int32_t slot = MainRender->Mesh_Add(vertexFormat, slotName.empty() ? first : slotName, 1);
    MainRender->Mesh_Load(slot, fileName, first, 2);
    return slot;
}

// Builds a screen-sized quad in pixel coordinates. Direct3D 9 puts pixel centres at whole
// coordinates, so the corners move by half a pixel to line texels up with pixels.
int32_t CreateGUIQuadMesh(int32_t screenWidth, int32_t screenHeight)
{
    GUIQuadMesh = MainRender->Mesh_Add(MESH_SPRITE, "GUI_Quad_Mesh", 1);
    const float w = static_cast<float>(screenWidth), h = static_cast<float>(screenHeight);
    // The bottom V coordinate is the virtual height over its width. A virtual size of 1280 x 720
    // gives 0.5625, the share its picture fills of a target 1280 texels on each side. A width of 0
    // gives 1 and avoids the division.
    const float r = GUIVirtualSize.Width > 0
                        ? static_cast<float>(GUIVirtualSize.Height) / static_cast<float>(GUIVirtualSize.Width)
                        : 1.0f;
    T3D_VertexArray vertices(4);
    const float corners[4][4] = {
        {-0.5f, -0.5f, 0, 0}, {w - 0.5f, -0.5f, 1, 0}, {w - 0.5f, h - 0.5f, 1, r}, {-0.5f, h - 0.5f, 0, r}};
    for (size_t i = 0; i < 4; i++) {
        vertices[i].Position = {corners[i][0], corners[i][1], 0};
        vertices[i].U = corners[i][2];
        vertices[i].V = corners[i][3];
        vertices[i].Color = 0xFFFFFFFFu;
    }
    // The corners run top left, top right, bottom right, bottom left; the two triangles share the
    // diagonal from corner 0 to corner 2.
    MainRender->Mesh_Get(GUIQuadMesh)->ImportGeometry(vertices, {0, 2, 1, 0, 3, 2});
    return GUIQuadMesh;
}

// Picks the scaling program only when the virtual size is in use and differs from the screen in
// either dimension. A 1280 x 720 interface on a 1920 x 1080 screen gets "Scale_PS.bin"; with equal
// sizes the caller's own program is used.
std::string InterfaceOverlayProgram(const std::string& sameSize)
{
    const bool scaled = GUIVirtualSize.Flag != 0 && (GUIVirtualSize.Width != RenderSettings.ScreenWidth ||
                                                     GUIVirtualSize.Height != RenderSettings.ScreenHeight);
    return InterfaceShadersFolder + (scaled ? "Scale_PS.bin" : sameSize);
}

namespace {

// Returns -1 when the virtual size is not in use, the renderer is missing or the scene has not
// been made yet; otherwise the slot of the instance within that scene.
int32_t CreateGUIQuad(const std::string& sceneName, uint32_t groupBits)
{
    if (GUIVirtualSize.Flag == 0 || MainRender == nullptr)
        return -1;
    T3D_Scene* scene = MainRender->Scene_Find(sceneName);
    if (scene == nullptr)
        return -1;
    const int32_t slot = scene->AddMesh(GUIQuadMesh, "GUI_Quad_Mesh");
    T3D_SceneMesh* quad = scene->GetMesh(slot);
    quad->Visible = 1;
    quad->NoCull = 1;
    quad->SortPriority = 15;
    quad->GroupBits = groupBits;
    const T3D_RenderPass* gui = scene->FindPass("GUI");
    // The target of the scene's own "GUI" pass is read once, here, so the pass must have its
    // texture by now. Without such a pass the stage gets -1, no texture.
    quad->StageTextures.push_back({gui != nullptr ? gui->TargetTexture : -1, 0, 1, 1});
    quad->SetRenderState(RSK_CULL, 0);
    quad->SetRenderState(RSK_FILTER(0), 2);
    quad->SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_BLEND));
    quad->SetRenderState(RSK_SRCBLEND, 0);
    quad->SetRenderState(RSK_DESTBLEND, 2);
    // With depth testing and writing off, the overlay is neither hidden by the scene's meshes nor
    // leaves depth that would hide later ones.
    quad->SetRenderState(RSK_DEPTHTEST, 0);
    quad->SetRenderState(RSK_DEPTHWRITE, 0);
    quad->SetShader(InterfaceShadersFolder + "Sprite_VS.bin", "MAIN", 1);
    quad->SetShader(InterfaceOverlayProgram("Sprite_PS.bin"), "MAIN", 0);
    return slot;
}

} // namespace

// A failed attempt leaves MapGUIQuad as it was, so -1 from here never overwrites an earlier slot.
// CreateArenaGUIQuad keeps the same rule.
void CreateMapGUIQuad(uint32_t groupBits)
{
    const int32_t slot = CreateGUIQuad("MAP", groupBits);
    if (slot >= 0)
        MapGUIQuad = slot;
}

void CreateArenaGUIQuad(uint32_t groupBits)
{
    const int32_t slot = CreateGUIQuad("ARENA", groupBits);
    if (slot >= 0)
        ArenaGUIQuad = slot;
}

// ---------------------------------------------------------------------------
// The game's renderer hooks

namespace {

// Looks MainRender up on each call instead of keeping a pointer, so it follows a renderer that is
// made anew. None of the methods tests MainRender, so it must exist whenever a hook is called. The
// sprite, font and mesh setters ignore a slot that holds no object.
class TGameRenderHooks : public TRenderHooks {
public:
    void Texture_SetLoadOptions(int32_t flags, int32_t group) override
    {
        MainRender->Texture_SetLoadOptions(flags, group);
    }
    int32_t Texture_Load(const std::string& file) override { return MainRender->Texture_Load(file); }
    int32_t LoadSprite(const std::string& path, int32_t flag) override
    {
        // The leading :: selects the free function above; without it the method would call itself.
        // The flag becomes the clamp value and keeps only its low 8 bits.
        return ::LoadSprite(path, static_cast<uint8_t>(flag));
    }
    int32_t CloneSprite(int32_t sprite) override { return ::CloneSprite(sprite); }
    void Sprite_SetSize(int32_t sprite, int32_t quad, float width, float height) override
    {
        if (T3D_Sprite* s = MainRender->Sprite_Get(sprite))
            s->SetSize(quad, width, height);
    }
    void Sprite_SetPosition(int32_t sprite, float x, float y) override
    {
        if (T3D_Sprite* s = MainRender->Sprite_Get(sprite))
            s->SetPosition(x, y);
    }
    void Sprite_SetRenderState(int32_t sprite, uint32_t key, uint32_t value) override
    {
        if (T3D_Sprite* s = MainRender->Sprite_Get(sprite))
            s->SetRenderState(key, static_cast<int32_t>(value));
    }
    int32_t Font_Load(const std::string& file) override { return MainRender->Font_Load(file); }
    int32_t Font_Clone(int32_t font) override { return MainRender->Font_Clone(font); }
    void Font_SetColor(int32_t font, int32_t red, int32_t green, int32_t blue) override
    {
        if (T3D_Font* f = MainRender->Font_Get(font))
            f->SetColor(red, green, blue);
    }
    void Font_SetAlpha(int32_t font, int32_t alpha) override
    {
        if (T3D_Font* f = MainRender->Font_Get(font))
            f->SetAlpha(alpha);
    }
    int32_t Mesh_Add(int32_t kind, const std::string& name) override { return MainRender->Mesh_Add(kind, name, 1); }
    void Mesh_FindNames(const std::string& file, std::vector<std::string>& names) override
    {
        TStringArray found;
        MainRender->Mesh_FindNames(file, found);
        // Replaces whatever the caller's list held, so an empty search result empties it.
        names.assign(found.begin(), found.end());
    }
    void Mesh_FindTexture(const std::string& file, const std::string& meshName,
                          std::vector<std::string>& textures) override
    {
        TStringArray found;
        MainRender->Mesh_FindTexture(file, meshName, found);
        textures.assign(found.begin(), found.end());
    }
    void Mesh_Load(int32_t mesh, const std::string& file, int32_t option, const std::string& meshName) override
    {
        // The last two arguments change places: the hook takes the option before the mesh name,
        // the renderer after it.
        MainRender->Mesh_Load(mesh, file, meshName, static_cast<uint8_t>(option));
    }
    void Mesh_SetTexture(int32_t mesh, int32_t stage, int32_t texture) override
    {
        T3D_Mesh* m = MainRender->Mesh_Get(mesh);
        if (m == nullptr)
            return;
        // An existing record for the stage is changed in place and a new one is added only when
        // there is none, so repeated calls do not pile up records for one stage.
        for (T3D_MeshStageTexture& record : m->StageTextures)
            if (record.Stage == stage) {
                record.TextureSlot = texture;
                return;
            }
        m->StageTextures.push_back({texture, 0, stage, 0});
    }
    // Gives direct access to a surface in system memory, for 32-bit colour formats only, so
    // readers can count on 4 bytes per pixel. After true the caller must call RenderTarget_Unlock
    // and stop using Bits then; after false nothing is locked and lock is unchanged.
    bool RenderTarget_LockRead(int32_t target, TRenderTargetLock& lock) override
    {
        T3D_Texture* texture = TextureAt(*MainRender, target);
        if (texture == nullptr || texture->OffscreenSurface == nullptr ||
            (texture->Format != D3DFMT_A8R8G8B8 && texture->Format != D3DFMT_X8R8G8B8))
            return false;
        D3DLOCKED_RECT locked;
        if (texture->OffscreenSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK)
            return false;
        lock.Bits = static_cast<const uint8_t*>(locked.pBits);
        // Bytes from one row to the next, which may be more than Width * 4; readers must step rows
        // by this value.
        lock.Pitch = locked.Pitch;
        lock.Width = texture->DeviceWidth;
        lock.Height = texture->DeviceHeight;
        return true;
    }
    void RenderTarget_Unlock(int32_t target) override
    {
        if (T3D_Texture* texture = TextureAt(*MainRender, target))
            if (texture->OffscreenSurface != nullptr)
                texture->OffscreenSurface->UnlockRect();
    }
};

TGameRenderHooks GameRenderHooks;

} // namespace

// Does nothing without a renderer, so it belongs after CreateRender.
void InstallGameRenderHooks()
{
    if (MainRender != nullptr)
        SetRenderHooks(&GameRenderHooks);
}

// DestroyMainRender does not do this itself. Call it first, or a later hook call would go through
// a null MainRender.
void RemoveGameRenderHooks()
{
    SetRenderHooks(nullptr);
}

int32_t MakeBlurBackdropSprite(const T3D_RenderPass& blur)
{
    const int32_t index = NewInterfaceSprite();
    T3D_Sprite* sprite = MainRender != nullptr ? MainRender->Sprite_Get(index) : nullptr;
    if (sprite == nullptr)
        return index;
    // Comes before the UV calculation, which divides by the sprite's Width and Height and needs
    // them to be those of the target.
    sprite->SetTexture(blur.TargetTexture, 0);
    // The pass draws into the top left of its target, which may be larger
    // (a square): the sprite takes only that part.
    const float u = sprite->Width > 0 ? std::min(1.0f, static_cast<float>(blur.Width) / sprite->Width) : 1.0f;
    // A 480 x 270 pass in a 512 x 512 target gives u = 0.9375 and v of about 0.527. The limit of 1
    // keeps the sprite from reading past the target's edge.
    const float v = sprite->Height > 0 ? std::min(1.0f, static_cast<float>(blur.Height) / sprite->Height) : 1.0f;
    // The sprite covers the virtual size where one is set and the real screen otherwise.
    const int32_t width = GUIVirtualSize.Width > 0 ? GUIVirtualSize.Width : RenderSettings.ScreenWidth;
    const int32_t height = GUIVirtualSize.Height > 0 ? GUIVirtualSize.Height : RenderSettings.ScreenHeight;
    sprite->SetSize(0, static_cast<float>(width), static_cast<float>(height));
    sprite->SetUV(0, 0, 0, u, v);
    return index;
}

void SetSceneBlur(int32_t scene, bool on)
{
    if (MainRender == nullptr)
        return;
    if (T3D_Scene* s = MainRender->Scene_Get(scene))
        s->EnablePass("BLUR", on ? 1 : 0);
}

// Renders the "2D" scene once with BLUR as its only enabled pass, then turns the others on again.
// BLUR itself ends disabled, whatever its state was before.
void RenderBlurAlone(const std::vector<TRect>& shown)
{
    T3D_Scene* scene = MainRender != nullptr ? MainRender->Scene_Find("2D") : nullptr;
    T3D_RenderPass* blur = scene != nullptr ? scene->FindPass("BLUR") : nullptr;
    if (blur == nullptr)
        return;
    std::vector<int32_t> others;
    for (int32_t i = 0; i < scene->PassCount; i++) {
        const T3D_RenderPass* pass = scene->Passes[static_cast<size_t>(i)];
        // Only passes that are enabled now are noted. One that was already off must not be in the
        // list, or the last loop would turn it on.
        if (pass != nullptr && pass != blur && scene->PassEnabled[static_cast<size_t>(i)] != 0) {
            others.push_back(i);
            scene->EnablePassAt(i, 0);
        }
    }
    // Drawn for some texels, the target holds the blur there alone: the
    // part is in the pass's digest, so the next drawing for all of it is a
    // new one.
    blur->ShownPart = shown;
    scene->EnablePass("BLUR", 1);
    scene->Render(false);
    scene->EnablePass("BLUR", 0);
    // Cleared after the drawing so that the restriction does not carry over to the next render of
    // this pass.
    blur->ShownPart.clear();
    // Only the drawing used the target's depth; the blurred picture stays.
    ReleaseTargetStorage(*MainRender, blur->TargetTexture, false);
    for (const int32_t i : others)
        scene->EnablePassAt(i, 1);
}

// Draws the finished blur picture of the "2D" scene into the given scene. It does not render the
// blur, so the BLUR pass must have been drawn beforehand; with no pass or no target it draws
// nothing.
void DrawBlurredBackdrop(int32_t scene)
{
    T3D_Scene* flat = MainRender != nullptr ? MainRender->Scene_Find("2D") : nullptr;
    const T3D_RenderPass* blur = flat != nullptr ? flat->FindPass("BLUR") : nullptr;
    if (blur == nullptr || blur->TargetTexture < 0)
        return;
    // A new target needs a new sprite; the renderer's end forgets it.
    if (BlurBackdropTexture != blur->TargetTexture || MainRender->Sprite_Get(BlurBackdropSprite) == nullptr) {
        BlurBackdropTexture = blur->TargetTexture;
        BlurBackdropSprite = MakeBlurBackdropSprite(*blur);
        // After a failed creation the slot still yields no sprite, so the next call tries again
        // even though the target is unchanged.
        if (MainRender->Sprite_Get(BlurBackdropSprite) == nullptr)
            return;
    }
    MainRender->Sprite_Draw(scene, BlurBackdropSprite, 0, 0, -1);
}
