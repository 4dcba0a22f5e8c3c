// Meshes: packing, device buffers, bounds, the registry of T3D_Render and
// the mesh part of the device-loss recovery.
#include "render/resources/QX9_Render_Meshes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "render/resources/QX9_Render_Collada.h"
#include "render/resources/QX9_Render_MeshFile.h"
#include "render/resources/QX9_Render_Upload.h"

namespace {

// Nearest integer, halves to even. rintl rounds as nearbyintl does and
// compiles to one instruction (every packed vertex rounds several values);
// only the inexact flag, which nothing reads, may differ.
long double RoundEven(long double x)
{
    // The halves go to even only in the default rounding mode, which rintl follows: 2.5 gives 2
    // and 3.5 gives 4.
    return std::rintl(x);
}

// A rounded value stored in a 16-bit field: clamped to the field's range
// rather than wrapped.
int16_t ClampShort(long double x)
{
    const long double r = RoundEven(x);
    // Written as a negated comparison so that a NaN, which fails every comparison, lands here too
    // and is stored as 0; casting a NaN to an integer would be undefined.
    if (!(r >= -32768.0L))
        return r != r ? 0 : -32768;
    return r > 32767.0L ? 32767 : static_cast<int16_t>(r);
}

// Rounds to a byte in 0..255. Negative values and NaN both fail the test and give 0; 300 gives
// 255.
uint8_t ClampByte(long double x)
{
    const long double r = RoundEven(x);
    if (!(r >= 0.0L))
        return 0;
    return r > 255.0L ? 255 : static_cast<uint8_t>(r);
}

// The same for an unsigned 16-bit field with a limit chosen by the caller; most must itself fit in
// 16 bits, as the cast does not check it.
uint16_t ClampWord(long double x, long double most)
{
    const long double r = RoundEven(x);
    if (!(r >= 0.0L))
        return 0;
    return static_cast<uint16_t>(std::min(r, most));
}

// The type of value decides how many bytes are written: an int16_t fills two, a float four, a
// TVec3 its whole size. memcpy is used because the offsets of packed fields need not suit the
// type's alignment.
template <class T> void Put(uint8_t* out, int32_t offset, T value)
{
    std::memcpy(out + offset, &value, sizeof(T));
}

// Hands over three bytes only. The fourth byte of the slot is left to the layout, which may store
// something of its own there or leave it alone.
void PutNormal(uint8_t* out, int32_t offset, const TVec3& v)
{
    PackNormal(v, out[offset], out[offset + 1], out[offset + 2]);
}

// Fixed point with 4096 steps per unit, used for texture coordinates: 1.5 becomes 6144. The field
// holds -8 up to just under 8, and a coordinate beyond that sticks at the end of the range instead
// of repeating.
int16_t S4096(float x)
{
    return ClampShort(static_cast<long double>(x) * 4096);
}

// Full scale is 1: 1.0 becomes 32767, and anything larger is clamped to the same number.
int16_t S32767(float x)
{
    return ClampShort(static_cast<long double>(x) * 32767);
}

// Bytes 0..27 of the normal-mapped and skinned layouts: position, normal,
// tangent, binormal and the texture coordinates.
void PutFrame(uint8_t* out, const T3D_Vertex& v)
{
    // Bytes 15, 19 and 23, behind the three packed vectors, are not written here.
    Put(out, 0, v.Position);
    PutNormal(out, 12, v.Normal);
    PutNormal(out, 16, v.Tangent);
    PutNormal(out, 20, v.Binormal);
    Put(out, 24, S4096(v.U));
    Put(out, 26, S4096(v.V));
}

// Bytes 0..23 of the tree-crown and grass layouts.
void PutPlant(uint8_t* out, const T3D_Vertex& v, uint8_t byte19)
{
    // The three-byte normal and binormal leave bytes 15 and 19 over. The first is cleared and the
    // second carries the caller's byte: 0 for the tree crown, B[1] for grass.
    Put(out, 0, v.Position);
    PutNormal(out, 12, v.Normal);
    out[15] = 0;
    PutNormal(out, 16, v.Binormal);
    out[19] = byte19;
    Put(out, 20, S4096(v.U));
    Put(out, 22, S4096(v.V));
}

// The alpha is the top byte of the colour: 0x80FFFFFF gives 0x80.
uint8_t AlphaOf(uint32_t colour)
{
    return static_cast<uint8_t>(colour >> 24);
}

// Adds a line such as "T3D_Mesh(name).Update -> reason" to the error text before stopping. Callers
// rely on it not returning: they go on to index the stride table with the format they have just
// checked.
[[noreturn]] void MeshFatal(const std::string& name, const std::string& operation, const std::string& reason)
{
    AppendEngineError("T3D_Mesh(" + name + ")." + operation + " -> " + reason);
    FatalStop();
}

// Takes the pointer by reference so that the owner's own field becomes null; a second call then
// does nothing.
template <class T> void ReleaseObject(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Direct3D 9 refuses to reset a device while buffers of the default pool exist, and mesh buffers
// are made in that pool. State stays RESOURCE_ON_DEVICE, which is how the restoring pass
// recognises the meshes it has to rebuild.
void ReleaseMeshesForReset(T3D_Render& render)
{
    std::lock_guard<TCriticalSection> lock(render.SlotsLock);
    for (T3D_Mesh* mesh : render._r_Meshes)
        if (mesh != nullptr && mesh->State == RESOURCE_ON_DEVICE)
            mesh->DropDeviceBuffers();
}

// The second half of the recovery. Update takes UploadQueueLock while SlotsLock is held here, so
// code that takes these two locks in the opposite order could deadlock with it.
void RestoreMeshesAfterReset(T3D_Render& render)
{
    std::lock_guard<TCriticalSection> lock(render.SlotsLock);
    for (T3D_Mesh* mesh : render._r_Meshes) {
        if (mesh == nullptr || mesh->State != RESOURCE_ON_DEVICE)
            continue;
        if (mesh->HasGeometryData()) {
            // If the upload is put in the queue the forced flag is lost, but the buffers are still
            // made anew: dropping them set the device counts to 0, so UpdateNow finds them not
            // uploaded.
            mesh->Update(1);
            continue;
        }
        // Its data went with the first upload: nothing to make the buffers
        // from again. It stays released and is not drawn.
        mesh->State = RESOURCE_RELEASED;
        std::fprintf(stderr, "T3D_Mesh(%s): no kept data to restore after the device reset; released\n",
                     mesh->Name.c_str());
    }
}

// The constructor of this one static object installs the handlers during static initialisation, so
// no start-up code has to call for it.
struct TRegisterMeshHandlers {
    TRegisterMeshHandlers() { RegisterMeshDeviceLossHandlers(); }
} RegisterMeshHandlersAtStart;

} // namespace

// Only stores two function pointers, so calling it again changes nothing.
void RegisterMeshDeviceLossHandlers()
{
    DeviceLossHandlers.ReleaseMeshes = &ReleaseMeshesForReset;
    DeviceLossHandlers.RestoreMeshes = &RestoreMeshesAfterReset;
}

// ---------------------------------------------------------------------------
// Packing

void PackVertex(const T3D_Vertex& v, int32_t format, uint8_t* out)
{
    // Writes one vertex in the device layout of its format. out must have room for that format's
    // stride. Bytes a layout does not name keep their old value, and an unknown format writes
    // nothing, so callers check the format first.
    switch (format) {
    case MESH_GRID:
        Put(out, 0, v.Position);
        Put(out, 12, v.Color);
        break;
    case MESH_TEXTURED:
        Put(out, 0, v.Position);
        PutNormal(out, 12, v.Normal);
        Put(out, 16, S4096(v.U));
        Put(out, 18, S4096(v.V));
        Put(out, 20, v.Color);
        break;
    case MESH_NORMALMAPPED:
        PutFrame(out, v);
        Put(out, 28, v.Color);
        break;
    case MESH_LANDSKAPE: {
        Put(out, 0, v.Position);
        PutNormal(out, 12, v.Normal);
        // The byte left over behind the normal carries the colour's alpha; the rest of the colour
        // is not stored in this layout.
        out[15] = AlphaOf(v.Color);
        // Both texture coordinates and the six E values share one scale and fill bytes 16..31, so
        // each must lie within -1..1 to survive unclamped.
        const float words[8] = {v.U, v.V, v.E[0], v.E[1], v.E[2], v.E[3], v.E[4], v.E[5]};
        for (int32_t i = 0; i < 8; i++)
            Put(out, 16 + 2 * i, S32767(words[i]));
        std::memcpy(out + 32, v.B, 4);
        // The first two weights run from 0 to 50 and the third from 0 to 1. A first weight of 25
        // gives 127.5, which rounds to the even 128.
        out[36] = ClampByte(static_cast<long double>(v.Weight[0]) * 255 / 50);
        out[37] = ClampByte(static_cast<long double>(v.Weight[1]) * 255 / 50);
        out[38] = ClampByte(static_cast<long double>(v.Weight[2]) * 255);
        break;
    }
    case MESH_SKINNED:
        PutFrame(out, v);
        // MakeJointBoxes reads the joint numbers back from bytes 28..31 and the weights from
        // 32..35, so these offsets must change together with it.
        std::memcpy(out + 28, v.BoneIndex, 4);
        // Each weight is rounded on its own, so the four bytes need not add up to 255: two weights
        // of 0.5 give 128 each, 256 together.
        for (int32_t i = 0; i < 4; i++)
            out[32 + i] = ClampByte(static_cast<long double>(v.Weight[i]) * 255);
        Put(out, 36, v.Color);
        break;
    case MESH_SPRITE:
        Put(out, 0, v.Position);
        // A constant fourth float follows the position, which moves the coordinates to byte 16.
        // They stay full floats here, without the 4096 scale.
        Put(out, 12, 1.0f);
        Put(out, 16, v.U);
        Put(out, 20, v.V);
        Put(out, 24, v.Color);
        break;
    case MESH_WATER:
        Put(out, 0, v.Position);
        Put(out, 12, v.U);
        Put(out, 16, v.V);
        // Three B bytes and the alpha share the last four bytes; the colour's other parts are
        // dropped.
        std::memcpy(out + 20, v.B, 3);
        out[23] = AlphaOf(v.Color);
        break;
    case MESH_TREECOMA:
        PutPlant(out, v, 0);
        // The scale covers 0 to 20: 10 gives 32767 and 20 gives 65534, the cap. Negative values
        // become 0.
        Put(out, 24, ClampWord(static_cast<long double>(v.E[0]) * 3276.7L, 65534));
        Put(out, 26, ClampWord(static_cast<long double>(v.E[1]) * 3276.7L, 65534));
        std::memcpy(out + 28, v.B, 4);
        break;
    case MESH_GRASS:
        PutPlant(out, v, v.B[1]);
        Put(out, 24, v.Color);
        break;
    case MESH_PARTICLE:
        Put(out, 0, v.Position);
        // The colour sits at byte 24, so bytes 15..23 are not written by this layout.
        PutNormal(out, 12, v.Normal);
        Put(out, 24, v.Color);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// T3D_BaseMesh

T3D_BaseMesh::T3D_BaseMesh(T3D_Render* owner, const std::string& name) : T3D_UniversalResource(owner), Name(name)
{
    // Owned by this object and freed in the destructor. It starts as the identity because the
    // transform methods multiply onto whatever is there.
    World = new TMatrix4(IdentityMatrix);
}

T3D_BaseMesh::~T3D_BaseMesh()
{
    delete World;
}

void T3D_BaseMesh::ResetMatrix()
{
    *World = IdentityMatrix;
}

// Scale, Translate and Rotate all end here, so their effects accumulate in World. Matrix products
// do not commute: the order of the calls matters, and ResetMatrix is the way to start afresh.
void T3D_BaseMesh::ApplyLeft(const TMatrix4& transform)
{
    // MatrixMultiply (a, b) is the array product b x a.
    MatrixMultiply(*World, transform, *World);
}

void T3D_BaseMesh::Scale(float s)
{
    TMatrix4 m;
    MatrixScaling(m, s, s, s);
    ApplyLeft(m);
}

void T3D_BaseMesh::Translate(float x, float y, float z)
{
    TMatrix4 m;
    MatrixTranslation(m, x, y, z);
    ApplyLeft(m);
}

void T3D_BaseMesh::TranslateVec(const TVec3& vector)
{
    Translate(vector.x, vector.y, vector.z);
}

// axis is 0 for x, 1 for y and 2 for z; any other number leaves World as it was.
void T3D_BaseMesh::Rotate(int32_t axis, float angle)
{
    TMatrix4 m;
    switch (axis) {
    case 0:
        MatrixRotationX(m, angle);
        break;
    case 1:
        MatrixRotationY(m, angle);
        break;
    case 2:
        MatrixRotationZ(m, angle);
        break;
    default:
        return;
    }
    ApplyLeft(m);
}

// ---------------------------------------------------------------------------
// T3D_Mesh

T3D_Mesh::T3D_Mesh(T3D_Render* owner, const std::string& name, int32_t vertexFormat, uint8_t keepData)
    : T3D_BaseMesh(owner, name)
{
    // The format is not checked here, since VERTEX_FORMAT_UNDEFINED is a valid start for a mesh
    // whose format comes from its file. ImportGeometry and UpdateNow stop the program if it is
    // still out of range when they need it.
    VertexFormat = vertexFormat;
    KeepData = keepData;
}

T3D_Mesh::~T3D_Mesh()
{
    // A loader thread may free a mesh while the main thread performs the
    // queue: the mesh's tasks go first, and its buffers only afterwards.
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    WithdrawQueuedUploads();
    ReleaseBuffers();
}

int64_t T3D_Mesh::DeviceBytes() const
{
    // Uses the sizes the buffers were made with, not the current counts, which an import may
    // already have changed. What is subtracted from the owner's total is thus what was added. With
    // 1000 vertices of 40 bytes and 3000 indices it is 40000 + 6000 = 46000.
    return static_cast<int64_t>(DeviceVertexCount) * DeviceStride + 2 * static_cast<int64_t>(DeviceIndexCount);
}

void T3D_Mesh::ReleaseBuffers()
{
    // The bytes are counted while buffers exist, whether or not the mesh
    // kept its data.
    if (Owner != nullptr)
        Owner->MeshBytes -= static_cast<int32_t>(DeviceBytes());
    ReleaseObject(VertexBuffer);
    ReleaseObject(IndexBuffer);
    // Cleared only after DeviceBytes has used them above. With zeros here a second release
    // subtracts nothing, and UpdateNow knows that there is nothing on the device.
    DeviceVertexCount = 0;
    DeviceIndexCount = 0;
    DeviceStride = 0;
}

// Leaves State alone, unlike the releasing paths of UpdateNow, so that the mesh can be restored
// after a reset.
void T3D_Mesh::DropDeviceBuffers()
{
    ReleaseBuffers();
}

// True while the arrays match the counts exactly. After an upload without KeepData the counts stay
// but the arrays are empty, so this turns false. A mesh with vertices and no indices still counts
// as having data.
bool T3D_Mesh::HasGeometryData() const
{
    return VertexCount > 0 && VertexStride > 0 &&
           Vertices.size() == static_cast<size_t>(VertexCount) * static_cast<size_t>(VertexStride) &&
           Indices.size() == static_cast<size_t>(IndexCount);
}

// Packs the vertices into the device layout, rebuilds the subsets and starts an upload.
// subsetIndexCounts gives the lengths of consecutive index ranges; when it is empty, one subset
// spans all indices.
void T3D_Mesh::ImportGeometry(const T3D_VertexArray& vertices, const TWordArray& indices,
                              std::span<const int32_t> subsetIndexCounts)
{
    if (VertexFormat < 1 || VertexFormat > VertexFormatCount)
        MeshFatal(Name, "ImportGeometry", "UNDEFINED VERTEX FORMAT!");
    // Indices are 16-bit: more vertices could not be addressed.
    if (vertices.size() > static_cast<size_t>(MESH_MAX_VERTICES))
        MeshFatal(Name, "ImportGeometry", "TOO MANY VERTICES!");
    const int32_t vertexCount = static_cast<int32_t>(vertices.size());
    const int32_t indexCount = static_cast<int32_t>(std::min<size_t>(indices.size(), INT32_MAX));
    // Must be compared before the counts are overwritten: it decides whether the vertex memory is
    // cleared and whether new buffers are forced.
    const bool resized = vertexCount != VertexCount || indexCount != IndexCount;
    VertexCount = vertexCount;
    IndexCount = indexCount;
    PrimitiveCount = PrimitivesOf(VertexFormat, IndexCount);
    if (VertexCount < 1) {
        Vertices.clear();
        Vertices.shrink_to_fit();
        Indices.clear();
        Subsets.clear();
        // For a mesh on the device, the update finds no vertices, frees the buffers and marks the
        // mesh released. A mesh not on the device has nothing to free and just counts as new
        // again.
        if (State == RESOURCE_ON_DEVICE)
            Update(1);
        else
            State = RESOURCE_NEW;
        return;
    }
    Indices = indices;
    VertexStride = VertexFormatStride[static_cast<size_t>(VertexFormat)];
    const size_t bytes = static_cast<size_t>(VertexCount) * static_cast<size_t>(VertexStride);
    // New vertex memory starts zeroed; reused memory keeps the bytes the
    // layout does not name.
    if (resized || Vertices.size() != bytes)
        Vertices.assign(bytes, 0);
    for (int32_t i = 0; i < VertexCount; i++)
        PackVertex(vertices[static_cast<size_t>(i)], VertexFormat,
                   Vertices.data() + static_cast<size_t>(i) * VertexStride);
    // The old subsets must go before CalcBounds runs, because it compares each new range with
    // those already listed. It also reads the packed vertices and the indices, so both are filled
    // first.
    Subsets.clear();
    if (subsetIndexCounts.empty()) {
        CalcBounds(0, IndexCount);
    } else {
        // Ranges lie end to end: counts of 30, 0 and 12 give subsets at 0 and at 30, and the zero
        // makes none.
        int32_t first = 0;
        for (const int32_t count : subsetIndexCounts) {
            if (count > 0)
                CalcBounds(first, count);
            first += count;
        }
    }
    // A mesh already on the device keeps its state, so UpdateNow can refill buffers of the same
    // size instead of making new ones.
    if (State != RESOURCE_ON_DEVICE)
        State = RESOURCE_FILE_READ;
    Update(resized ? 1 : 0);
}

// Either leaves the upload to the queue, which later comes back through PerformQueuedUpload, or
// does it at once. On return the buffers may therefore still hold the old contents.
void T3D_Mesh::Update(uint8_t forced)
{
    const int64_t cost = static_cast<int64_t>(VertexStride) * VertexCount + 2 * static_cast<int64_t>(IndexCount);
    if (UploadQueue_Defer(*Owner, UPLOAD_MESH, cost, this))
        return;
    // The byte counts and buffers change under the queue's lock, as when the
    // main thread performs a queued task.
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    UpdateNow(forced);
}

// The forced flag of the original request is not carried along. UpdateNow needs none to notice
// missing buffers or other sizes, and with equal sizes refilling is enough.
void T3D_Mesh::PerformQueuedUpload()
{
    UpdateNow(0);
}

// Builds one box per joint around the vertices that joint moves, from the stored, unskinned
// positions. It needs the packed data, including the weight bytes up to byte 35, hence the test
// for a stride of 36.
void T3D_Mesh::MakeJointBoxes()
{
    JointBoxes.clear();
    if (VertexFormat != MESH_SKINNED || VertexStride < 36 || !HasGeometryData())
        return;
    // The extra last box gathers the vertices without any weight.
    JointBoxes.resize(MESH_SKIN_JOINTS + 1);
    auto extend = [](T3D_JointBox& box, const float p[3]) {
        for (int a = 0; a < 3; a++) {
            // Used tells an empty box from one at the origin: the first point sets both ends,
            // later ones only widen them.
            box.Min[a] = box.Used != 0 ? std::min(box.Min[a], p[a]) : p[a];
            box.Max[a] = box.Used != 0 ? std::max(box.Max[a], p[a]) : p[a];
        }
        box.Used = 1;
    };
    // As the skinned programs read a vertex: the joints of its non-zero
    // weight bytes, their numbers clamped to the joints there are; without
    // any weight it stays where it is.
    for (int32_t v = 0; v < VertexCount; v++) {
        const uint8_t* at = Vertices.data() + static_cast<size_t>(v) * static_cast<size_t>(VertexStride);
        float p[3];
        std::memcpy(p, at, sizeof(p));
        bool skinned = false;
        for (int k = 0; k < 4; k++)
            if (at[32 + k] != 0) {
                // A vertex shared by several joints extends the box of each, since any of them can
                // carry it away.
                extend(JointBoxes[std::min<size_t>(at[28 + k], MESH_SKIN_JOINTS - 1)], p);
                skinned = true;
            }
        if (!skinned)
            extend(JointBoxes[MESH_SKIN_JOINTS], p);
    }
}

// Sorts the primitives by their centres into a grid over the mesh's box and keeps one tight box
// per occupied cell. Larger meshes also get runs, consecutive index ranges each with a box of its
// own. Both lists stay empty for meshes that do not qualify.
void T3D_Mesh::MakePieceBoxes()
{
    PieceBoxes.clear();
    Runs.clear();
    // Cells per axis of the mesh's box, the primitives below which the
    // subsets' boxes are kept (a long thin mesh of a few dozen, a road or a
    // spear, already has a box far larger than its primitives), those below
    // which a drawing has no need of runs, and the primitives of a run.
    constexpr int32_t Cells = 5;
    constexpr int32_t FewestPrimitives = 32;
    // A mesh of 300 triangles reaches this limit and gets five runs: four of 64 triangles and a
    // last one of 44, starting at indices 0, 192, 384, 576 and 768.
    constexpr int64_t FewestRunPrimitives = 256;
    constexpr int64_t RunPrimitives = 64;
    if (VertexFormat == MESH_SKINNED || VertexFormat == MESH_SPRITE || VertexFormat < 1 ||
        VertexFormat > VertexFormatCount || VertexStride < 12 || !HasGeometryData())
        return;
    const int32_t corners = VertexFormat == MESH_GRID ? 2 : 3;
    // The division drops an incomplete primitive at the end: 100 indices make 33 triangles.
    const int64_t primitives = std::min<int64_t>(IndexCount, static_cast<int64_t>(Indices.size())) / corners;
    if (primitives < FewestPrimitives)
        return;
    // Copies the three floats at the start of a vertex; the layouts accepted above all begin with
    // the position.
    auto position = [&](uint16_t index, float p[3]) {
        std::memcpy(p, Vertices.data() + static_cast<size_t>(index) * static_cast<size_t>(VertexStride),
                    3 * sizeof(float));
    };
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    bool any = false;
    // The grid spans all vertices, including those no primitive uses; the boxes kept later come
    // from the primitives alone.
    for (int32_t v = 0; v < VertexCount; v++) {
        float p[3];
        position(static_cast<uint16_t>(v), p);
        TakeIntoBox(low, high, any, p);
    }
    std::vector<T3D_JointBox> cells(static_cast<size_t>(Cells * Cells * Cells));
    for (int64_t n = 0; n < primitives; n++) {
        float p[3][3];
        float centre[3] = {0, 0, 0};
        bool inside = true;
        for (int32_t k = 0; k < corners; k++) {
            const uint16_t index = Indices[static_cast<size_t>(n * corners + k)];
            // The device draws nothing sound from an index past the vertices;
            // such a mesh keeps its subsets' boxes.
            if (index >= VertexCount)
                inside = false;
            else
                position(index, p[k]);
        }
        if (!inside) {
            // Cells are local, but runs may already have been added for earlier primitives. Both
            // lists are emptied so that no partial set covers only some of the mesh.
            PieceBoxes.clear();
            Runs.clear();
            return;
        }
        for (int32_t k = 0; k < corners; k++)
            for (int a = 0; a < 3; a++)
                centre[a] += p[k][a] / static_cast<float>(corners);
        size_t at = 0;
        for (int a = 0; a < 3; a++) {
            // A mesh flat along an axis has a span of 0 there; it uses cell 0 and the division is
            // avoided.
            const float span = high[a] - low[a];
            const int32_t cell =
                span > 0 ? static_cast<int32_t>((centre[a] - low[a]) / span * static_cast<float>(Cells)) : 0;
            // A centre on the upper edge computes cell 5 and is clamped to 4. In a box from 0 to
            // 10, the centre (3, 10, 0) gives cells 1, 4 and 0, which is 1 * 25 + 4 * 5 + 0 = 45.
            at = at * Cells + static_cast<size_t>(std::clamp(cell, 0, Cells - 1));
        }
        T3D_JointBox* run = nullptr;
        if (primitives >= FewestRunPrimitives) {
            // The first primitive has n = 0 and opens a run, so Runs.back() below has an element
            // to refer to.
            if (n % RunPrimitives == 0)
                Runs.push_back({static_cast<int32_t>(n * corners), 0, {}});
            Runs.back().Count += corners;
            // Taken after the push_back, which may move the elements, and used only within this
            // pass of the loop.
            run = &Runs.back().Box;
        }
        // Both boxes take in every corner, not just the centre. Boxes of neighbouring cells may
        // overlap, but no part of a primitive is left outside. Without runs the second pointer is
        // null.
        for (T3D_JointBox* box : {&cells[at], run})
            for (int32_t k = 0; box != nullptr && k < corners; k++) {
                for (int a = 0; a < 3; a++) {
                    box->Min[a] = box->Used != 0 ? std::min(box->Min[a], p[k][a]) : p[k][a];
                    box->Max[a] = box->Used != 0 ? std::max(box->Max[a], p[k][a]) : p[k][a];
                }
                box->Used = 1;
            }
    }
    for (T3D_JointBox& box : cells)
        if (box.Used != 0) {
            // Widened only when all primitives are in, so that the reach is added once.
            WidenBySway(box.Min, box.Max);
            PieceBoxes.push_back(box);
        }
    for (TRun& run : Runs)
        WidenBySway(run.Box.Min, run.Box.Max);
}

// Makes room for swaying by SwayReach on x and z, leaving the height alone. With a reach of 0.5, x
// from 2 to 4 becomes 1.5 to 4.5. An inverted box, as CalcBounds has when it met no vertex, stays
// inverted.
void T3D_Mesh::WidenBySway(float low[3], float high[3]) const
{
    if (!(SwayReach > 0) || low[0] > high[0] || low[2] > high[2])
        return;
    for (const int a : {0, 2}) {
        low[a] -= SwayReach;
        high[a] += SwayReach;
    }
}

// Does the actual upload: checks the data, makes or reuses the buffers, fills them, derives the
// boxes and then records what the device holds. It runs under UploadQueueLock.
void T3D_Mesh::UpdateNow(uint8_t forced)
{
    if (VertexFormat < 1 || VertexFormat > VertexFormatCount)
        MeshFatal(Name, "Update", "UNDEFINED VERTEX FORMAT!");
    if (VertexCount < 1) {
        ReleaseBuffers();
        State = RESOURCE_RELEASED;
        return;
    }
    // True when the existing buffers have exactly the sizes the mesh now needs; it says nothing
    // about their contents.
    const bool uploaded = VertexBuffer != nullptr && DeviceVertexCount == VertexCount &&
                          DeviceIndexCount == IndexCount && DeviceStride == VertexStride;
    if (!HasGeometryData()) {
        // A second queued task after the first freed the data: the buffers
        // already hold it.
        if (uploaded)
            return;
        ReleaseBuffers();
        State = RESOURCE_RELEASED;
        return;
    }
    IDirect3DDevice9* device = Owner->Device;
    // Buffers of other sizes are made anew even when not forced: the copy
    // below must fit them.
    if (forced != 0 || State != RESOURCE_ON_DEVICE || !uploaded) {
        ReleaseBuffers();
        const UINT vertexBytes = static_cast<UINT>(VertexStride) * static_cast<UINT>(VertexCount);
        D3DRetry(D3DOP_CreateVertexBuffer, [&] {
            return device->CreateVertexBuffer(vertexBytes, 0, 0, D3DPOOL_DEFAULT, &VertexBuffer, nullptr);
        });
        // A mesh without indices gets no index buffer. IndexBuffer is then null from the release
        // above, which the copying below tests.
        if (IndexCount > 0) {
            const UINT indexBytes = 2 * static_cast<UINT>(IndexCount);
            D3DRetry(D3DOP_CreateIndexBuffer, [&] {
                return device->CreateIndexBuffer(indexBytes, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &IndexBuffer, nullptr);
            });
        }
    } else {
        // The buffers are kept, so their bytes are taken out of the total here and added back at
        // the end. The other branch does this within ReleaseBuffers.
        Owner->MeshBytes -= static_cast<int32_t>(DeviceBytes());
    }
    State = RESOURCE_ON_DEVICE;
    void* data = nullptr;
    // Locks the whole buffer. The copy fits because HasGeometryData has tied the array's size to
    // count times stride, the size the buffer was made with.
    D3DRetry(D3DOP_VertexBufferLock, [&] { return VertexBuffer->Lock(0, 0, &data, 0); });
    std::memcpy(data, Vertices.data(), Vertices.size());
    D3DRetry(D3DOP_VertexBufferUnlock, [&] { return VertexBuffer->Unlock(); });
    if (IndexBuffer != nullptr) {
        D3DRetry(D3DOP_IndexBufferLock, [&] { return IndexBuffer->Lock(0, 0, &data, 0); });
        std::memcpy(data, Indices.data(), Indices.size() * sizeof(uint16_t));
        D3DRetry(D3DOP_IndexBufferUnlock, [&] { return IndexBuffer->Unlock(); });
    }
    // Both read Vertices and MakePieceBoxes also Indices, so they must run before the arrays are
    // freed below.
    MakeJointBoxes();
    MakePieceBoxes();
    // clear alone would keep the memory, so shrink_to_fit asks for its return. Such a mesh cannot
    // be rebuilt after a device reset.
    if (KeepData == 0) {
        Indices.clear();
        Indices.shrink_to_fit();
        Vertices.clear();
        Vertices.shrink_to_fit();
    }
    // Set before the sum below, since DeviceBytes works from these fields.
    DeviceVertexCount = VertexCount;
    DeviceIndexCount = IndexCount;
    DeviceStride = VertexStride;
    Owner->MeshBytes += static_cast<int32_t>(DeviceBytes());
}

// Appends a subset for count indices from first, with the box of the vertices they name, and
// updates the Contains flags between it and the earlier subsets.
void T3D_Mesh::CalcBounds(int32_t first, int32_t count)
{
    // Added in 64 bits so that a large range cannot overflow, then cut at the end of the indices.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(first) + count, IndexCount);
    // Starts inverted so that the first vertex sets both ends. If none is read, as for sprites or
    // a mesh whose data was freed, the subset is stored with this inverted box.
    float low[3] = {10000000, 10000000, 10000000};
    float high[3] = {-10000000, -10000000, -10000000};
    const bool positions =
        VertexFormat >= 1 && VertexFormat <= VertexFormatCount && VertexFormat != MESH_SPRITE && HasGeometryData();
    if (positions) {
        for (int64_t i = std::max(first, 0); i < end; i++) {
            const uint16_t index = Indices[static_cast<size_t>(i)];
            // An index past the vertices would read beyond the array, so it adds nothing to the
            // box.
            if (index >= VertexCount)
                continue;
            float p[3];
            std::memcpy(p, Vertices.data() + static_cast<size_t>(index) * VertexStride, sizeof(p));
            for (int32_t a = 0; a < 3; a++) {
                low[a] = std::min(low[a], p[a]);
                high[a] = std::max(high[a], p[a]);
            }
        }
    }
    WidenBySway(low, high);
    T3D_Subset subset;
    // The eight combinations of low and high on the three axes.
    const float corners[8][3] = {{low[0], low[1], low[2]},   {low[0], high[1], low[2]},  {high[0], low[1], low[2]},
                                 {high[0], high[1], low[2]}, {high[0], low[1], high[2]}, {high[0], high[1], high[2]},
                                 {low[0], low[1], high[2]},  {low[0], high[1], high[2]}};
    std::memcpy(subset.Corners, corners, sizeof(corners));
    subset.Contains = 0;
    // The range is stored as it was asked for, not as it was cut for the box.
    subset.First = first;
    subset.Count = count;
    const int64_t last = static_cast<int64_t>(first) + count;
    for (T3D_Subset& earlier : Subsets) {
        // Ranges of equal length can contain one another only when they are identical, and those
        // are not marked. Otherwise the longer one is: with an earlier range 0..99 and a new one
        // 20..49, the earlier gets Contains = 1.
        if (earlier.Count == count)
            continue;
        const int64_t earlierLast = static_cast<int64_t>(earlier.First) + earlier.Count;
        if (first >= earlier.First && earlierLast >= last)
            earlier.Contains = 1;
        if (earlier.First >= first && last >= earlierLast)
            subset.Contains = 1;
    }
    Subsets.push_back(subset);
}

void T3D_Mesh::LoadAnimation(const std::string& fileName, const std::string& animationName)
{
    Load_Animation_XML(fileName, animationName, Skin);
}

// Keeps at most one record per stage: a stage already listed has its slot replaced, a new one gets
// its own record.
void T3D_Mesh::SetTexture(const std::string& fileName, int32_t stage, uint8_t clamp)
{
    const int32_t slot = Owner->Texture_Load(fileName);
    for (T3D_MeshStageTexture& record : StageTextures)
        if (record.Stage == stage) {
            record.TextureSlot = slot;
            return;
        }
    T3D_MeshStageTexture record;
    record.TextureSlot = slot;
    record.Clamp = clamp;
    record.Stage = stage;
    StageTextures.push_back(record);
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Reads the file and finds the record of that name; a missing or malformed
// file stops the program with the operation's line. True when found.
bool FindRecordOrStop(const std::string& operation, const std::string& fileName, const std::string& meshName,
                      TMeshFileRecord& record, bool texturesOnly)
{
    // The whole file is held only for this call; the record has its own copies of what was read.
    std::vector<uint8_t> bytes;
    if (!OS_ReadWholeFile(fileName, bytes))
        FatalError(operation, fileName, "FILE NOT FOUND!");
    const TMeshFileStatus status = MeshFileFind(bytes.data(), bytes.size(), meshName, record, texturesOnly);
    if (status == TMeshFileStatus::BadFormat)
        FatalError(operation, fileName, "BAD FORMAT!");
    // A name that is not in the file and a file without records both give false and do not stop
    // the program.
    return status == TMeshFileStatus::Ok;
}

// A COLLADA file the readers will open: a missing one stops the program with
// the operation's line.
void StopIfMissing(const std::string& operation, const std::string& fileName)
{
    if (!FileExistsMask(fileName))
        FatalError(operation, fileName, "FILE NOT FOUND!");
}

bool IsColladaFile(const std::string& fileName)
{
    // Whatever has another extension is read as a mesh file of records.
    return ExtractExtUpper(fileName) == "DAE";
}

} // namespace

// Fills the mesh from a COLLADA file or from a record of a mesh file and starts its upload.
// tangents matters only for COLLADA, as records are stored already packed.
void Load_Geometry_D3D(T3D_Mesh& mesh, const std::string& fileName, const std::string& meshName, uint8_t tangents)
{
    // Put back after SetFile for a mesh on the device, because the later steps go by it: an import
    // without vertices, for one, frees the old buffers only in that state.
    const uint8_t state = mesh.State;
    if (IsColladaFile(fileName)) {
        StopIfMissing("Load_Geometry_D3D", fileName);
        mesh.SetFile(fileName);
        if (state == RESOURCE_ON_DEVICE)
            mesh.State = state;
        T3D_VertexArray vertices;
        TWordArray indices;
        // Remembered before reading. With no format set, the skin is read as well, and whether it
        // has bones then decides between the skinned and the normal-mapped layout.
        const bool chooses = mesh.VertexFormat == VERTEX_FORMAT_UNDEFINED;
        T3D_Skin* skin = mesh.VertexFormat == MESH_SKINNED || chooses ? &mesh.Skin : nullptr;
        Load_Geometry_XML(fileName, meshName, mesh.VertexFormat, vertices, indices, skin, tangents);
        if (chooses)
            mesh.VertexFormat = mesh.Skin.Bones.empty() ? MESH_NORMALMAPPED : MESH_SKINNED;
        mesh.ImportGeometry(vertices, indices);
        return;
    }
    TMeshFileRecord record;
    // Left before SetFile, so a name that is not found leaves the mesh as it was.
    if (!FindRecordOrStop("Load_Geometry_D3D", fileName, meshName, record, false))
        return;
    mesh.SetFile(fileName);
    if (state == RESOURCE_ON_DEVICE)
        mesh.State = state;
    // Also takes over the record's format and stride, replacing the format the mesh was created
    // with. The record's textures are not copied.
    CopyMeshGeometry(record, mesh);
    mesh.Update(1);
}

// ---------------------------------------------------------------------------
// The registry

T3D_Mesh* MeshAt(const T3D_Render& render, int32_t slot)
{
    // Gives nullptr for a number out of range as well as for a freed slot. The lock covers the
    // lookup only, not the later use of the mesh.
    std::lock_guard<TCriticalSection> lock(render.SlotsLock);
    if (slot < 0 || static_cast<size_t>(slot) >= render._r_Meshes.size())
        return nullptr;
    return render._r_Meshes[static_cast<size_t>(slot)];
}

int32_t T3D_Render::Mesh_Add(int32_t vertexFormat, const std::string& name, uint8_t keepData)
{
    // Held from choosing the slot until it is filled, so two threads cannot be given the same one.
    std::lock_guard<TCriticalSection> lock(SlotsLock);
    const size_t slot = TakeFreeSlot(_r_Meshes);
    // An unnamed mesh is called after its slot: in slot 7 its name is "7".
    const std::string meshName = name.empty() ? std::to_string(slot) : name;
    auto* mesh = new T3D_Mesh(this, meshName, vertexFormat, keepData);
    mesh->SlotIndex = static_cast<int32_t>(slot);
    _r_Meshes[slot] = mesh;
    MeshCount++;
    return static_cast<int32_t>(slot);
}

T3D_Mesh* T3D_Render::Mesh_Find(const std::string& name) const
{
    std::lock_guard<TCriticalSection> lock(SlotsLock);
    // Mesh_Add does not refuse a name already in use; of several meshes with one name, the lowest
    // slot is found.
    for (T3D_Mesh* mesh : _r_Meshes)
        if (mesh != nullptr && mesh->Name == name)
            return mesh;
    return nullptr;
}

T3D_Mesh* T3D_Render::Mesh_Get(int32_t slot) const
{
    return MeshAt(*this, slot);
}

void T3D_Render::Mesh_Free(int32_t slot)
{
    T3D_Mesh* mesh = MeshAt(*this, slot);
    if (mesh == nullptr)
        return;
    {
        std::lock_guard<TCriticalSection> lock(SlotsLock);
        // The slot is emptied rather than erased, so the numbers of the other meshes stay valid.
        _r_Meshes[static_cast<size_t>(slot)] = nullptr;
        DropTrailingFreeSlots(_r_Meshes);
        MeshCount--;
    }
    // Deleted after SlotsLock is released, since the destructor takes UploadQueueLock. By now the
    // registry no longer leads to the mesh.
    delete mesh;
}

void T3D_Render::Mesh_Load(int32_t slot, const std::string& fileName, const std::string& meshName, uint8_t tangents)
{
    T3D_Mesh* mesh = nullptr;
    {
        // Only the lookup is locked; the file is read without holding up other users of the
        // registry.
        std::lock_guard<TCriticalSection> lock(SlotsLock);
        if (slot < 0 || static_cast<size_t>(slot) >= _r_Meshes.size())
            FatalError("T3D_Render.Mesh_Load", std::to_string(slot) + "," + fileName + "," + meshName, "INVALID INDEX!");
        mesh = _r_Meshes[static_cast<size_t>(slot)];
    }
    if (mesh == nullptr) {
        AppendEngineError("T3D_Render._r_Meshes[" + std::to_string(slot) + "]=NIL -> INVALID POINTER!");
        FatalStop();
    }
    Load_Geometry_D3D(*mesh, fileName, meshName, tangents);
}

void T3D_Render::Mesh_FindNames(const std::string& fileName, TStringArray& names)
{
    if (IsColladaFile(fileName)) {
        StopIfMissing("Mesh_FindNames", fileName);
        Find_Names_XML(fileName, names);
        return;
    }
    std::vector<uint8_t> bytes;
    if (!OS_ReadWholeFile(fileName, bytes))
        FatalError("Mesh_FindNames", fileName, "FILE NOT FOUND!");
    const TMeshFileStatus status = MeshFileNames(bytes.data(), bytes.size(), names);
    if (status == TMeshFileStatus::BadFormat)
        FatalError("Mesh_FindNames", fileName, "BAD FORMAT!");
    // Listing the names of a file without records stops the program, whereas looking for one name
    // in it merely finds nothing.
    if (status == TMeshFileStatus::Empty)
        FatalError("Mesh_FindNames", fileName, "EMPTY FILE!");
}

// Fills names so that the position is the texture stage. A COLLADA file gives exactly one entry,
// for stage 0.
void T3D_Render::Mesh_FindTexture(const std::string& fileName, const std::string& meshName, TStringArray& names)
{
    names.clear();
    if (IsColladaFile(fileName)) {
        StopIfMissing("Mesh_FindTexture", fileName);
        std::string texture;
        Find_Texture_XML(fileName, meshName, texture);
        names.push_back(texture);
        return;
    }
    TMeshFileRecord record;
    // Asks for the textures only, so the record's geometry is neither read nor checked.
    if (!FindRecordOrStop("Mesh_FindTexture", fileName, meshName, record, true))
        return;
    for (const TMeshFileTexture& texture : record.Textures) {
        // Stages without a texture become empty strings: textures on stages 0 and 3 give four
        // entries, the middle two empty. The reader has already limited the stage to
        // 0..TEXTURE_STAGE_COUNT - 1. If a stage occurs twice, the later texture stays.
        if (names.size() <= static_cast<size_t>(texture.Stage))
            names.resize(static_cast<size_t>(texture.Stage) + 1);
        names[static_cast<size_t>(texture.Stage)] = texture.Name;
    }
}

std::string T3D_Render::Mesh_FindFirstTexture(const std::string& fileName, const std::string& meshName)
{
    TStringArray names;
    Mesh_FindTexture(fileName, meshName, names);
    // This is the texture of stage 0, so the result is empty when only higher stages have one.
    return names.empty() ? std::string() : names[0];
}
