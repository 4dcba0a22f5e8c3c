// Meshes on the recording device: the registry and its fatal texts, the mesh
// file (round trip, names, textures by stage, malformed files), the packing
// table, buffers made or refilled, bounds, deferral and a lost device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render/resources/QX9_Render_MeshFile.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/resources/QX9_Render_Upload.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/MeshFiles.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Drives the renderer's mesh registry, loader, packer and upload queue against a fake device that
// logs its calls and holds buffer contents in memory. The fixture builds small known inputs, a
// quad for imports and two file records for loads, and the tests compare the packed bytes, device
// calls, byte totals and fatal texts they lead to. Geometry enters by ImportGeometry or Mesh_Load
// and reaches the device at once, unless UploadQueue_Begin has been called; then it waits for
// UploadQueue_Process. The last argument of Mesh_Add decides whether a mesh keeps its packed data
// after the upload, which writing it back and restoring it after a device loss depend on.
class MeshesTest : public TRecordingRenderTest {
protected:
    // A mesh of the format with a quad of two triangles (or two lines for
    // MESH_GRID) and its data kept.
    int32_t QuadMesh(int32_t format, const std::string& name = "Quad", float size = 1)
    {
        const int32_t slot = Render->Mesh_Add(format, name, 1);
        Render->Mesh_Get(slot)->ImportGeometry(QuadVertices(size), QuadIndices(format));
        return slot;
    }

    // U and V repeat x and y, so a quad of size 2 has texture coordinates up to 2 as well as
    // corners at 2. Changing the size changes the contents but not the counts, which the refill
    // test relies on.
    static T3D_VertexArray QuadVertices(float size)
    {
        T3D_VertexArray vertices(4);
        const float xy[4][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
        for (size_t i = 0; i < 4; i++) {
            vertices[i].Position = {xy[i][0], xy[i][1], 0.5f};
            vertices[i].Normal = {0, 0, 1};
            vertices[i].U = xy[i][0];
            vertices[i].V = xy[i][1];
            vertices[i].Color = 0xFF102030;
        }
        return vertices;
    }

    // Six indices for either layout, so the index buffer is 12 bytes whatever the format. Read as
    // a line list they make 3 primitives, read as triangles 2.
    static TWordArray QuadIndices(int32_t format)
    {
        if (format == MESH_GRID)
            return {0, 1, 1, 2, 2, 3};
        return {0, 1, 2, 0, 2, 3};
    }

    // Runs a call that must end in a fatal stop and returns the text it left. The text is cleared
    // first so that a message from an earlier stop cannot satisfy the comparison; if the call
    // returns normally, both the throw check and the caller's text check fail.
    std::string Stops(const std::function<void()>& call)
    {
        ClearEngineErrorText();
        EXPECT_THROW(call(), TRenderFatalStop);
        return GetEngineErrorText();
    }

    // A skinned record with two bones, tracks and a clip.
    static TMeshFileRecord SkinnedRecord()
    {
        TMeshFileRecord r = MeshFiles::OneTriangleRecord("Bar");
        r.VertexFormat = MESH_SKINNED;
        r.VertexStride = 40;
        r.Vertices.resize(3 * 40);
        // 7 is odd and the 120 bytes are fewer than 256, so no two bytes are equal and a shifted
        // or swapped byte shows in the round trip.
        for (size_t i = 0; i < r.Vertices.size(); i++)
            r.Vertices[i] = static_cast<uint8_t>(i * 7);
        r.Key = {0x30, 0x10};
        // Value-initialised, so the fields not set here are zero and the byte for byte comparison
        // of records has fixed contents.
        T3D_Subset subset{};
        subset.Count = 3;
        r.Subsets.push_back(subset);
        r.Skin.RootBone = 0;
        // One element off its default, so a matrix dropped or reset on the way through the file
        // would be noticed. The inverse bind of bone 1 and the second track key are marked in the
        // same way.
        r.Skin.BindShape.e[3] = 2;
        for (int b = 0; b < 2; b++) {
            T3D_Bone bone;
            bone.Name = "joint" + std::to_string(b);
            bone.NodeName = "Bone" + std::to_string(b);
            // Bone 0 gets parent -1 and so is the root, matching RootBone; bone 1 gets parent 0.
            bone.Parent = b - 1;
            bone.InverseBind.e[7] = static_cast<float>(b);
            T3D_Track track;
            // One key matrix per time: the two arrays must stay the same length.
            track.Times = {0, 0.5f};
            track.Keys = {IdentityMatrix, IdentityMatrix};
            track.Keys[1].e[11] = 3;
            bone.Tracks.push_back(track);
            r.Skin.Bones.push_back(bone);
        }
        r.Skin.Clips.push_back({"Bend", 500});
        return r;
    }

    // The malformed-file test computes byte offsets from this record, so the lengths of the names
    // (3, 15 and 13 characters), the number of textures and the first index are part of its
    // contract. The textures sit on stages 0 and 2, leaving a gap at stage 1 for the lookup by
    // stage.
    static TMeshFileRecord TexturedRecord()
    {
        TMeshFileRecord r = MeshFiles::OneTriangleRecord("Box");
        r.Textures = {{"Box_diffuse.tga", 0, 0}, {"Box_extra.tga", 1, 2}};
        r.Indices = {2, 1, 0};
        r.Vertices.assign(3 * 24, 9);
        return r;
    }
};

TEST_F(MeshesTest, RegistryReusesFreedSlotsAndShortensFromTheEnd)
{
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Render->Mesh_Add(MESH_TEXTURED, "M" + std::to_string(i), 0), i);
    EXPECT_EQ(Render->MeshCount, 5);
    // Slot 2 lies in the middle, so it becomes a hole rather than shortening the list, and the
    // next Mesh_Add takes it.
    Render->Mesh_Free(2);
    EXPECT_EQ(Render->Mesh_Get(2), nullptr);
    EXPECT_EQ(Render->Mesh_Add(MESH_TEXTURED, "", 0), 2);
    // An empty name is replaced by the slot number.
    EXPECT_EQ(Render->Mesh_Get(2)->Name, "2");
    EXPECT_EQ(Render->Mesh_Get(2)->SlotIndex, 2);
    // Freeing 3 leaves a hole in front of the live slot 4; freeing 4 then drops both, taking the
    // list from 5 entries to 3.
    Render->Mesh_Free(3);
    Render->Mesh_Free(4);
    EXPECT_EQ(Render->_r_Meshes.size(), 3u) << "trailing free slots are dropped";
    // Slot 4 is now past the end and -1 before the start: both calls must be ignored and leave the
    // count alone.
    Render->Mesh_Free(4);
    Render->Mesh_Free(-1);
    EXPECT_EQ(Render->MeshCount, 3);
    EXPECT_EQ(Render->Mesh_Find("M1"), Render->Mesh_Get(1));
    EXPECT_EQ(Render->Mesh_Find("m1"), nullptr) << "names compare case-sensitively";
    EXPECT_EQ(Render->Mesh_Get(3), nullptr);
}

TEST_F(MeshesTest, LoadIntoABadSlotStops)
{
    Render->Mesh_Add(MESH_TEXTURED, "A", 0);
    Render->Mesh_Add(MESH_TEXTURED, "B", 0);
    Render->Mesh_Add(MESH_TEXTURED, "C", 0);
    // Slot 2 is still in use, so slot 1 stays in the list as an empty entry. That gives two
    // different failures: index 3 is past the end, index 1 is in range but holds no mesh.
    Render->Mesh_Free(1);
    EXPECT_EQ(Stops([&] { Render->Mesh_Load(3, "X.D3D", "Box", 0); }),
              "\n\rT3D_Render.Mesh_Load(3,X.D3D,Box) -> INVALID INDEX!");
    EXPECT_EQ(Stops([&] { Render->Mesh_Load(1, "X.D3D", "Box", 0); }),
              "\n\rT3D_Render._r_Meshes[1]=NIL -> INVALID POINTER!");
    // Slot 0 is valid, so this call gets as far as the file and reports that instead.
    EXPECT_EQ(Stops([&] { Render->Mesh_Load(0, Folder.ProgramPath() + "None.D3D", "Box", 0); }),
              "\n\rLoad_Geometry_D3D(" + Folder.ProgramPath() + "None.D3D) -> FILE NOT FOUND!");
    EXPECT_EQ(Stops([&] {
                  TStringArray names;
                  Render->Mesh_FindNames("Missing.D3D", names);
              }),
              "\n\rMesh_FindNames(Missing.D3D) -> FILE NOT FOUND!");
    // A file that exists with zero bytes has its own text, distinct from a missing one.
    const std::string empty = Write("Empty.D3D", {});
    EXPECT_EQ(Stops([&] {
                  TStringArray names;
                  Render->Mesh_FindNames(empty, names);
              }),
              "\n\rMesh_FindNames(" + empty + ") -> EMPTY FILE!");
}

TEST_F(MeshesTest, TwoRecordFileRoundTrip)
{
    const TMeshFileRecord textured = TexturedRecord();
    const TMeshFileRecord skinned = SkinnedRecord();
    const TBytes file = MeshFiles::MakeMeshFile({textured, skinned});
    const std::string path = Write("Two.D3D", file);

    TStringArray names;
    Render->Mesh_FindNames(path, names);
    // Names come back in the order of the records in the file.
    EXPECT_EQ(names, (TStringArray{"Box", "Bar"}));

    TStringArray textures;
    Render->Mesh_FindTexture(path, "Box", textures);
    // The result is indexed by stage: the unused stage 1 yields an empty string, so the third
    // entry is the texture of stage 2.
    EXPECT_EQ(textures, (TStringArray{"Box_diffuse.tga", "", "Box_extra.tga"}));
    // The array still holds three entries from the call before, so finding it empty shows that an
    // unknown mesh name clears it.
    Render->Mesh_FindTexture(path, "Nothing", textures);
    EXPECT_TRUE(textures.empty());
    EXPECT_EQ(Render->Mesh_FindFirstTexture(path, "Box"), "Box_diffuse.tga");
    EXPECT_EQ(Render->Mesh_FindFirstTexture(path, "Bar"), "");

    // Added with another format than the record's, to show that loading takes the format from the
    // file. The data is kept because the mesh is written back below.
    const int32_t slot = Render->Mesh_Add(MESH_TEXTURED, "Loaded", 1);
    Render->Mesh_Load(slot, path, "Bar", 0);
    T3D_Mesh* mesh = Render->Mesh_Get(slot);
    EXPECT_EQ(mesh->VertexFormat, MESH_SKINNED);
    EXPECT_EQ(mesh->State, RESOURCE_ON_DEVICE);
    // Stored in lower case and without the folder.
    EXPECT_EQ(mesh->FileName, "two.d3d");
    // Written back, the mesh gives the same record byte for byte.
    TMeshFileRecord again = MeshFiles::RecordOf(*mesh, {});
    // The registry knows this mesh as "Loaded", so the record's own name is put back before the
    // bodies are compared.
    again.Name = "Bar";
    EXPECT_EQ(MeshFiles::RecordBody(again), MeshFiles::RecordBody(skinned));
    auto* buffer = static_cast<TFakeVertexBuffer*>(mesh->VertexBuffer);
    EXPECT_EQ(buffer->Bytes, skinned.Vertices);
    // Three vertices of 40 bytes and three 16-bit indices: 126 bytes.
    EXPECT_EQ(Render->MeshBytes, 3 * 40 + 2 * 3);

    // A name the file lacks leaves the mesh as it was.
    Render->Mesh_Load(slot, path, "Absent", 0);
    EXPECT_EQ(mesh->VertexFormat, MESH_SKINNED);
    EXPECT_EQ(mesh->Skin.Clips.size(), 1u);
}

TEST_F(MeshesTest, MalformedFilesAreRefusedWithoutACrash)
{
    const TBytes good = MeshFiles::MakeMeshFile({TexturedRecord(), SkinnedRecord()});
    const TBytes body = MeshFiles::RecordBody(TexturedRecord());
    // Takes the bytes by value, so each case damages its own copy of the good file. The copy goes
    // through memcpy because offsets such as 11 are not aligned.
    auto withInt = [](TBytes bytes, size_t at, int32_t value) {
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // Offsets in the first record: size 0, name 4, texture count 11, the
    // counts follow the textures at 55.
    const size_t counts = 4 + 4 + 3 + 4 + (4 + 15 + 1 + 4) + (4 + 13 + 1 + 4) + 8;
    struct TCase {
        const char* What;
        TBytes Bytes;
        // The record to ask for decides what is exercised. Reaching "Bar" means stepping over the
        // first record by its size, so the damaged sizes ask for it; damaged fields inside the
        // first record ask for "Box".
        const char* Mesh;
    };
    // The five bytes missing at the end belong to the second record, whose skin comes last.
    TBytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 5));
    TBytes badIndex = good;
    // counts is 69, so this is byte 89, the low byte of the first index. It held 2, the highest
    // valid index for three vertices.
    badIndex[counts + 20] = 3; // the first index names vertex 3 of 3
    // Offsets trace the first record: the texture count is at 11, and the first texture's stage at
    // 11 + 4 + 4 + 15 + 1 = 35, past the count, the name length, the name and one byte. From
    // counts on, the vertex count is at +0, the primitive count at +8, the stride at +12 and the
    // format at +16. Two primitives would need six indices where the record has three.
    const TCase cases[] = {
        {"negative record size", withInt(good, 0, -4), "Bar"},
        {"record size past the end", withInt(good, 0, static_cast<int32_t>(good.size())), "Bar"},
        {"record size inside its own header", withInt(good, 0, 2), "Bar"},
        {"name longer than the file", withInt(good, 4, 1000000), "Box"},
        {"texture count too large", withInt(good, 11, 0x10000000), "Box"},
        {"texture stage outside the samplers", withInt(good, 11 + 4 + 4 + 15 + 1, 99), "Box"},
        {"format 0", withInt(good, counts + 16, 0), "Box"},
        {"format 11", withInt(good, counts + 16, 11), "Box"},
        {"stride not the format's", withInt(good, counts + 12, 28), "Box"},
        {"negative vertex count", withInt(good, counts, -1), "Box"},
        {"vertex count past the file", withInt(good, counts, 60000), "Box"},
        {"more primitives than indices", withInt(good, counts + 8, 2), "Box"},
        {"index past the vertices", badIndex, "Box"},
        {"truncated skin", truncated, "Bar"},
    };
    for (const TCase& c : cases) {
        const std::string path = Write("Bad.D3D", c.Bytes);
        const int32_t slot = Render->Mesh_Add(MESH_TEXTURED, "", 0);
        EXPECT_EQ(Stops([&] { Render->Mesh_Load(slot, path, c.Mesh, 0); }),
                  "\n\rLoad_Geometry_D3D(" + path + ") -> BAD FORMAT!")
            << c.What;
        // The slot is new, so a count other than 0 would mean that a refused file had already been
        // written into the mesh.
        EXPECT_EQ(Render->Mesh_Get(slot)->VertexCount, 0) << c.What;
        Render->Mesh_Free(slot);
    }
    // The stored size includes its own four bytes. That is why a size of 2 above ends inside the
    // size field itself.
    EXPECT_EQ(body.size() + 4, static_cast<size_t>(*reinterpret_cast<const int32_t*>(good.data())));
    // Listing names walks the same sizes without loading geometry, so it needs its own check; a
    // step of -4 would lead backwards.
    const std::string path = Write("Bad.D3D", withInt(good, 0, -4));
    EXPECT_EQ(Stops([&] {
                  TStringArray names;
                  Render->Mesh_FindNames(path, names);
              }),
              "\n\rMesh_FindNames(" + path + ") -> BAD FORMAT!");
}

TEST_F(MeshesTest, PackingTable)
{
    struct TCase {
        int32_t Format;
        int32_t Offset;
        int32_t Bytes;
        uint32_t Expected;
        // Sets just the field under test; the rest of the vertex keeps its defaults.
        void (*Fill)(T3D_Vertex&);
    };
    // Texture coordinates are scaled by 4096, so a V of 9 would be 36864 and is held at 32767, and
    // -9 at -32768, seen here as 0x8000. MESH_LANDSKAPE scales by 32767 instead. Multi-byte values
    // are read little-endian: for MESH_WATER the bytes 1, 2, 3 followed by the colour's top byte
    // CC read as 0xCC030201, and the fourth byte of B is dropped.
    const TCase cases[] = {
        {MESH_TEXTURED, 16, 2, 4096, [](T3D_Vertex& v) { v.U = 1; }},
        {MESH_NORMALMAPPED, 24, 2, 4096, [](T3D_Vertex& v) { v.U = 1; }},
        {MESH_SKINNED, 24, 2, 4096, [](T3D_Vertex& v) { v.U = 1; }},
        {MESH_TREECOMA, 20, 2, 4096, [](T3D_Vertex& v) { v.U = 1; }},
        {MESH_GRASS, 20, 2, 4096, [](T3D_Vertex& v) { v.U = 1; }},
        {MESH_LANDSKAPE, 16, 2, 32767, [](T3D_Vertex& v) { v.U = 1; }},
        {MESH_LANDSKAPE, 30, 2, 0x10000 - 32767, [](T3D_Vertex& v) { v.E[5] = -1; }},
        // Past the 16-bit range the value is clamped, not wrapped.
        {MESH_TEXTURED, 18, 2, 32767, [](T3D_Vertex& v) { v.V = 9; }},
        {MESH_TEXTURED, 18, 2, 0x8000, [](T3D_Vertex& v) { v.V = -9; }},
        {MESH_TEXTURED, 16, 2, 2, [](T3D_Vertex& v) { v.U = 2.5f / 4096; }}, // halves to even
        {MESH_TEXTURED, 12, 3, 0xFE7F7F,
         [](T3D_Vertex& v) {
             // The results fit n * 127 + 127: 0 gives 7F and 1 gives FE, with x in the lowest
             // byte. The next case leaves the normal at its default and gets 00 for y, which is
             // -1.
             v.Normal = {0, 0, 1};
         }},
        {MESH_TEXTURED, 12, 3, 0x7F007F, [](T3D_Vertex&) {}},
        {MESH_LANDSKAPE, 36, 1, 255, [](T3D_Vertex& v) { v.Weight[0] = 50; }},
        {MESH_LANDSKAPE, 37, 1, 128, [](T3D_Vertex& v) { v.Weight[1] = 25; }},
        {MESH_LANDSKAPE, 38, 1, 255, [](T3D_Vertex& v) { v.Weight[2] = 3; }},
        {MESH_LANDSKAPE, 15, 1, 0xAB, [](T3D_Vertex& v) { v.Color = 0xAB000000; }},
        {MESH_LANDSKAPE, 32, 4, 0x04030201, [](T3D_Vertex& v) { std::memcpy(v.B, "\1\2\3\4", 4); }},
        {MESH_SKINNED, 28, 4, 0x07050301, [](T3D_Vertex& v) { std::memcpy(v.BoneIndex, "\1\3\5\7", 4); }},
        {MESH_SKINNED, 32, 4, 0x00FF8000, [](T3D_Vertex& v) { v.Weight[1] = 0.5f, v.Weight[2] = 1; }},
        {MESH_SKINNED, 36, 4, 0x11223344, [](T3D_Vertex& v) { v.Color = 0x11223344; }},
        {MESH_TREECOMA, 24, 2, 32767, [](T3D_Vertex& v) { v.E[0] = 10; }},
        {MESH_TREECOMA, 26, 2, 65534, [](T3D_Vertex& v) { v.E[1] = 20; }},
        {MESH_TREECOMA, 28, 4, 0x33040506, [](T3D_Vertex& v) { std::memcpy(v.B, "\6\5\4\x33", 4); }},
        {MESH_GRASS, 19, 1, 9, [](T3D_Vertex& v) { v.B[1] = 9; }},
        {MESH_SPRITE, 12, 4, 0x3F800000, [](T3D_Vertex&) {}},
        {MESH_WATER, 20, 4, 0xCC030201, [](T3D_Vertex& v) { std::memcpy(v.B, "\1\2\3\4", 4), v.Color = 0xCC000000; }},
        {MESH_PARTICLE, 24, 4, 0x80FFFFFF, [](T3D_Vertex& v) { v.Color = 0x80FFFFFF; }},
        {MESH_PARTICLE, 16, 4, 0xEEEEEEEE, [](T3D_Vertex& v) { v.U = 1; }}, // not written
        {MESH_GRID, 12, 4, 0x01020304, [](T3D_Vertex& v) { v.Color = 0x01020304; }},
    };
    for (const TCase& c : cases) {
        T3D_Vertex vertex;
        c.Fill(vertex);
        // 40 bytes is the largest packed vertex in the table, MESH_SKINNED.
        uint8_t out[40];
        // The fill value makes bytes the packer leaves alone recognisable, as in the MESH_PARTICLE
        // case that expects 0xEEEEEEEE.
        std::memset(out, 0xEE, sizeof(out));
        PackVertex(vertex, c.Format, out);
        // Zeroed first, since fields of 1 to 3 bytes fill only the low part of the value.
        uint32_t got = 0;
        std::memcpy(&got, out + c.Offset, static_cast<size_t>(c.Bytes));
        EXPECT_EQ(got, c.Expected) << "format " << c.Format << " offset " << c.Offset;
    }
}

TEST_F(MeshesTest, SameCountsRefillBuffersOtherCountsMakeThemAgain)
{
    const int32_t slot = QuadMesh(MESH_TEXTURED);
    T3D_Mesh* mesh = Render->Mesh_Get(slot);
    EXPECT_EQ(Device.CallsStartingWith("CreateVertexBuffer").size(), 1u);
    EXPECT_EQ(Device.CallsStartingWith("CreateIndexBuffer").size(), 1u);
    EXPECT_EQ(Render->MeshBytes, 4 * 24 + 12);
    IDirect3DVertexBuffer9* first = mesh->VertexBuffer;

    // Empties the call log, so the checks below see the second import alone.
    Device.Clear();
    mesh->ImportGeometry(QuadVertices(2), QuadIndices(MESH_TEXTURED));
    EXPECT_EQ(mesh->VertexBuffer, first);
    EXPECT_TRUE(Device.CallsStartingWith("Create").empty());
    EXPECT_EQ(Device.CallsStartingWith("VertexBuffer.Lock").size(), 1u);
    EXPECT_EQ(Device.CallsStartingWith("IndexBuffer.Lock").size(), 1u);
    float x = 0;
    // Offset 24 is the x of vertex 1, one textured vertex into the buffer; it was 1 after the
    // first import.
    std::memcpy(&x, static_cast<TFakeVertexBuffer*>(first)->Bytes.data() + 24, 4);
    EXPECT_EQ(x, 2) << "vertex 1 refilled";
    EXPECT_EQ(Render->MeshBytes, 4 * 24 + 12);

    Device.Clear();
    T3D_VertexArray three = QuadVertices(1);
    three.pop_back();
    mesh->ImportGeometry(three, {0, 1, 2});
    // Three vertices of 24 bytes make 72, and with three indices the total falls from 108 to 78
    // bytes, so the old buffers must have been taken off the count.
    EXPECT_EQ(Device.CallsStartingWith("CreateVertexBuffer"), (std::vector<std::string>{"CreateVertexBuffer 72 #3"}));
    EXPECT_EQ(Device.CallsStartingWith("CreateIndexBuffer").size(), 1u);
    EXPECT_EQ(Render->MeshBytes, 3 * 24 + 6);
    EXPECT_EQ(mesh->PrimitiveCount, 1);

    // An empty import is valid and gives the buffers up. The count of live objects also covers the
    // ones replaced in the step before.
    mesh->ImportGeometry({}, {});
    EXPECT_EQ(mesh->State, RESOURCE_RELEASED);
    EXPECT_EQ(mesh->VertexBuffer, nullptr);
    EXPECT_EQ(Render->MeshBytes, 0);
    EXPECT_EQ(Device.LiveObjects(), 0);
}

TEST_F(MeshesTest, PrimitivesOfGridAndOtherFormats)
{
    EXPECT_EQ(Render->Mesh_Get(QuadMesh(MESH_GRID, "Grid"))->PrimitiveCount, 3);
    EXPECT_EQ(Render->Mesh_Get(QuadMesh(MESH_TEXTURED, "Textured"))->PrimitiveCount, 2);
}

TEST_F(MeshesTest, ImportRefusesAnUnchosenFormatAndTooManyVertices)
{
    // Without a format there is no vertex layout to pack into, so the import has to stop before it
    // reads the vertices.
    const int32_t undefined = Render->Mesh_Add(VERTEX_FORMAT_UNDEFINED, "U", 0);
    EXPECT_EQ(Stops([&] {
                  Render->Mesh_Get(undefined)->ImportGeometry(QuadVertices(1), {0, 1, 2});
              }),
              "\n\rT3D_Mesh(U).ImportGeometry -> UNDEFINED VERTEX FORMAT!");
    const int32_t big = Render->Mesh_Add(MESH_GRID, "Big", 0);
    EXPECT_EQ(Stops([&] {
                  // 65536 is one more than a 16-bit count can hold. The two indices are valid, so
                  // the vertex count is the sole cause of the stop.
                  Render->Mesh_Get(big)->ImportGeometry(T3D_VertexArray(65536), {0, 1});
              }),
              "\n\rT3D_Mesh(Big).ImportGeometry -> TOO MANY VERTICES!");
}

// Fields of the packed record, by value (they may lie unaligned).
float Corner(const T3D_Subset& subset, int corner, int axis)
{
    return subset.Corners[corner][axis];
}

int Contains(const T3D_Subset& subset)
{
    return subset.Contains;
}

TEST_F(MeshesTest, BoundsAndContainsFlags)
{
    const int32_t slot = Render->Mesh_Add(MESH_GRID, "Lines", 1);
    T3D_Mesh* mesh = Render->Mesh_Get(slot);
    T3D_VertexArray vertices(300);
    TWordArray indices(300);
    for (int i = 0; i < 300; i++) {
        // x rises and y falls with the index, so the ends of a run of indices can be read straight
        // from its bounds.
        vertices[static_cast<size_t>(i)].Position = {static_cast<float>(i), static_cast<float>(-i), 1};
        indices[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    }
    mesh->ImportGeometry(vertices, indices);
    // An import without explicit counts makes one subset over the whole index list.
    ASSERT_EQ(mesh->Subsets.size(), 1u);
    // Read through this reference only until the first CalcBounds: that call adds to Subsets and
    // may move its elements, so the later checks index the array again.
    const T3D_Subset& whole = mesh->Subsets[0];
    EXPECT_EQ(Corner(whole, 0, 0), 0);
    EXPECT_EQ(Corner(whole, 0, 1), -299);
    EXPECT_EQ(Corner(whole, 5, 0), 299);
    EXPECT_EQ(Corner(whole, 5, 1), 0);
    EXPECT_EQ(Corner(whole, 6, 2), 1);
    // Indices 0 to 119 lie within the first subset's 300, so that one is flagged as containing
    // another while the new, smaller one is not.
    mesh->CalcBounds(0, 120);
    EXPECT_EQ(Contains(mesh->Subsets[0]), 1);
    EXPECT_EQ(Contains(mesh->Subsets[1]), 0);
    EXPECT_EQ(Corner(mesh->Subsets[1], 3, 0), 119);
    mesh->CalcBounds(100, 120);
    EXPECT_EQ(Contains(mesh->Subsets[1]), 0) << "equal counts never mark each other";
    EXPECT_EQ(Contains(mesh->Subsets[2]), 0);
    // Only indices 250 to 299 exist, so the bounds end at x = 299 although the requested run would
    // reach 349.
    mesh->CalcBounds(250, 100);
    EXPECT_EQ(int32_t{mesh->Subsets[3].Count}, 100) << "the count passed, not clipped";
    EXPECT_EQ(Corner(mesh->Subsets[3], 2, 0), 299);
}

// A loader thread imports a mesh while the main thread works off the upload
// queue: the upload may run, and free the packed data of a mesh that keeps
// none, as soon as the import queued it. The subsets a caller asks for are
// therefore made within the import, from the data it packed.
TEST_F(MeshesTest, SubsetsMadeWithTheImportStandWhenTheUploadFreesTheData)
{
    Render->UploadQueue_Begin();
    // Added without keeping its data, so the upload frees the packed vertices.
    const int32_t slot = Render->Mesh_Add(MESH_GRID, "Blocks", 0);
    T3D_Mesh* mesh = Render->Mesh_Get(slot);
    T3D_VertexArray vertices(300);
    TWordArray indices(300);
    for (int i = 0; i < 300; i++) {
        vertices[static_cast<size_t>(i)].Position = {static_cast<float>(i), 2, static_cast<float>(-i)};
        indices[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    }
    // Runs of indices in order: the first starts at 0, the empty one adds nothing, and the last
    // starts at 100 and reaches 299.
    const int32_t counts[] = {100, 0, 200};
    mesh->ImportGeometry(vertices, indices, counts);
    Render->UploadQueue_Process(UPLOAD_FRAME_BUDGET);
    Render->UploadQueue_End();
    EXPECT_EQ(mesh->State, RESOURCE_ON_DEVICE);
    EXPECT_TRUE(mesh->Vertices.empty()) << "the upload freed the packed data";
    ASSERT_EQ(mesh->Subsets.size(), 2u) << "an empty run makes no subset";
    EXPECT_EQ(int32_t{mesh->Subsets[0].Count}, 100);
    EXPECT_EQ(Corner(mesh->Subsets[0], 5, 0), 99);
    EXPECT_EQ(int32_t{mesh->Subsets[1].First}, 100);
    EXPECT_EQ(int32_t{mesh->Subsets[1].Count}, 200);
    EXPECT_EQ(Corner(mesh->Subsets[1], 0, 0), 100);
    EXPECT_EQ(Corner(mesh->Subsets[1], 5, 0), 299);
}

TEST_F(MeshesTest, DeferredUpdateIsQueuedAndPerformedLater)
{
    Render->UploadQueue_Begin();
    const int32_t slot = QuadMesh(MESH_NORMALMAPPED);
    ASSERT_EQ(Render->UploadQueue.size(), 1u);
    EXPECT_EQ(Render->UploadQueue[0].Kind, UPLOAD_MESH);
    // The cost is the bytes to upload: four vertices of 32 bytes and six 16-bit indices, 140 in
    // total.
    EXPECT_EQ(Render->UploadQueue[0].Cost, 4 * 32 + 12);
    // Nothing may reach the device until the queue is processed.
    EXPECT_TRUE(Device.CallsStartingWith("Create").empty());
    Render->UploadQueue_Process(UPLOAD_FRAME_BUDGET);
    Render->UploadQueue_End();
    EXPECT_EQ(Render->Mesh_Get(slot)->State, RESOURCE_ON_DEVICE);
    EXPECT_EQ(Device.CallsStartingWith("CreateVertexBuffer").size(), 1u);
}

TEST_F(MeshesTest, LostDeviceRestoresKeptMeshesAndReleasesTheOthers)
{
    const int32_t kept = QuadMesh(MESH_TEXTURED, "Kept");
    const int32_t dropped = Render->Mesh_Add(MESH_TEXTURED, "Dropped", 0);
    Render->Mesh_Get(dropped)->ImportGeometry(QuadVertices(1), QuadIndices(MESH_TEXTURED));
    EXPECT_TRUE(Render->Mesh_Get(dropped)->Vertices.empty()) << "data freed after the upload";
    // Freeing the packed data does not lower the total, which counts device buffers: two of 108
    // bytes.
    EXPECT_EQ(Render->MeshBytes, 2 * (4 * 24 + 12));

    // The device first reports itself lost, then ready to be reset.
    Device.CooperativeAnswers = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    bool restored = false;
    // The bound of five frames turns a device that never comes back into a failed check instead of
    // an endless loop.
    for (int frame = 0; frame < 5 && !restored; frame++)
        restored = Render->CheckDevice();
    EXPECT_TRUE(restored);
    EXPECT_EQ(Render->Mesh_Get(kept)->State, RESOURCE_ON_DEVICE);
    EXPECT_NE(Render->Mesh_Get(kept)->VertexBuffer, nullptr);
    // With its packed data gone there is nothing to refill this mesh from, so it is released and
    // its bytes leave the total.
    EXPECT_EQ(Render->Mesh_Get(dropped)->State, RESOURCE_RELEASED);
    EXPECT_EQ(Render->Mesh_Get(dropped)->VertexBuffer, nullptr);
    EXPECT_EQ(Render->MeshBytes, 4 * 24 + 12);
}

TEST_F(MeshesTest, WorldMatrixTransformsComposeOnTheLeft)
{
    const int32_t slot = Render->Mesh_Add(MESH_TEXTURED, "M", 0);
    T3D_Mesh* mesh = Render->Mesh_Get(slot);
    mesh->Translate(1, 2, 3);
    // Later calls act after earlier ones: (1 + 1) * 2 = 4, (1 + 2) * 2 = 6 and (1 + 3) * 2 = 8.
    // The opposite order would give 3, 4 and 5.
    mesh->Scale(2);
    // An unknown axis must leave the matrix as it is, or the three values below would change.
    mesh->Rotate(7, 1); // no such axis
    TVec3 p;
    Vec3TransformCoord({1, 1, 1}, *mesh->World, p);
    EXPECT_FLOAT_EQ(p.x, 4);
    EXPECT_FLOAT_EQ(p.y, 6);
    EXPECT_FLOAT_EQ(p.z, 8);
    mesh->ResetMatrix();
    // A quarter turn about axis 1 carries the x axis onto the z axis. The check takes the absolute
    // value, so it does not fix the direction of the turn.
    mesh->Rotate(1, 3.14159265f / 2);
    Vec3TransformCoord({1, 0, 0}, *mesh->World, p);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(std::fabs(p.z), 1, 1e-6);
}

} // namespace
