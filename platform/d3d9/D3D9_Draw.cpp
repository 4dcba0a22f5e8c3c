// State setters and draws: the logical state is recorded at once and reaches
// the calling thread's GL context at the next draw.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/D3D9_Internal.h"
#include "platform/d3d9/D3D9_TestHook.h"

namespace {

// Fixed attribute locations (the shader prelude declares the same).
int AttributeLocation(uint8_t usage, uint8_t index)
{
    // Locations 0 to 15 are shared out by usage and index: COLOR 1 gives 7, TEXCOORD 7 gives 15. A
    // result of -1 means that the shaders have no input for the element, and BindVertexInput
    // leaves it out. POSITION and POSITIONT share location 0, so a declaration should carry only
    // one of them.
    switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT:
        return index == 0 ? 0 : -1;
    case D3DDECLUSAGE_NORMAL:
        return index == 0 ? 1 : -1;
    case D3DDECLUSAGE_TANGENT:
        return index == 0 ? 2 : -1;
    case D3DDECLUSAGE_BINORMAL:
        return index == 0 ? 3 : -1;
    case D3DDECLUSAGE_BLENDINDICES:
        return index == 0 ? 4 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return index == 0 ? 5 : -1;
    case D3DDECLUSAGE_COLOR:
        return index <= 1 ? 6 + index : -1;
    case D3DDECLUSAGE_TEXCOORD:
        return index <= 7 ? 8 + index : -1;
    default:
        return -1;
    }
}

// Describes one element to GL as component count, component type and normalisation. The start
// values stand for four plain floats, and each case changes only what differs. The vertex buffer
// is no part of this, so BindVertexInput can change buffer, offset or stride without coming here
// again.
void AttributeFormat(GLuint vao, GLuint location, uint8_t type, GLuint offset)
{
    GLint size = 4;
    GLenum glType = GL_FLOAT;
    GLboolean normalised = GL_FALSE;
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
        size = 1;
        break;
    case D3DDECLTYPE_FLOAT2:
        size = 2;
        break;
    case D3DDECLTYPE_FLOAT3:
        size = 3;
        break;
    case D3DDECLTYPE_FLOAT4:
        size = 4;
        break;
    // 0xAARRGGBB in memory order B, G, R, A: GL's BGRA size swaps it.
    case D3DDECLTYPE_D3DCOLOR:
        size = GL_BGRA;
        glType = GL_UNSIGNED_BYTE;
        // GL accepts the GL_BGRA size only for normalised attributes.
        normalised = GL_TRUE;
        break;
    // Not normalised, as bone indices need: a byte of 255 reaches the shader as 255.0, where
    // UBYTE4N gives 1.0.
    case D3DDECLTYPE_UBYTE4:
        glType = GL_UNSIGNED_BYTE;
        break;
    case D3DDECLTYPE_SHORT2:
        size = 2;
        glType = GL_SHORT;
        break;
    case D3DDECLTYPE_SHORT4:
        glType = GL_SHORT;
        break;
    case D3DDECLTYPE_UBYTE4N:
        glType = GL_UNSIGNED_BYTE;
        normalised = GL_TRUE;
        break;
    case D3DDECLTYPE_SHORT2N:
        size = 2;
        glType = GL_SHORT;
        normalised = GL_TRUE;
        break;
    case D3DDECLTYPE_SHORT4N:
        glType = GL_SHORT;
        normalised = GL_TRUE;
        break;
    case D3DDECLTYPE_USHORT2N:
        size = 2;
        glType = GL_UNSIGNED_SHORT;
        normalised = GL_TRUE;
        break;
    case D3DDECLTYPE_USHORT4N:
        glType = GL_UNSIGNED_SHORT;
        normalised = GL_TRUE;
        break;
    // Not reached for declarations made by CreateVertexDeclaration: it refuses types above
    // USHORT4N, and the cases above cover the rest.
    default:
        break;
    }
    glVertexArrayAttribFormat(vao, location, size, glType, normalised, offset);
    // Binding 0 serves every attribute, because declarations and SetStreamSource accept only
    // stream 0. BindVertexInput attaches the buffer to the same binding.
    glVertexArrayAttribBinding(vao, location, 0);
    glEnableVertexArrayAttrib(vao, location);
}

// Turns a Direct3D primitive count into the number of indices GL must read. Ten primitives take 30
// indices as a triangle list, 12 as a strip or fan, 20 as a line list and 11 as a line strip. Zero
// primitives would still give 2 for a strip, so the draws test primitiveCount themselves and do
// not rely on count. An unknown type returns false and leaves mode and count alone.
bool PrimitiveMode(D3DPRIMITIVETYPE type, UINT primitives, GLenum& mode, GLsizei& count)
{
    switch (type) {
    case D3DPT_POINTLIST:
        mode = GL_POINTS;
        count = static_cast<GLsizei>(primitives);
        return true;
    case D3DPT_LINELIST:
        mode = GL_LINES;
        count = static_cast<GLsizei>(primitives * 2);
        return true;
    case D3DPT_LINESTRIP:
        mode = GL_LINE_STRIP;
        count = static_cast<GLsizei>(primitives + 1);
        return true;
    case D3DPT_TRIANGLELIST:
        mode = GL_TRIANGLES;
        count = static_cast<GLsizei>(primitives * 3);
        return true;
    case D3DPT_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        count = static_cast<GLsizei>(primitives + 2);
        return true;
    case D3DPT_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        count = static_cast<GLsizei>(primitives + 2);
        return true;
    default:
        return false;
    }
}

// Marks the per-context stream buffers of user-memory draws.
constexpr uint64_t StreamSerial = ~0ull - 1;
// Marks the per-context ring of user-memory draws.
constexpr uint64_t RingSerial = ~0ull - 2;

// Moves the ring's writer into the given part: the part it leaves gets a
// fence, the part it enters waits until the draws of its last lap are done.
void EnterRingPart(TGLContext& context, size_t part)
{
    // The writer moves one part at a time, so parts it merely passes through are waited for and
    // fenced as well. From part 1 to part 3 it fences 1, waits for 2, fences 2 and waits for 3.
    // When it is already in the wanted part, nothing happens.
    while (context.RingPart != part) {
        GLsync& leaving = context.RingFences[context.RingPart];
        if (leaving == nullptr)
            leaving = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // Past the last part the writer starts again at part 0.
        context.RingPart = (context.RingPart + 1) % TGLContext::RingParts;
        GLsync& entering = context.RingFences[context.RingPart];
        if (entering != nullptr) {
            // The wait is cut into slices of one second and repeated on timeout. The flush bit
            // sends the fence to the GPU; without it an unflushed fence might never be signalled.
            while (glClientWaitSync(entering, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000) == GL_TIMEOUT_EXPIRED) {
            }
            // The fence is dropped once waited for. The null entry lets the next departure from
            // this part set a new one.
            glDeleteSync(entering);
            entering = nullptr;
        }
    }
}

// Copies bytes into the ring at a multiple of align; false when they do not
// fit in one part (the caller takes the plain buffers then).
bool WriteRing(TGLContext& context, const void* bytes, size_t size, size_t align, size_t& offset)
{
    constexpr size_t partBytes = TGLContext::RingBytes / TGLContext::RingParts;
    // A null RingMap means this context has no ring to write to. Empty writes are turned away too,
    // which keeps start + size - 1 below from naming a byte before start.
    if (context.RingMap == nullptr || size == 0 || size > partBytes)
        return false;
    // Rounds the head up to a multiple of align by division, not by masking, because align can be
    // a vertex stride and need not be a power of two. With the head at 100 and a stride of 24,
    // start is 123 / 24 * 24 = 120.
    size_t start = (context.RingHead + align - 1) / align * align;
    // A block is kept in one piece: if it would run over the end, the tail of the ring stays
    // unused and the block goes to offset 0.
    if (start + size > TGLContext::RingBytes) {
        EnterRingPart(context, 0);
        start = 0;
    }
    // The part that counts is the one holding the block's last byte. With parts of 1000 bytes, a
    // block at 900 of 200 bytes ends at 1099 and takes the writer into part 1. This must come
    // before the copy, since the copy overwrites what an earlier lap left there.
    EnterRingPart(context, (start + size - 1) / partBytes);
    std::memcpy(context.RingMap + start, bytes, size);
    context.RingHead = start + size;
    offset = start;
    return true;
}

// Sends a context's constant buffer the registers written after version
// since, each run of them in one call (all of them when all is set): a draw
// that changed one matrix copies that matrix, not the whole bank.
void UploadRegisters(GLuint buffer, const float (*registers)[4], const uint64_t* stamps, size_t count, uint64_t since,
                     bool all)
{
    // Walks the stamps once and sends each unbroken run of newer registers. With since at 7 and
    // stamps 5, 8, 9, 7, registers 1 and 2 go out in one call: 32 bytes at offset 16. With all
    // set, the whole bank is a single run.
    size_t first = 0;
    while (first < count) {
        if (!all && stamps[first] <= since) {
            first++;
            continue;
        }
        size_t end = first + 1;
        while (end < count && (all || stamps[end] > since))
            end++;
        glNamedBufferSubData(buffer, static_cast<GLintptr>(first * sizeof(registers[0])),
                             static_cast<GLsizeiptr>((end - first) * sizeof(registers[0])), registers[first]);
        first = end;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Setters

HRESULT TD3D9Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // Only the index is checked, as it would run past the table; the value is stored as given. GL
    // hears of it in PrepareDraw.
    if (state >= D3D9_RENDER_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    State.RenderStates[state] = value;
    return D3D_OK;
}

HRESULT TD3D9Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    // Getters answer from the recorded state, not from GL, so they return a value even if no draw
    // has used it yet.
    if (state >= D3D9_RENDER_STATE_COUNT || value == nullptr)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    *value = State.RenderStates[state];
    return D3D_OK;
}

HRESULT TD3D9Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    // Both indices are checked, since the table is addressed by sampler and then by state type.
    if (sampler >= D3D9_SAMPLER_COUNT || type >= D3D9_SAMPLER_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    State.SamplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT TD3D9Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (sampler >= D3D9_SAMPLER_COUNT || type >= D3D9_SAMPLER_STATE_COUNT || value == nullptr)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    *value = State.SamplerStates[sampler][type];
    return D3D_OK;
}

HRESULT TD3D9Device::SetScissorRect(const TRect* rect)
{
    if (rect == nullptr)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    State.Scissor = *rect;
    return D3D_OK;
}

HRESULT TD3D9Device::GetScissorRect(TRect* rect)
{
    if (rect == nullptr)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    *rect = State.Scissor;
    return D3D_OK;
}

HRESULT TD3D9Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    if (HRESULT injected = D3D9Test_Injected("SetVertexDeclaration"))
        return injected;
    auto* decl = dynamic_cast<TD3D9VertexDeclaration*>(declaration);
    // The cast gives null both for a null argument and for an object of another class. Only the
    // second is an error; a null declaration is a valid way to unset it, and draws are then
    // refused.
    if (declaration != nullptr && decl == nullptr)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Assign(State.Declaration, decl);
    return D3D_OK;
}

HRESULT TD3D9Device::SetVertexShader(IDirect3DVertexShader9* shader)
{
    if (HRESULT injected = D3D9Test_Injected("SetVertexShader"))
        return injected;
    auto* made = dynamic_cast<TD3D9Shader*>(shader);
    // One class serves both shader kinds, so the cast alone does not tell them apart and the
    // Vertex flag has to be tested as well.
    if (shader != nullptr && (made == nullptr || !made->Vertex))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Assign(State.VertexShader, made);
    return D3D_OK;
}

HRESULT TD3D9Device::SetPixelShader(IDirect3DPixelShader9* shader)
{
    if (HRESULT injected = D3D9Test_Injected("SetPixelShader"))
        return injected;
    auto* made = dynamic_cast<TD3D9Shader*>(shader);
    if (shader != nullptr && (made == nullptr || made->Vertex))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Assign(State.PixelShader, made);
    return D3D_OK;
}

HRESULT TD3D9Device::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount)
{
    if (HRESULT injected = D3D9Test_Injected("SetVertexShaderConstantF"))
        return injected;
    // The start is tested first so that 256 - startRegister cannot wrap around. From register 250
    // a count of 6 passes and 7 is refused; start 256 with count 0 passes and copies nothing.
    if (data == nullptr || startRegister > 256 || vector4fCount > 256 - startRegister)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    std::memcpy(State.VC[startRegister], data, sizeof(float) * 4 * vector4fCount);
    // The version is raised before the registers are stamped with it. A context that last uploaded
    // version 7 then finds these registers at 8 and sends them; stamped with the old number, they
    // would be passed over. Values are not compared, so writing the same numbers again also causes
    // an upload.
    State.VCVersion++;
    std::fill_n(State.VCStamps + startRegister, vector4fCount, State.VCVersion);
    return D3D_OK;
}

HRESULT TD3D9Device::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount)
{
    if (HRESULT injected = D3D9Test_Injected("SetPixelShaderConstantF"))
        return injected;
    // The same test as for vertex constants, with a bank of 32 registers: start 30 takes a count
    // of 2 at most.
    if (data == nullptr || startRegister > 32 || vector4fCount > 32 - startRegister)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    std::memcpy(State.PC[startRegister], data, sizeof(float) * 4 * vector4fCount);
    State.PCVersion++;
    // PCVersion and its stamps are separate from the vertex ones, so a change to one bank does not
    // resend the other.
    std::fill_n(State.PCStamps + startRegister, vector4fCount, State.PCVersion);
    return D3D_OK;
}

HRESULT TD3D9Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (HRESULT injected = D3D9Test_Injected("SetTexture"))
        return injected;
    auto* made = dynamic_cast<TD3D9Texture*>(texture);
    // The stage has to be tested before it indexes State.Textures. A null texture is accepted and
    // makes PrepareDraw bind name 0 to the unit.
    if (stage >= D3D9_SAMPLER_COUNT || (texture != nullptr && made == nullptr))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Assign(State.Textures[stage], made);
    return D3D_OK;
}

HRESULT TD3D9Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (HRESULT injected = D3D9Test_Injected("SetStreamSource"))
        return injected;
    auto* made = dynamic_cast<TD3D9VertexBuffer*>(buffer);
    // Only stream 0 exists. Offset and stride are not checked here: a stride of 0 is accepted now
    // and refused by DrawIndexedPrimitive.
    if (stream != 0 || (buffer != nullptr && made == nullptr))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Assign(State.Stream, made);
    State.StreamOffset = offset;
    State.StreamStride = stride;
    return D3D_OK;
}

HRESULT TD3D9Device::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    if (HRESULT injected = D3D9Test_Injected("SetIndices"))
        return injected;
    auto* made = dynamic_cast<TD3D9IndexBuffer*>(buffer);
    if (buffer != nullptr && made == nullptr)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The index width is not stored apart: the draws read it from the buffer's own Format.
    Assign(State.Indices, made);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Draws

bool TD3D9Device::BindProgram(TGLContext& context, HRESULT& error)
{
    // Declarations marked PreTransformed are drawn with the device's own vertex shader. The one
    // the caller set stays in State and is used again with the next ordinary declaration.
    bool preTransformed = State.Declaration != nullptr && State.Declaration->PreTransformed;
    TD3D9Shader* vertex = preTransformed ? PreTransformedShader : State.VertexShader;
    TD3D9Shader* pixel = State.PixelShader;
    if (vertex == nullptr || pixel == nullptr) {
        // No fixed-function pipeline here: nothing is drawn.
        if (!WarnedNoShader)
            std::fprintf(stderr, "D3D9: draw without a %s shader skipped\n", vertex == nullptr ? "vertex" : "pixel");
        // The warning is printed once per device, not per draw. Returning false with D3D_OK makes
        // the draw call report success although nothing is drawn.
        WarnedNoShader = true;
        error = D3D_OK;
        return false;
    }
    const bool alphaTest = State.RenderStates[D3DRS_ALPHATESTENABLE] != FALSE;
    // The alpha test belongs to the key because it decides which variant of the pixel shader is
    // linked: one pair of shaders can own two programs.
    const auto key = std::make_tuple(vertex->Serial, pixel->Serial, alphaTest);
    GLuint program = 0;
    // Three steps, cheapest first: the key of the previous draw, then the map, then compiling and
    // linking.
    if (LastProgramKnown && LastProgramKey == key) {
        program = LastProgram;
    } else if (auto found = Programs.find(key); found == Programs.end()) {
        GLuint vs = vertex->EnsureGL(), ps = alphaTest ? pixel->EnsureGL() : pixel->EnsureGLWithoutAlphaTest();
        program = vs != 0 && ps != 0 ? D3D9_LinkProgram(vs, ps) : 0;
        // A failure is stored as well, as program 0. Later draws with this key then fail at once
        // and do not compile and link the broken pair again.
        Programs[key] = program;
        D3D9Test_Count(2);
    } else {
        program = found->second;
    }
    LastProgramKey = key;
    LastProgram = program;
    LastProgramKnown = true;
    if (program == 0) {
        error = D3DERR_INVALIDCALL;
        return false;
    }
    // The current program is per context while the program cache belongs to the device, so the
    // comparison is with what this context last used. An invalid context's record is not relied
    // on.
    if (!context.Valid || context.Program != program) {
        glUseProgram(program);
        context.Program = program;
        ++context.StateChanges;
    }
    return true;
}

bool TD3D9Device::PrepareDraw(TGLContext& context, HRESULT& error)
{
    // Read before anything is applied: a context that is not valid gets every piece of state sent,
    // whatever its records say. Otherwise only differences from those records go to GL.
    bool full = !context.Valid;
    bool uploaded = false;
    // Taken before BindProgram, so that a change of program counts as a changed draw too.
    const uint64_t changesBefore = context.StateChanges;
    if (!BindProgram(context, error))
        return false;
    BindTarget(context, uploaded);
    D3D9_ApplyRenderStates(context, State.RenderStates, full);
    if (full || !(context.Scissor.Left == State.Scissor.Left && context.Scissor.Top == State.Scissor.Top &&
                  context.Scissor.Right == State.Scissor.Right && context.Scissor.Bottom == State.Scissor.Bottom)) {
        // A rectangle whose right lies left of its left has a negative width, which glScissor
        // rejects as an error; it is clamped to 0 and cuts everything away.
        glScissor(State.Scissor.Left, State.Scissor.Top, std::max(0, State.Scissor.Width()),
                  std::max(0, State.Scissor.Height()));
        context.Scissor = State.Scissor;
    }
    for (uint32_t stage = 0; stage < D3D9_SAMPLER_COUNT; stage++) {
        TD3D9Texture* texture = State.Textures[stage];
        // Serial 0 stands for an empty stage, so that removing a texture also shows up as a
        // difference.
        uint64_t serial = texture != nullptr ? texture->Serial : 0;
        // Called on every draw, even when the texture is already bound: its contents may have
        // changed under the same serial, and uploaded reports that.
        GLuint name = texture != nullptr ? texture->EnsureGL(uploaded) : 0;
        if (full || context.TextureSerials[stage] != serial) {
            glBindTextureUnit(stage, name);
            context.TextureSerials[stage] = serial;
            ++context.StateChanges;
        }
        // An empty stage is skipped, so its sampler states are not applied until a draw finds a
        // texture there.
        if (texture != nullptr)
            D3D9_ApplySamplerStates(context, stage, State.SamplerStates[stage], full, Adapter.MaxAnisotropy);
    }
    // Constants, with the target size and the alpha test riding along.
    TD3D9Surface* target = State.RenderTarget;
    // Size and reciprocal size, as shaders need both: a target of 1280 by 720 gives 1280, 720,
    // 0.00078125 and about 0.00139.
    float size[4] = {static_cast<float>(target->Width), static_cast<float>(target->Height), 1.0f / target->Width,
                     1.0f / target->Height};
    if (full || context.VCVersion != State.VCVersion) {
        // The context's old version has to be passed in before the next line overwrites it: it
        // tells which stamps are new to this context.
        UploadRegisters(context.VCUbo, State.VC, State.VCStamps, 256, context.VCVersion, full);
        context.VCVersion = State.VCVersion;
        ++context.StateChanges;
    }
    if (full || std::memcmp(size, context.TargetSize, sizeof(size)) != 0) {
        // These four floats sit directly behind the vertex registers in the same buffer. They have
        // their own comparison because a change of target leaves VCVersion as it was.
        glNamedBufferSubData(context.VCUbo, sizeof(State.VC), sizeof(size), size);
        std::memcpy(context.TargetSize, size, sizeof(size));
        ++context.StateChanges;
    }
    // Only the low byte of the reference counts: 0x1FF becomes 255. The last element fills the
    // block up to four integers.
    int32_t alpha[4] = {State.RenderStates[D3DRS_ALPHATESTENABLE] != FALSE ? 1 : 0,
                        static_cast<int32_t>(State.RenderStates[D3DRS_ALPHAFUNC]),
                        static_cast<int32_t>(State.RenderStates[D3DRS_ALPHAREF] & 255), 0};
    if (full || context.PCVersion != State.PCVersion) {
        UploadRegisters(context.PCUbo, State.PC, State.PCStamps, 32, context.PCVersion, full);
        context.PCVersion = State.PCVersion;
        ++context.StateChanges;
    }
    if (full || std::memcmp(alpha, context.AlphaTest, sizeof(alpha)) != 0) {
        // The alpha block follows the pixel registers in their buffer, as the target size follows
        // the vertex ones.
        glNamedBufferSubData(context.PCUbo, sizeof(State.PC), sizeof(alpha), alpha);
        std::memcpy(context.AlphaTest, alpha, sizeof(alpha));
        ++context.StateChanges;
    }
    if (full) {
        // Zeroed serials match no bound object, so BindVertexInput and the index buffer tests in
        // the draws that follow set the vertex array up afresh. For this reason the draws must
        // call PrepareDraw before they bind buffers.
        context.DeclSerial = context.StreamSerial = context.IndexSerial = 0;
        D3D9Test_Count(1);
    }
    // Set only at the end. If BindProgram failed above, an invalid context stays invalid and the
    // next draw sends everything again.
    context.Valid = true;
    if (full || context.StateChanges != changesBefore)
        ++context.ChangedDraws;
    // Other contexts see new texture contents only after a flush.
    if (uploaded) {
        glFlush();
        // The flush has also handed over the collected draws, so the count for FlushAfterChanges
        // starts anew.
        context.ChangedDraws = 0;
    }
    return true;
}

// The software rasteriser keeps a copy of the whole pipeline state for each
// draw that follows a change, in the batch of work it collects until a
// flush, and that batch gets dearer to add to the larger it grows: a frame
// of many draws that each change a texture or the blending costs more per
// draw the more draws it has. A flush after every ChangedDrawsPerFlush such
// draws hands the work over in batches of a bounded size, so a draw costs
// the same at any count. Each flush wakes the rasteriser's threads, which on
// a busy machine costs more than the copies it saves when batches are small:
// a few dozen changed draws a batch keep both low (a batch's state copies,
// some tens of KB a draw, stay well inside the heap kept by KeepFreedHeap).
// Draws without changes add no state and never flush.
void TD3D9Device::FlushAfterChanges(TGLContext& context)
{
    constexpr uint32_t ChangedDrawsPerFlush = 64;
    // Called after the draw has been issued, so the draw that brings the count to 64 is part of
    // the batch handed over.
    if (context.ChangedDraws >= ChangedDrawsPerFlush) {
        glFlush();
        context.ChangedDraws = 0;
    }
}

void TD3D9Device::BindVertexInput(TGLContext& context, const TD3D9VertexDeclaration& declaration, GLuint buffer,
                                  uint64_t bufferSerial, UINT offset, UINT stride)
{
    // Two separate caches: the attribute layout depends on the declaration alone, the buffer
    // binding on buffer, offset and stride. Changing one leaves the other in place.
    if (context.DeclSerial != declaration.Serial) {
        // All 16 locations are switched off first, since the previous declaration may have used
        // some that this one lacks. AttributeFormat switches its own back on.
        for (GLuint location = 0; location < 16; location++)
            glDisableVertexArrayAttrib(context.Vao, location);
        for (const D3DVERTEXELEMENT9& element : declaration.Elements) {
            int location = AttributeLocation(element.Usage, element.UsageIndex);
            if (location >= 0)
                AttributeFormat(context.Vao, static_cast<GLuint>(location), element.Type, element.Offset);
        }
        context.DeclSerial = declaration.Serial;
    }
    // The buffer is recognised by its serial, which for user-memory draws is one of the two marker
    // values. Offset and stride are compared too, as the same buffer may be bound with others.
    if (context.StreamSerial != bufferSerial || context.StreamOffset != offset || context.StreamStride != stride) {
        glVertexArrayVertexBuffer(context.Vao, 0, buffer, offset, static_cast<GLsizei>(stride));
        context.StreamSerial = bufferSerial;
        context.StreamOffset = offset;
        context.StreamStride = stride;
    }
}

// Every index of a draw names one of the vertices the draw says it uses
// (minVertexIndex .. minVertexIndex + numVertices - 1), and these lie inside
// the bound vertex buffer: a driver is not asked to read past its buffers.
bool TD3D9Device::IndexedDrawFits(int32_t baseVertexIndex, UINT minVertexIndex, UINT numVertices, UINT startIndex,
                                  size_t count)
{
    // Sums are made in 64 bits because the base may be negative: base -10 with minVertexIndex 10
    // starts at vertex 0 and is fine, base -20 starts at -10 and is refused.
    const int64_t first = static_cast<int64_t>(baseVertexIndex) + minVertexIndex;
    const int64_t end = first + numVertices;
    const uint64_t bytes = State.Stream->Data.Bytes.size();
    const uint64_t vertexBytes = State.Declaration->VertexBytes;
    int64_t inBuffer = 0; // whole vertices the buffer holds from the stream offset
    // The last vertex needs only VertexBytes, not a full stride. With 92 bytes, offset 0, stride
    // 32 and 28 bytes a vertex, (92 - 28) / 32 + 1 gives 3 vertices, the third ending at byte 92.
    // The stride must not be 0, which the caller has checked.
    if (bytes >= static_cast<uint64_t>(State.StreamOffset) + vertexBytes)
        inBuffer = static_cast<int64_t>((bytes - State.StreamOffset - vertexBytes) / State.StreamStride + 1);
    if (numVertices == 0 || first < 0 || end > inBuffer)
        return false;
    // The range for the raw indices, before the base vertex is added; high lies one past the last
    // allowed index.
    const uint64_t low = minVertexIndex, high = static_cast<uint64_t>(minVertexIndex) + numVertices;
    // Most buffers hold only indices of the draw's range: no need to look at
    // this run one by one.
    uint32_t lowest = 0, highest = 0;
    // The range covers the whole buffer, so it can only confirm the draw. If it is wider than the
    // draw's own range, the run itself may still fit and is checked below.
    if (State.Indices->IndexRange(lowest, highest) && lowest >= low && highest < high)
        return true;
    const bool wide = State.Indices->Format == D3DFMT_INDEX32;
    // The run must lie inside the index buffer; DrawIndexedPrimitive tests that before it calls
    // this.
    return D3D9_IndicesWithin(State.Indices->Data.Bytes.data() + static_cast<size_t>(startIndex) * (wide ? 4 : 2), wide,
                              count, low, high);
}

HRESULT TD3D9Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minVertexIndex,
                                          UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    if (HRESULT injected = D3D9Test_Injected("DrawIndexedPrimitive"))
        return injected;
    GLenum mode = 0;
    GLsizei count = 0;
    if (!PrimitiveMode(type, primitiveCount, mode, count))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // These are needed by the checks that follow: IndexedDrawFits uses all three objects and
    // divides by the stride.
    if (State.Declaration == nullptr || State.Stream == nullptr || State.Indices == nullptr || State.StreamStride == 0)
        return D3DERR_INVALIDCALL;
    // Nothing to draw is a success, but only once the state above is complete.
    if (primitiveCount == 0)
        return D3D_OK;
    size_t indexSize = State.Indices->Format == D3DFMT_INDEX32 ? 4 : 2;
    // The index run must end inside the buffer: start 6 and 30 indices of two bytes need 72 bytes.
    if ((static_cast<size_t>(startIndex) + static_cast<size_t>(count)) * indexSize > State.Indices->Data.Bytes.size())
        return D3DERR_INVALIDCALL;
    if (!IndexedDrawFits(baseVertexIndex, minVertexIndex, numVertices, startIndex, static_cast<size_t>(count)))
        return D3DERR_INVALIDCALL;
    // Fetched after the argument checks, so a refused draw needs no context.
    TGLContext* context = CurrentContext();
    if (context == nullptr)
        return D3DERR_INVALIDCALL;
    HRESULT error = D3D_OK;
    // On false, error may still be D3D_OK: that is the draw without a shader, which is skipped.
    if (!PrepareDraw(*context, error))
        return error;
    bool uploaded = false;
    GLuint vertexBuffer = State.Stream->Data.EnsureGL(uploaded);
    GLuint indexBuffer = State.Indices->Data.EnsureGL(uploaded);
    BindVertexInput(*context, *State.Declaration, vertexBuffer, State.Stream->Data.Serial, State.StreamOffset,
                    State.StreamStride);
    // The index buffer is part of the vertex array and is bound again only when another one was
    // used last in this context.
    if (context->IndexSerial != State.Indices->Data.Serial) {
        glVertexArrayElementBuffer(context->Vao, indexBuffer);
        context->IndexSerial = State.Indices->Data.Serial;
    }
    // With an index buffer bound, the pointer argument is a byte offset: start 6 becomes 12 for
    // 16-bit indices. GL adds the base vertex to each index it reads.
    glDrawElementsBaseVertex(mode, count, indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(startIndex * indexSize), baseVertexIndex);
    // This covers uploads of the vertex and index buffers; those of textures and target were
    // flushed in PrepareDraw.
    if (uploaded)
        glFlush();
    FlushAfterChanges(*context);
    D3D9Test_Count(0);
    return D3D_OK;
}

HRESULT TD3D9Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                            UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                            const void* vertexData, UINT vertexStride)
{
    if (HRESULT injected = D3D9Test_Injected("DrawIndexedPrimitiveUP"))
        return injected;
    GLenum mode = 0;
    GLsizei count = 0;
    if (!PrimitiveMode(type, primitiveCount, mode, count) || indexData == nullptr || vertexData == nullptr ||
        vertexStride == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (State.Declaration == nullptr)
        return D3DERR_INVALIDCALL;
    // Direct3D leaves stream 0 and the indices unset after a user-memory draw.
    Assign<TD3D9VertexBuffer>(State.Stream, nullptr);
    Assign<TD3D9IndexBuffer>(State.Indices, nullptr);
    // The reset comes before the test for zero primitives, so even an empty draw leaves stream and
    // indices unset.
    State.StreamOffset = State.StreamStride = 0;
    if (primitiveCount == 0)
        return D3D_OK;
    // Only the vertices up to minVertexIndex + numVertices are sent: every
    // index must name one of the draw's vertices, each read whole.
    const uint64_t low = minVertexIndex, high = static_cast<uint64_t>(minVertexIndex) + numVertices;
    // A vertex wider than the stride would make the last one read past the data sent. With
    // minVertexIndex 4 and 10 vertices, indices 4 to 13 are accepted.
    if (State.Declaration->VertexBytes > vertexStride ||
        !D3D9_IndicesWithin(indexData, indexFormat == D3DFMT_INDEX32, static_cast<size_t>(count), low, high))
        return D3DERR_INVALIDCALL;
    TGLContext* context = CurrentContext();
    if (context == nullptr)
        return D3DERR_INVALIDCALL;
    HRESULT error = D3D_OK;
    if (!PrepareDraw(*context, error))
        return error;
    size_t indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    const GLenum indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // Only the draw's own vertices go to GL; a base vertex puts index
    // minVertexIndex on the first of them.
    size_t vertexAt = 0, indexAt = 0;
    // Vertices go in at a multiple of the stride so that their place can be given as a vertex
    // number; indices at a multiple of 4, which suits both widths. If either write fails, both go
    // through the plain buffers below.
    if (WriteRing(*context,
                  static_cast<const uint8_t*>(vertexData) + static_cast<size_t>(minVertexIndex) * vertexStride,
                  static_cast<size_t>(numVertices) * vertexStride, vertexStride, vertexAt) &&
        WriteRing(*context, indexData, static_cast<size_t>(count) * indexSize, 4, indexAt)) {
        // The ring is bound from offset 0, and the base vertex gives the position. Successive ring
        // draws with the same declaration and stride therefore need no new binding.
        BindVertexInput(*context, *State.Declaration, context->Ring, RingSerial, 0, vertexStride);
        if (context->IndexSerial != RingSerial) {
            glVertexArrayElementBuffer(context->Vao, context->Ring);
            context->IndexSerial = RingSerial;
        }
        // With stride 24, vertexAt 2400 and minVertexIndex 10, the base is 100 - 10 = 90, so index
        // 10 reads vertex 100, the first one copied. The base may be negative when minVertexIndex
        // is large.
        const auto baseVertex = static_cast<GLint>(static_cast<int64_t>(vertexAt / vertexStride) - minVertexIndex);
        // The range names the indices as stored, before the base vertex is added, and its upper
        // end is inclusive.
        glDrawRangeElementsBaseVertex(mode, minVertexIndex, minVertexIndex + numVertices - 1, count, indexType,
                                      reinterpret_cast<const void*>(indexAt), baseVertex);
        FlushAfterChanges(*context);
        D3D9Test_Count(0);
        return D3D_OK;
    }
    // Without a base vertex the data must start at vertex 0 of the caller's array, so vertices
    // below minVertexIndex are sent along.
    size_t vertexBytes = (static_cast<size_t>(minVertexIndex) + numVertices) * vertexStride;
    // This replaces the contents but keeps the buffer name, so the binding recorded under
    // StreamSerial still holds for the next such draw.
    glNamedBufferData(context->StreamVbo, static_cast<GLsizeiptr>(vertexBytes), vertexData, GL_STREAM_DRAW);
    glNamedBufferData(context->StreamIbo, static_cast<GLsizeiptr>(count * indexSize), indexData, GL_STREAM_DRAW);
    BindVertexInput(*context, *State.Declaration, context->StreamVbo, StreamSerial, 0, vertexStride);
    if (context->IndexSerial != StreamSerial) {
        glVertexArrayElementBuffer(context->Vao, context->StreamIbo);
        context->IndexSerial = StreamSerial;
    }
    // The indices start at the beginning of their buffer, hence the null offset.
    glDrawElements(mode, count, indexType, nullptr);
    FlushAfterChanges(*context);
    D3D9Test_Count(0);
    return D3D_OK;
}
