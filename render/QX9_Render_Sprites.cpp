// Sprites, RotatePoint2D and the sprite registry and 2D draw-list operations
// of T3D_Render.
#include "render/QX9_Render_Sprites.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_StateKey.h"
#include "render/resources/QX9_Render_Textures.h"

namespace {

constexpr long double PiL = 3.14159265358979323846264338327950288L;

// Only the low 8 bits of alpha survive the shift: 300 becomes 44 and -1 becomes 255.
uint32_t WithAlpha(uint32_t colour, int32_t alpha)
{
    return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}

} // namespace

// Goes through polar form, with the angle in radians. On a screen whose y runs down a positive
// angle turns clockwise: (10, 0) about the origin by a quarter turn lands on (0, 10). The sums run
// in long double and are rounded to float once, at the end.
TVec2 RotatePoint2D(float x, float y, float cx, float cy, float angle)
{
    const long double dx = static_cast<long double>(x) - cx, dy = static_cast<long double>(y) - cy;
    const long double r = std::sqrt(dx * dx + dy * dy);
    long double phi;
    if (x != cx) {
        phi = std::atan(dy / dx);
        // atan covers only the right half plane, so points left of the centre need half a turn
        // more. Points straight above or below take the other branch, as dx would be a zero
        // divisor; at the centre itself r is 0 and phi has no effect.
        if (x < cx)
            phi += PiL;
    } else {
        phi = y >= cy ? PiL / 2 : -PiL / 2;
    }
    return {static_cast<float>(cx + r * std::cos(phi + angle)), static_cast<float>(cy + r * std::sin(phi + angle))};
}

// A new sprite starts with one opaque white quad at the origin that spans the whole texture, so
// the calls that work on quad 0 have something to act on at once.
T3D_Sprite::T3D_Sprite(T3D_Render* owner, int32_t width, int32_t height) : Owner(owner)
{
    Constants.Priority = 1;
    AddQuad(255, static_cast<float>(width), static_cast<float>(height), 0, 0, 0, 0, 1, 1);
}

// Takes the bounding box of all vertices, so gaps between quads count as size. Methods that move
// corners unevenly have to call it afterwards, as SetSize divides by Width and Height. Without the
// early return an empty sprite would come out at -2000000.
void T3D_Sprite::UpdateSize()
{
    if (Vertices.empty()) {
        Width = 0;
        Height = 0;
        return;
    }
    float minX = 1000000, minY = 1000000, maxX = -1000000, maxY = -1000000;
    for (const T3D_SpriteVertex& v : Vertices) {
        minX = std::min(minX, v.X);
        minY = std::min(minY, v.Y);
        maxX = std::max(maxX, v.X);
        maxY = std::max(maxY, v.Y);
    }
    Width = maxX - minX;
    Height = maxY - minY;
}

// Corners run top left, top right, bottom right, bottom left, and the other quad methods rely on
// that order. Indices are 16 bits wide, which reaches 65536 vertices or 16384 quads. Growing the
// vector can move it, so a pointer from Quad must not be held across this call.
void T3D_Sprite::AddQuad(int32_t alpha, float width, float height, float x, float y, float uL, float vT, float uR,
                         float vB)
{
    const uint16_t base = static_cast<uint16_t>(Vertices.size());
    const uint32_t colour = WithAlpha(0xFFFFFFFFu, alpha);
    Vertices.push_back({x, y, 0, 1, uL, vT, colour});
    Vertices.push_back({x + width, y, 0, 1, uR, vT, colour});
    Vertices.push_back({x + width, y + height, 0, 1, uR, vB, colour});
    Vertices.push_back({x, y + height, 0, 1, uL, vB, colour});
    // Two triangles share the diagonal from corner 0 to corner 2; the second quad gets 4, 6, 5 and
    // 4, 7, 6.
    for (uint16_t offset : {0, 2, 1, 0, 3, 2})
        Indices.push_back(static_cast<uint16_t>(base + offset));
    UpdateSize();
}

// Textures, shaders and render state stay, so quads added next are drawn with them. Until then
// Sprite_Draw queues nothing for this sprite, because Indices is empty.
void T3D_Sprite::Clear()
{
    Vertices.clear();
    Indices.clear();
    DrawBuffer.clear();
    Width = 0;
    Height = 0;
}

// Corner 0 is the anchor and the other three are rebuilt from it, which makes a rotated quad
// upright again. The caller checks that the quad exists and brings Width and Height up to date.
void T3D_Sprite::PlaceCorners(int32_t quad, float width, float height)
{
    T3D_SpriteVertex* q = Quad(quad);
    q[1].X = q[0].X + width;
    q[2].X = q[0].X + width;
    q[1].Y = q[0].Y;
    q[2].Y = q[0].Y + height;
    q[3].X = q[0].X;
    q[3].Y = q[0].Y + height;
}

// Puts the quad back at the origin, so a position has to be set after this call.
void T3D_Sprite::SetQuad(int32_t alpha, int32_t quad, float width, float height, float uL, float vT, float uR, float vB)
{
    if (!HasQuad(quad))
        return;
    T3D_SpriteVertex* q = Quad(quad);
    const float xy[4][2] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
    const float uv[4][2] = {{uL, vT}, {uR, vT}, {uR, vB}, {uL, vB}};
    for (int32_t i = 0; i < 4; i++) {
        q[i].X = xy[i][0];
        q[i].Y = xy[i][1];
        q[i].U = uv[i][0];
        q[i].V = uv[i][1];
        // 255 means that the colour is left alone, not that the quad turns opaque: a quad at alpha
        // 100 stays at 100.
        if (alpha != 255) {
            q[i].Color = WithAlpha(q[i].Color, alpha);
            q[i].Z = 0;
            q[i].Rhw = 1;
        }
    }
    UpdateSize();
}

void T3D_Sprite::SetUV(int32_t quad, float uL, float vT, float uR, float vB)
{
    if (!HasQuad(quad))
        return;
    T3D_SpriteVertex* q = Quad(quad);
    q[0].U = uL, q[0].V = vT;
    q[1].U = uR, q[1].V = vT;
    q[2].U = uR, q[2].V = vB;
    q[3].U = uL, q[3].V = vB;
}

void T3D_Sprite::SetAlpha(int32_t alpha, int32_t quad)
{
    if (quad == -1) {
        for (T3D_SpriteVertex& v : Vertices)
            v.Color = WithAlpha(v.Color, alpha);
        return;
    }
    if (!HasQuad(quad))
        return;
    for (int32_t i = 0; i < 4; i++)
        Quad(quad)[i].Color = WithAlpha(Quad(quad)[i].Color, alpha);
}

void T3D_Sprite::SetColor(uint32_t rgb, int32_t quad)
{
    // The colour is added to the kept alpha, so rgb must have an empty top byte: 0x01FF0000 on
    // alpha 0x80 would give alpha 0x81.
    auto recolour = [rgb](T3D_SpriteVertex& v) { v.Color = rgb + (v.Color & 0xFF000000u); };
    if (quad == -1) {
        std::for_each(Vertices.begin(), Vertices.end(), recolour);
        return;
    }
    if (HasQuad(quad))
        std::for_each(Quad(quad), Quad(quad) + 4, recolour);
}

// The frame is given in texels of the device texture: 64 x 32 at (128, 0) in a 256 x 256 texture
// gives u 0.5 to 0.75 and v 0 to 0.125. Corner 0 stays where it is.
void T3D_Sprite::SetFrame(int32_t width, int32_t height, int32_t x, int32_t y, int32_t quad)
{
    const T3D_Texture* texture = TextureAt(*Owner, Texture);
    // Without a texture there is no pixel grid to cut from.
    if (texture == nullptr || texture->DeviceWidth <= 0 || texture->DeviceHeight <= 0 || !HasQuad(quad))
        return;
    const float w = static_cast<float>(texture->DeviceWidth), h = static_cast<float>(texture->DeviceHeight);
    // The far edges in 64 bits: a frame near the end of the 32-bit range
    // must not wrap to the other side of the texture.
    SetUV(quad, static_cast<float>(x) / w, static_cast<float>(y) / h, static_cast<float>(int64_t{x} + width) / w,
          static_cast<float>(int64_t{y} + height) / h);
    PlaceCorners(quad, static_cast<float>(width), static_cast<float>(height));
    // The size becomes that of the frame even when the sprite has more quads; the next UpdateSize
    // returns to the bounding box.
    Width = static_cast<float>(width);
    Height = static_cast<float>(height);
}

// Frames count from 0 along the rows: with 64 x 32 cells in a texture 256 wide there are 4
// columns, and frame 6 sits at (128, 32). The row is not checked against the texture's height.
void T3D_Sprite::SetFrameIndex(int32_t width, int32_t height, int32_t frame, int32_t quad)
{
    const T3D_Texture* texture = TextureAt(*Owner, Texture);
    // A cell of no size, or wider than the texture, has no grid position.
    if (texture == nullptr || width <= 0 || height <= 0)
        return;
    const int32_t columns = texture->DeviceWidth / width;
    if (columns < 1)
        return;
    SetFrame(width, height, frame % columns * width, frame / columns * height, quad);
}

// A negative texture binds nothing and only fits quad 0 to the current stage 0 texture again. The
// fit places the quad at the origin, so the position has to be set afterwards. When the texture
// has no size yet the binding stays and the corners are left alone.
void T3D_Sprite::SetTexture(int32_t texture, int32_t stage)
{
    if (texture >= 0)
        SetStageTexture(texture, stage, 0);
    else
        texture = Texture;
    const T3D_Texture* image = TextureAt(*Owner, texture);
    if (image == nullptr || image->DeviceWidth <= 0 || image->DeviceHeight <= 0)
        return;
    const float w = static_cast<float>(image->ImageWidth), h = static_cast<float>(image->ImageHeight);
    // The image may fill only part of the device texture: 100 x 50 in 128 x 64 ends at u and v
    // 0.78125, which keeps the unused border out of the quad.
    const float su = w / static_cast<float>(image->DeviceWidth), sv = h / static_cast<float>(image->DeviceHeight);
    // A sprite of several quads has its first quad fitted; the others stay.
    if (QuadCount() >= 1) {
        T3D_SpriteVertex* q = Quad(0);
        const float xy[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        const float uv[4][2] = {{0, 0}, {su, 0}, {su, sv}, {0, sv}};
        for (int32_t i = 0; i < 4; i++) {
            q[i].X = xy[i][0];
            q[i].Y = xy[i][1];
            q[i].U = uv[i][0];
            q[i].V = uv[i][1];
        }
    }
    UpdateSize();
}

void T3D_Sprite::LoadTexture(const std::string& fileName, int32_t stage, bool onFirstUse)
{
    // LoadStageTexture already stores the binding; SetTexture finds the same stage record, so no
    // second one appears, and adds the fit.
    SetTexture(LoadStageTexture(fileName, stage, 0, onFirstUse), stage);
}

// Each stage has one record, and clamp is taken only when that record is created. Texture repeats
// the stage 0 entry, which SetFrame and SetFrameIndex measure against.
void T3D_Sprite::SetStageTexture(int32_t texture, int32_t stage, uint8_t clamp)
{
    auto record = std::find_if(StageTextures.begin(), StageTextures.end(),
                               [stage](const T3D_SpriteStageTexture& r) { return r.Stage == stage; });
    if (record != StageTextures.end())
        record->TextureIndex = texture;
    else
        StageTextures.push_back({texture, clamp, stage});
    if (stage == 0)
        Texture = texture;
}

int32_t T3D_Sprite::LoadStageTexture(const std::string& fileName, int32_t stage, uint8_t clamp, bool onFirstUse)
{
    const int32_t texture = Owner->Texture_Load(fileName, onFirstUse);
    SetStageTexture(texture, stage, clamp);
    return texture;
}

// Records are keyed by pass name and kind together, so one pass can hold a vertex and a pixel
// shader for this sprite, and setting either again replaces only that one.
void T3D_Sprite::SetShader(const std::string& fileName, const std::string& passName, uint8_t kind)
{
    const int32_t shader = Owner->Shader_Load(fileName, kind);
    for (T3D_SpriteShader& record : Shaders)
        if (record.PassName == passName && record.Kind == kind) {
            record.ShaderIndex = shader;
            return;
        }
    Shaders.push_back({passName, shader, kind});
}

void T3D_Sprite::SetRenderState(uint32_t field, int32_t value)
{
    RenderStateKeySet(field, value, StateKey);
}

// Turns the stored corners themselves, so repeated calls add up. Width and Height become the
// upright box around the result: a 10 x 10 square turned by 45 degrees measures about 14.14.
void T3D_Sprite::Rotate(float cx, float cy, float angle)
{
    const size_t complete = static_cast<size_t>(QuadCount()) * 4;
    for (size_t i = 0; i < complete; i++) {
        const TVec2 p = RotatePoint2D(Vertices[i].X, Vertices[i].Y, cx, cy, angle);
        Vertices[i].X = p.x;
        Vertices[i].Y = p.y;
    }
    UpdateSize();
}

// Turns quad 0 alone, counter-clockwise on screen when direction is true, and keeps its top left
// corner in place. A 4 x 2 quad becomes 2 x 4.
void T3D_Sprite::Rotate90(bool direction)
{
    if (Vertices.size() < 4)
        return;
    T3D_SpriteVertex* q = Quad(0);
    const float x0 = q[0].X, y0 = q[0].Y;
    auto turn = [direction](float dx, float dy) { return direction ? TVec2{dy, -dx} : TVec2{-dy, dx}; };
    const TVec2 e1 = turn(q[1].X - x0, q[1].Y - y0);
    const TVec2 e3 = turn(q[3].X - x0, q[3].Y - y0);
    q[1].X = x0 + e1.x, q[1].Y = y0 + e1.y;
    q[2].X = x0 + e1.x + e3.x, q[2].Y = y0 + e1.y + e3.y;
    q[3].X = x0 + e3.x, q[3].Y = y0 + e3.y;
    // After the turn another corner is top left, so the vertices are renumbered to restore the
    // corner order. Whole vertices move, so texture coordinates and colours travel with their
    // corners. For the 4 x 2 quad at the origin old corner 1, now at (0, -4), becomes corner 0,
    // and the shift by (0, 4) brings it back to the origin.
    const T3D_SpriteVertex old[4] = {q[0], q[1], q[2], q[3]};
    for (int32_t i = 0; i < 4; i++)
        q[i] = direction ? old[(i + 1) % 4] : old[(i + 3) % 4];
    const float mx = x0 - q[0].X, my = y0 - q[0].Y;
    for (int32_t i = 0; i < 4; i++) {
        q[i].X += mx;
        q[i].Y += my;
    }
    UpdateSize();
}

// Swaps texture coordinates and leaves the corners alone, so the size holds and a second call
// undoes the first.
void T3D_Sprite::FlipQuad(int32_t quad, bool horizontal, bool vertical)
{
    if (!HasQuad(quad))
        return;
    T3D_SpriteVertex* q = Quad(quad);
    if (horizontal) {
        std::swap(q[0].U, q[1].U);
        std::swap(q[3].U, q[2].U);
    }
    if (vertical) {
        std::swap(q[0].V, q[3].V);
        std::swap(q[1].V, q[2].V);
    }
}

// Each quad is mirrored in its own place; the quads do not change places with each other.
void T3D_Sprite::Flip(bool horizontal, bool vertical)
{
    for (int32_t quad = 0; quad < QuadCount(); quad++)
        FlipQuad(quad, horizontal, vertical);
}

void T3D_Sprite::ScaleQuad(int32_t quad, float sx, float sy)
{
    if (!HasQuad(quad))
        return;
    // Quad 0 stands for the whole sprite: all vertices scale about its first corner, so the layout
    // grows with it. Another quad scales alone about its own corner 0. Factors apply to the
    // present size, so 2 given twice makes 4.
    if (quad == 0) {
        const float x0 = Vertices[0].X, y0 = Vertices[0].Y;
        for (T3D_SpriteVertex& v : Vertices) {
            v.X = x0 + sx * (v.X - x0);
            v.Y = y0 + sy * (v.Y - y0);
        }
    } else {
        T3D_SpriteVertex* q = Quad(quad);
        for (int32_t i : {1, 2})
            q[i].X = q[0].X + sx * (q[i].X - q[0].X);
        for (int32_t i : {2, 3})
            q[i].Y = q[0].Y + sy * (q[i].Y - q[0].Y);
    }
    UpdateSize();
}

void T3D_Sprite::MoveQuad(int32_t quad, float x, float y)
{
    if (!HasQuad(quad))
        return;
    T3D_SpriteVertex* q = Quad(quad);
    const float dx = x - q[0].X, dy = y - q[0].Y;
    for (int32_t i = 0; i < 4; i++) {
        q[i].X += dx;
        q[i].Y += dy;
    }
    UpdateSize();
}

// Shifts all quads by one offset, so their layout and the size stay and UpdateSize is not needed.
// The position adds to the one given to FillDrawBuffer.
void T3D_Sprite::SetPosition(float x, float y)
{
    if (Vertices.size() < 4)
        return;
    const float dx = x - Vertices[0].X, dy = y - Vertices[0].Y;
    for (T3D_SpriteVertex& v : Vertices) {
        v.X += dx;
        v.Y += dy;
    }
}

// -1 means the whole sprite, which for a single quad is the same as quad 0. Several quads are
// stretched from their top left: two quads of width 10 side by side, set to width 30, meet at 15
// instead of 10.
void T3D_Sprite::SetSize(int32_t quad, float width, float height)
{
    if (quad == -1 && QuadCount() == 1)
        quad = 0;
    if (quad >= 0) {
        if (!HasQuad(quad))
            return;
        PlaceCorners(quad, width, height);
    } else if (quad == -1 && QuadCount() > 1) {
        float mx = Vertices[0].X, my = Vertices[0].Y;
        for (const T3D_SpriteVertex& v : Vertices) {
            mx = std::min(mx, v.X);
            my = std::min(my, v.Y);
        }
        // A sprite without extent in a direction has nothing to stretch.
        if (width != Width && Width != 0)
            for (T3D_SpriteVertex& v : Vertices)
                v.X = mx + width * (v.X - mx) / Width;
        if (height != Height && Height != 0)
            for (T3D_SpriteVertex& v : Vertices)
                v.Y = my + height * (v.Y - my) / Height;
    }
    UpdateSize();
}

// Keeps the texels at their size and shows more or less of the texture: a quad 10 wide showing u 0
// to 0.5 shows 0 to 1 at width 20.
void T3D_Sprite::ResizeQuadKeepScale(int32_t quad, float width, float height)
{
    if (!HasQuad(quad))
        return;
    T3D_SpriteVertex* q = Quad(quad);
    const float oldWidth = q[1].X - q[0].X, oldHeight = q[3].Y - q[0].Y;
    // A quad of no width or height keeps its texture edge in that direction.
    const float fu = oldWidth != 0 ? width / oldWidth : 1, fv = oldHeight != 0 ? height / oldHeight : 1;
    // Both edges are scaled as U and V pairs, so a quad turned by Rotate90, whose top edge runs
    // along V, works too. The old extent has to be read before PlaceCorners overwrites it.
    const float uEdgeU = (q[1].U - q[0].U) * fu, uEdgeV = (q[1].V - q[0].V) * fu;
    const float vEdgeU = (q[3].U - q[0].U) * fv, vEdgeV = (q[3].V - q[0].V) * fv;
    q[1].U = q[0].U + uEdgeU, q[1].V = q[0].V + uEdgeV;
    q[3].U = q[0].U + vEdgeU, q[3].V = q[0].V + vEdgeV;
    q[2].U = q[0].U + uEdgeU + vEdgeU, q[2].V = q[0].V + uEdgeV + vEdgeV;
    PlaceCorners(quad, width, height);
    UpdateSize();
}

// Works on a copy, so one sprite can be drawn at many places without its own corners drifting.
// Each call overwrites DrawBuffer, so it has to be used before the next. A negative alpha keeps
// the vertices' own.
void T3D_Sprite::FillDrawBuffer(int32_t x, int32_t y, int32_t alpha)
{
    DrawBuffer = Vertices;
    // Direct3D 9 puts pixel centres on whole coordinates, so half a pixel is taken off to line
    // texels up with pixels.
    const float dx = static_cast<float>(x) - 0.5f, dy = static_cast<float>(y) - 0.5f;
    for (T3D_SpriteVertex& v : DrawBuffer) {
        v.X += dx;
        v.Y += dy;
        if (alpha >= 0)
            v.Color = WithAlpha(v.Color, alpha & 0xFF);
    }
}

// ---------------------------------------------------------------------------
// The registry and the draw lists

int32_t T3D_Render::Sprite_Add(int32_t width, int32_t height)
{
    // The sprite is built before the lock is taken, which keeps the locked part down to the slot
    // list and the count.
    auto* sprite = new T3D_Sprite(this, width, height);
    std::lock_guard<TCriticalSection> lock(SlotsLock);
    const size_t slot = TakeFreeSlot(Sprites);
    Sprites[slot] = sprite;
    SpriteCount++;
    return static_cast<int32_t>(slot);
}

// The lock covers the lookup only. The pointer returned is good until Sprite_Free deletes the
// sprite, so callers must not hold it across that.
T3D_Sprite* T3D_Render::Sprite_Get(int32_t index) const
{
    std::lock_guard<TCriticalSection> lock(SlotsLock);
    if (index < 0 || static_cast<size_t>(index) >= Sprites.size())
        return nullptr;
    return Sprites[static_cast<size_t>(index)];
}

void T3D_Render::Sprite_Free(int32_t index)
{
    T3D_Sprite* sprite = nullptr;
    {
        std::lock_guard<TCriticalSection> lock(SlotsLock);
        if (index < 0 || static_cast<size_t>(index) >= Sprites.size() || Sprites[static_cast<size_t>(index)] == nullptr)
            return;
        sprite = Sprites[static_cast<size_t>(index)];
        // The slot is emptied, not erased, so the sprites behind it keep their numbers. Once it is
        // empty Sprite_Get cannot hand the sprite out, and the delete can run outside the lock.
        Sprites[static_cast<size_t>(index)] = nullptr;
        DropTrailingFreeSlots(Sprites);
        SpriteCount--;
    }
    delete sprite;
}

// The item holds the sprite's number and no vertices, so the sprite has to stay alive until the
// scene has drawn its list.
void T3D_Render::Sprite_Draw(int32_t scene, int32_t sprite, int32_t x, int32_t y, int32_t alpha)
{
    const T3D_Sprite* drawn = Sprite_Get(sprite);
    T3D_Scene* target = scene >= 0 ? Scene_Get(scene) : nullptr;
    if (drawn == nullptr || drawn->Indices.empty() || target == nullptr)
        return;
    T2DDrawItem item;
    item.Kind = DRAWITEM_SPRITE;
    item.Values[0] = sprite;
    item.Values[1] = x;
    item.Values[2] = y;
    item.Values[3] = alpha;
    target->AddDrawItem(item);
}

void T3D_Render::ClipRect_Push(int32_t scene, int32_t left, int32_t top, int32_t right, int32_t bottom, bool intersect)
{
    T3D_Scene* target = scene >= 0 ? Scene_Get(scene) : nullptr;
    if (target == nullptr)
        return;
    TRect rect{left, top, right, bottom};
    // Only the top entry is compared: (50, 50, 200, 200) pushed over (0, 0, 100, 100) becomes (50,
    // 50, 100, 100). Rectangles that do not meet leave Left beyond Right or Top beyond Bottom,
    // stored as they are. Without intersect the new rectangle replaces the outer one.
    if (intersect && target->ClipDepth > 0) {
        const TRect& top_ = target->ClipStack[static_cast<size_t>(target->ClipDepth - 1)];
        rect.Left = std::max(rect.Left, top_.Left);
        rect.Top = std::max(rect.Top, top_.Top);
        rect.Right = std::min(rect.Right, top_.Right);
        rect.Bottom = std::min(rect.Bottom, top_.Bottom);
    }
    target->AddDrawItem({DRAWITEM_CLIP, {rect.Left, rect.Top, rect.Right, rect.Bottom}});
    // ClipDepth, not the vector's size, says how many entries count; those above it are left over
    // from earlier pushes and are overwritten here.
    if (static_cast<size_t>(target->ClipDepth) >= target->ClipStack.size())
        target->ClipStack.resize(static_cast<size_t>(target->ClipDepth) + 1);
    target->ClipStack[static_cast<size_t>(target->ClipDepth)] = rect;
    target->ClipDepth++;
}

void T3D_Render::ClipRect_Pop(int32_t scene)
{
    T3D_Scene* target = scene >= 0 ? Scene_Get(scene) : nullptr;
    if (target == nullptr)
        return;
    if (target->ClipDepth > 0)
        target->ClipDepth--;
    // The list is walked in order, so a pop has to queue the rectangle that applies again. Four
    // times -1 stands for an empty stack.
    T2DDrawItem item{DRAWITEM_CLIP, {-1, -1, -1, -1}};
    if (target->ClipDepth > 0) {
        const TRect& rect = target->ClipStack[static_cast<size_t>(target->ClipDepth - 1)];
        item.Values[0] = rect.Left;
        item.Values[1] = rect.Top;
        item.Values[2] = rect.Right;
        item.Values[3] = rect.Bottom;
    }
    target->AddDrawItem(item);
}

// Keeps the pointers, not the values, so the variables must outlive their use here, and the cursor
// can follow them without another call. A null pointer leaves the earlier one in place, while the
// sprite is replaced each time.
void T3D_Render::SetCursor(int32_t sprite, const int32_t* x, const int32_t* y, const uint8_t* visible)
{
    CursorSprite = sprite;
    if (x != nullptr)
        CursorX = x;
    if (y != nullptr)
        CursorY = y;
    if (visible != nullptr)
        CursorVisible = visible;
}

void T3D_Render::SetDefault2DShaders(const std::string& vertexFile, const std::string& pixelFile)
{
    // The second argument is the shader kind, 1 for vertex and 0 for pixel, the same numbers that
    // T3D_Sprite::SetShader passes on.
    Default2DVertexShader = Shader_Load(vertexFile, 1);
    Default2DPixelShader = Shader_Load(pixelFile, 0);
}
