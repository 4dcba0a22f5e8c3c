// Render-state keys and the texture stage cache.
#include "render/QX9_Render_StateKey.h"

namespace {

// How far a field's small-number setting is shifted; -1 for the fields whose
// settings are given in place.
int32_t SettingShift(uint32_t fieldMask)
{
    // Each number is the position of the field's lowest bit: RSK_COLORWRITE is 0x01000000, bit 24,
    // so a setting of 1 shifted by 24 lands on it.
    switch (fieldMask) {
    case RSK_DEPTHWRITE:
        return 4;
    case RSK_DEPTHTEST:
        return 5;
    case RSK_COLORWRITE:
        return 24;
    case RSK_SRCBLEND:
        return 28;
    case RSK_DESTBLEND:
        return 30;
    default:
        break;
    }
    // Each sampler's filter takes two bits from bit 8 up, so sampler 3 has the mask 0xC000 and the
    // shift 14.
    for (uint32_t s = 0; s < 8; s++)
        if (fieldMask == RSK_FILTER(s))
            return static_cast<int32_t>(8 + 2 * s);
    return -1;
}

void Set(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, DWORD value)
{
    device->SetRenderState(state, value);
}

// Sets up what the alpha-tested modes share. The reference value is left to the caller, since it
// is what tells those modes apart.
void ApplyAlphaTest(IDirect3DDevice9* device)
{
    Set(device, D3DRS_ALPHABLENDENABLE, FALSE);
    Set(device, D3DRS_ALPHATESTENABLE, TRUE);
    Set(device, D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
}

void ApplyAlphaMode(IDirect3DDevice9* device, int32_t& currentAlphaMode, uint32_t mode)
{
    switch (mode) {
    case RSK_ALPHA_OPAQUE:
        Set(device, D3DRS_ALPHATESTENABLE, FALSE);
        Set(device, D3DRS_ALPHABLENDENABLE, FALSE);
        break;
    case RSK_ALPHA_BLEND:
        Set(device, D3DRS_ALPHATESTENABLE, FALSE);
        Set(device, D3DRS_ALPHABLENDENABLE, TRUE);
        Set(device, D3DRS_BLENDOP, D3DBLENDOP_ADD);
        break;
    case RSK_ALPHA_TEST128:
        ApplyAlphaTest(device);
        Set(device, D3DRS_ALPHAREF, 128);
        break;
    case RSK_ALPHA_TEST1:
        ApplyAlphaTest(device);
        Set(device, D3DRS_ALPHAREF, 1);
        break;
    case RSK_ALPHA_TEST255:
        ApplyAlphaTest(device);
        Set(device, D3DRS_ALPHAREF, 255);
        break;
    case RSK_ALPHA_COVERAGE:
        // Both vendor switches: whichever the driver knows takes effect.
        ApplyAlphaTest(device);
        Set(device, D3DRS_ADAPTIVETESS_Y, D3DFOURCC_ATOC);
        Set(device, D3DRS_POINTSIZE, D3DFOURCC_A2M1);
        break;
    // No reference value is set for these two, so the one already on the device stays in force.
    default: // 0xC000000, 0xE000000
        ApplyAlphaTest(device);
        break;
    }
    // The two coverage switches live in states that no other mode touches, so they would stay on
    // after a change of mode. They are turned off just when coverage was the mode applied last,
    // which is why currentAlphaMode must be updated after this test and not before.
    if (mode != RSK_ALPHA_COVERAGE && static_cast<uint32_t>(currentAlphaMode) == RSK_ALPHA_COVERAGE) {
        Set(device, D3DRS_ADAPTIVETESS_Y, 0);
        Set(device, D3DRS_POINTSIZE, D3DFOURCC_A2M0);
    }
    currentAlphaMode = static_cast<int32_t>(mode);
}

void ApplyFilter(IDirect3DDevice9* device, DWORD stage, uint32_t setting, uint32_t maxAnisotropy)
{
    static constexpr DWORD Filters[3] = {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC};
    // A two-bit field can also hold 3, which has no entry in Filters; the sampler then keeps its
    // filters.
    if (setting > 2)
        return;
    device->SetSamplerState(stage, D3DSAMP_MIPFILTER, Filters[setting]);
    device->SetSamplerState(stage, D3DSAMP_MAGFILTER, Filters[setting]);
    device->SetSamplerState(stage, D3DSAMP_MINFILTER, Filters[setting]);
    if (setting == 2)
        device->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, maxAnisotropy);
}

// Issues the calls of one field for setting s (the value word masked by the
// field, still in place).
void ApplyField(IDirect3DDevice9* device, int32_t& currentAlphaMode, uint32_t maxAnisotropy, uint32_t field, uint32_t s)
{
    switch (field) {
    case RSK_CULL:
        if (s == 0x0)
            Set(device, D3DRS_CULLMODE, D3DCULL_NONE);
        else if (s == 0x4)
            Set(device, D3DRS_CULLMODE, D3DCULL_CW);
        else if (s == 0x8)
            Set(device, D3DRS_CULLMODE, D3DCULL_CCW);
        return;
    case RSK_ALPHAMODE:
        ApplyAlphaMode(device, currentAlphaMode, s);
        return;
    case RSK_DEPTHWRITE:
        Set(device, D3DRS_ZWRITEENABLE, s != 0 ? TRUE : FALSE);
        return;
    case RSK_DEPTHTEST:
        // Setting 0 lets every pixel pass the comparison; it doesn't switch the depth buffer off,
        // so depth writes remain a separate choice.
        Set(device, D3DRS_ZFUNC, s != 0 ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
        return;
    case RSK_SHADING:
        Set(device, D3DRS_SHADEMODE, s != 0 ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
        return;
    case RSK_FILL:
        Set(device, D3DRS_FILLMODE, s != 0 ? D3DFILL_SOLID : D3DFILL_WIREFRAME);
        return;
    case RSK_COLORWRITE:
        // 15 is the four channel bits together: red, green, blue and alpha.
        Set(device, D3DRS_COLORWRITEENABLE, s != 0 ? 15 : 0);
        return;
    case RSK_SRCBLEND: {
        static constexpr DWORD Blends[3] = {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_SRCALPHA};
        // The setting comes down from its place to an index: 0x20000000 >> 28 is 2,
        // D3DBLEND_SRCALPHA. An index of 3 issues no call.
        const uint32_t n = s >> 28;
        if (n < 3)
            Set(device, D3DRS_SRCBLEND, Blends[n]);
        return;
    }
    case RSK_DESTBLEND: {
        static constexpr DWORD Blends[3] = {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA};
        const uint32_t n = s >> 30;
        if (n < 3)
            Set(device, D3DRS_DESTBLEND, Blends[n]);
        return;
    }
    default:
        // The filter masks are computed, so they are searched for here. For stage 2 the field is
        // 0x3000, and a setting of 0x2000 >> 12 gives 2, anisotropic.
        for (uint32_t stage = 0; stage < 8; stage++)
            if (field == RSK_FILTER(stage))
                ApplyFilter(device, stage, s >> (8 + 2 * stage), maxAnisotropy);
        return;
    }
}

} // namespace

void RenderStateKeySet(uint32_t fieldMask, int32_t setting, TRenderStateKey& key)
{
    // The value bits go together with the mask bits. A key built here thus has no value bits
    // outside its mask, which RenderStateKeyOverlay and the whole-word comparison in
    // ApplyRenderStateKeyTo count on.
    if (setting == -1) {
        key.Mask &= ~fieldMask;
        key.Value &= ~fieldMask;
        return;
    }
    uint32_t s = static_cast<uint32_t>(setting);
    const int32_t shift = SettingShift(fieldMask);
    if (shift >= 0)
        s <<= shift;
    key.Mask |= fieldMask;
    // The old setting is cleared before the new one goes in, or the two would mix. For example,
    // RSK_SRCBLEND with 2 gives 0x20000000, and the other fields' bits stay as they were.
    key.Value = (key.Value & ~fieldMask) | (s & fieldMask);
}

void RenderStateKeyOverlay(TRenderStateKey& a, const TRenderStateKey& b)
{
    a.Mask = (a.Mask & ~b.Mask) | b.Mask;
    // Clears a's settings in the fields b names, then ORs in b's. b.Value isn't masked here, so a
    // stray bit outside b.Mask would leak into a field of a that b doesn't name.
    a.Value = (a.Value & ~b.Mask) | b.Value;
}

void ApplyRenderStateKeyTo(IDirect3DDevice9* device, TRenderStateKey& current, int32_t& currentAlphaMode,
                           uint32_t maxAnisotropy, const TRenderStateKey& key)
{
    if (key.Mask == current.Mask && key.Value == current.Value)
        return;
    static constexpr uint32_t Order[] = {
        RSK_CULL,      RSK_ALPHAMODE, RSK_DEPTHWRITE, RSK_DEPTHTEST, RSK_SHADING,   RSK_FILL,
        RSK_FILTER(0), RSK_FILTER(1), RSK_FILTER(2),  RSK_FILTER(3), RSK_FILTER(4), RSK_FILTER(5),
        RSK_FILTER(6), RSK_FILTER(7), RSK_COLORWRITE, RSK_SRCBLEND,  RSK_DESTBLEND,
    };
    for (uint32_t field : Order) {
        // A field the key doesn't name keeps whatever an earlier key left on the device; it isn't
        // put back to a default.
        if ((key.Mask & field) == 0)
            continue;
        const uint32_t s = key.Value & field;
        // The mask test comes first because a zero in current.Value may mean either a setting of 0
        // or a field never applied. Without it, a first request for setting 0 would be skipped.
        if ((current.Mask & field) == field && (current.Value & field) == s)
            continue;
        ApplyField(device, currentAlphaMode, maxAnisotropy, field, s);
        // The record grows with each key: after one naming only cull and another naming only fill,
        // current holds both.
        current.Mask |= field;
        current.Value = (current.Value & ~field) | s;
    }
}

void T3D_Render::ApplyRenderStateKey(const TRenderStateKey& key)
{
    ApplyRenderStateKeyTo(Device, CurrentKey, CurrentAlphaMode, static_cast<uint32_t>(MaxAnisotropy), key);
}

void TextureStageSet(T3D_TextureStage& stage, int32_t textureIndex, uint8_t clamp)
{
    // A change of clamp alone doesn't mark the stage; BindTextureStages still notices it, as it
    // compares the addressing itself.
    if (stage.TextureIndex != textureIndex)
        stage.Changed = 1;
    stage.TextureIndex = textureIndex;
    stage.Clamp = clamp;
}

void TextureStagesSetAll(T3D_TextureStage* stages, int32_t count, const int32_t* wanted)
{
    for (int32_t i = 0; i < count; i++) {
        const int32_t value = wanted[i];
        // The offset of 1 lets index 0 carry a sign: 5 gives index 4 wrapped, -5 gives index 4
        // clamped, 0 gives -1.
        TextureStageSet(stages[i], value > 0 ? value - 1 : value < 0 ? -value - 1 : -1, value < 0 ? 1 : 0);
    }
}

int32_t BindTextureStages(IDirect3DDevice9* device, T3D_TextureStage* stages, int32_t count,
                          const std::function<IDirect3DBaseTexture9*(int32_t)>& lookup)
{
    int32_t bound = 0;
    for (int32_t i = 0; i < count; i++) {
        T3D_TextureStage& stage = stages[i];
        if (stage.Used == 0)
            continue;
        // The lookup runs on each call, even for an unchanged index, so a different object behind
        // the same index is noticed and bound.
        IDirect3DBaseTexture9* object = stage.TextureIndex >= 0 ? lookup(stage.TextureIndex) : nullptr;
        const uint8_t clamp = stage.Clamp == 1 ? 1 : 0;
        // BoundKnown is needed because a null Bound is a real state, a stage with no texture, and
        // not a sign that nothing is known.
        if (stage.BoundKnown != 0 && stage.Bound == object && stage.BoundClamp == clamp) {
            stage.Changed = 0;
            continue;
        }
        const DWORD address = clamp != 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        device->SetTexture(static_cast<DWORD>(i), object);
        device->SetSamplerState(static_cast<DWORD>(i), D3DSAMP_ADDRESSU, address);
        device->SetSamplerState(static_cast<DWORD>(i), D3DSAMP_ADDRESSV, address);
        stage.Changed = 0;
        stage.Bound = object;
        stage.BoundClamp = clamp;
        stage.BoundKnown = 1;
        bound++;
    }
    return bound;
}

void TextureStagesForget(T3D_TextureStage* stages, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        stages[i].Bound = nullptr;
        // Clearing this flag is what forces the next bind. A null Bound alone would match a stage
        // that wants no texture, and the old texture would stay on the device.
        stages[i].BoundKnown = 0;
    }
}
