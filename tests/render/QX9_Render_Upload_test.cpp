// The deferred upload queue: the byte budget, deferral around loading,
// destroyed resources leaving the queue, and loader threads queuing and
// freeing textures while the main thread performs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "render/resources/QX9_Render_Meshes.h"
#include "render/resources/QX9_Render_Upload.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/TextureFiles.h"

namespace {

// Stands in for a mesh or texture so that the queue's order and budget can be tested without
// device work. The task calls the virtual PerformQueuedUpload, and a count instead of a flag also
// shows a task performed twice.
class TCountingResource : public T3D_UniversalResource {
public:
    using T3D_UniversalResource::T3D_UniversalResource;
    void PerformQueuedUpload() override { Performed++; }
    int Performed = 0;
};

// All four channels of all pixels hold the shade, so any single byte on the device tells which
// file it came from. 8x8 pixels make 256 bytes, the cost of one upload in the tests below.
std::vector<uint8_t> SmallTGA(uint8_t shade)
{
    return TextureFiles::MakeTGA32(8, 8, std::vector<uint8_t>(8 * 8 * 4, shade));
}

using UploadQueueTest = TRecordingRenderTest;

// The rule behind the table: tasks run in the order they were added, and another one starts only
// while the cost already spent is below the budget. The first always runs, so a task larger than
// the budget cannot block the queue.
TEST_F(UploadQueueTest, BudgetTable)
{
    struct TRow {
        const char* Name;
        std::vector<int32_t> Costs;
        int32_t Budget;
        size_t PerformedByOneCall;
    };
    // In the second row the first task spends 6000000, which is still below 10000000, so the
    // second runs too and brings the sum to 12000000; the third waits. In the fifth row the sum
    // equals the budget after one task, and that already stops.
    const TRow rows[] = {
        {"empty queue", {}, 10000000, 0},
        {"passes the budget with the second", {6000000, 6000000, 1000}, 10000000, 2},
        {"one large task still goes", {50000000}, 10000000, 1},
        {"all fit", {1000, 2000, 3000}, 10000000, 3},
        {"reaching the budget exactly stops", {10000000, 1}, 10000000, 1},
        {"budget 0 performs one", {5, 5}, 0, 1},
    };
    for (const TRow& row : rows) {
        // Held by pointer because the queue remembers the objects' addresses, which must not move
        // when this vector grows.
        std::vector<std::unique_ptr<TCountingResource>> resources;
        for (int32_t cost : row.Costs) {
            resources.push_back(std::make_unique<TCountingResource>(Render.get()));
            Render->UploadQueue_Add(UPLOAD_MESH, cost, static_cast<T3D_UniversalResource*>(resources.back().get()));
        }
        Render->UploadQueue_Process(row.Budget);
        // Exactly the first tasks must have run, once each, and the rest not at all.
        for (size_t i = 0; i < resources.size(); i++)
            EXPECT_EQ(resources[i]->Performed, i < row.PerformedByOneCall ? 1 : 0) << row.Name << " task " << i;
        EXPECT_EQ(Render->UploadQueue.size(), row.Costs.size() - row.PerformedByOneCall) << row.Name;
        resources.clear(); // their tasks leave the queue with them
        EXPECT_TRUE(Render->UploadQueue_Empty()) << row.Name;
    }
}

// Follows one texture through the queue: loaded under deferral, performed, queued again for a
// reupload, and performed after deferral has ended.
TEST_F(UploadQueueTest, DeferredTextureWaitsForTheMainThread)
{
    const std::string file = Write("A.tga", SmallTGA(9));
    // From here on a load still reads its file but leaves the device alone and adds a task to the
    // queue.
    Render->UploadQueue_Begin();
    Render->Texture_SetLoadOptions(0, 1);
    const int32_t slot = Render->Texture_Load(file);
    Render->Texture_SetLoadOptions(0, 0);
    T3D_Texture* texture = TextureAt(*Render, slot);
    EXPECT_EQ(texture->State, RESOURCE_FILE_READ);
    EXPECT_TRUE(Device.CallsStartingWith("CreateTexture").empty());
    ASSERT_EQ(Render->UploadQueue.size(), 1u);
    EXPECT_EQ(Render->UploadQueue[0].Kind, UPLOAD_TEXTURE);
    // The cost is the upload's size in bytes: 32 bits for each of 8 * 8 pixels, divided by 8,
    // gives 256.
    EXPECT_EQ(Render->UploadQueue[0].Cost, 32 * 8 * 8 / 8);
    EXPECT_EQ(Render->UploadQueue[0].Object, static_cast<T3D_UniversalResource*>(texture));

    // Performing keeps deferral on for the loader.
    Render->UploadQueue_Process(UPLOAD_FRAME_BUDGET);
    EXPECT_EQ(Render->DeferUploads, 1);
    EXPECT_EQ(texture->State, RESOURCE_ON_DEVICE);
    EXPECT_EQ(Device.CallsStartingWith("CreateTexture").size(), 1u);

    // Ending deferral keeps what is queued.
    Render->Texture_ReuploadGroup(1);
    Render->UploadQueue_End();
    EXPECT_FALSE(Render->UploadQueue_Empty());
    Render->UploadQueue_Process(UPLOAD_FRAME_BUDGET);
    EXPECT_TRUE(Render->UploadQueue_Empty());
    EXPECT_EQ(Device.CallsStartingWith("CreateTexture").size(), 1u) << "on the device: refilled, not made again";

    // After deferral, uploads happen at once.
    Render->Texture_Load(Write("B.tga", SmallTGA(3)));
    EXPECT_TRUE(Render->UploadQueue_Empty());
    EXPECT_EQ(Device.CallsStartingWith("CreateTexture").size(), 2u);
}

// Shows the difference between the two ways to free a texture that still has a task waiting:
// destroying it takes the task out, releasing it does not.
TEST_F(UploadQueueTest, DestroyedResourcesLeaveTheQueue)
{
    Render->UploadQueue_Begin();
    const int32_t gone = Render->Texture_Load(Write("A.tga", SmallTGA(1)));
    const int32_t kept = Render->Texture_Load(Write("B.tga", SmallTGA(2)));
    // Without this removal the queue would keep a pointer to a destroyed texture and follow it in
    // the next Process call.
    Render->Texture_Free(gone, 1);
    ASSERT_EQ(Render->UploadQueue.size(), 1u);
    Render->UploadQueue_Process(UPLOAD_FRAME_BUDGET);
    EXPECT_EQ(TextureAt(*Render, kept)->State, RESOURCE_ON_DEVICE);
    EXPECT_EQ(Device.CallsStartingWith("CreateTexture").size(), 1u);

    // Released without destroying: the task stays and makes it again.
    const int32_t released = Render->Texture_Load(Write("C.tga", SmallTGA(3)));
    Render->Texture_Free(released, 0);
    Render->UploadQueue_Process(UPLOAD_FRAME_BUDGET);
    EXPECT_EQ(TextureAt(*Render, released)->State, RESOURCE_ON_DEVICE);
    Render->UploadQueue_End();
}

// A loader's files: count small textures, file i of shade i.
class TLoaderThreadTest : public TRecordingRenderTest {
protected:
    // Called before the loader thread starts, so that thread only reads the files. The shade is a
    // byte and repeats after 256 files: file 256 has shade 0 again.
    std::vector<std::string> WriteTextures(const std::string& prefix, int count)
    {
        std::vector<std::string> files;
        for (int i = 0; i < count; i++)
            files.push_back(Write(prefix + std::to_string(i) + ".tga", SmallTGA(static_cast<uint8_t>(i))));
        return files;
    }
};

using UploadQueueThreadTest = TLoaderThreadTest;

// Loads 200 files on a second thread while the main thread works the queue off, then checks that
// each one arrived in a slot of its own with the right contents.
TEST_F(UploadQueueThreadTest, LoaderQueuesWhileTheMainThreadPerforms)
{
    constexpr int Count = 200;
    const std::vector<std::string> files = WriteTextures("T", Count);
    std::vector<int32_t> slots(Count, -1);
    // A small budget: a few textures per frame, as a loading window does.
    const int frames = LoadBesideTheMainThread(*Render, 600, [&] {
        for (int i = 0; i < Count; i++)
            slots[static_cast<size_t>(i)] = Render->Texture_Load(files[static_cast<size_t>(i)]);
    });
    EXPECT_GT(frames, 0);

    std::set<int32_t> distinct(slots.begin(), slots.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(Count));
    for (int32_t slot : slots) {
        const T3D_Texture* texture = TextureAt(*Render, slot);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->State, RESOURCE_ON_DEVICE) << slot;
        // Nothing is freed here and one thread loads in order, so slot i holds file i and its
        // shade. With 200 files the shade does not wrap yet.
        const uint8_t shade = static_cast<uint8_t>(slot);
        EXPECT_EQ(static_cast<TFakeTexture*>(texture->Texture)->Levels[0].Bytes[0], shade) << slot;
    }
    EXPECT_EQ(Device.CallsStartingWith("CreateTexture").size(), static_cast<size_t>(Count)) << "none lost or doubled";
    // The loader may only queue. A single device call recorded under another thread's id fails the
    // test.
    const std::thread::id main = std::this_thread::get_id();
    for (const TRecordingDevice::TCall& call : Device.Calls())
        EXPECT_EQ(call.Thread, main) << call.Text << " ran on the loader thread";
}

// A loader thread frees textures, with and without destroying them, while
// the main thread performs their queued uploads one by one.
using TextureFreeThreadTest = TLoaderThreadTest;

// Of every three files one is destroyed, one released and one kept. How far the main thread has
// got at each free varies from run to run, so the checks compare the registry, the statistics and
// the device with each other instead of expecting fixed numbers for the released ones.
TEST_F(TextureFreeThreadTest, LoaderFreesWhileTheMainThreadUploads)
{
    constexpr int Count = 300;
    const std::vector<std::string> files = WriteTextures("F", Count);
    // Destroyed slots are given out again, so a slot number no longer tells the file; the pair
    // keeps both.
    std::vector<std::pair<int32_t, int>> kept; // slot, file number
    std::vector<int32_t> released;
    // With a budget of 1 each call performs a single upload, which spreads the uploads across the
    // loader's frees.
    LoadBesideTheMainThread(*Render, 1, [&] {
        for (int i = 0; i < Count; i++) {
            const int32_t slot = Render->Texture_Load(files[static_cast<size_t>(i)]);
            if (i % 3 == 0) {
                Render->Texture_Free(slot, 1);
            } else if (i % 3 == 1) {
                Render->Texture_Free(slot, 0);
                released.push_back(slot);
            } else {
                kept.emplace_back(slot, i);
            }
            // Gives the main thread a chance to take a task between two files.
            std::this_thread::yield();
        }
    });

    // Summed up from the registry itself, to be held against the renderer's running totals and the
    // device's live count further down.
    int32_t onDevice = 0, bytes = 0;
    for (int32_t slot = 0; slot < Render->TextureCount; slot++)
        if (const T3D_Texture* texture = TextureAt(*Render, slot); texture != nullptr) {
            // A texture released before its task ran is made again by it;
            // one released afterwards stays released.
            ASSERT_TRUE(texture->State == RESOURCE_ON_DEVICE || texture->State == RESOURCE_RELEASED) << slot;
            EXPECT_EQ(texture->Texture != nullptr, texture->State == RESOURCE_ON_DEVICE) << slot;
            if (texture->State == RESOURCE_ON_DEVICE) {
                onDevice++;
                bytes += texture->DeviceBytes;
            }
        }
    for (int32_t slot : released)
        EXPECT_NE(TextureAt(*Render, slot), nullptr) << "released, not destroyed: " << slot;
    for (const auto& [slot, number] : kept) {
        const T3D_Texture* texture = TextureAt(*Render, slot);
        ASSERT_NE(texture, nullptr) << slot;
        // The name shows that the slot still belongs to this file and was not given to a later
        // one. The contents are compared as a byte: file 299 has shade 299 - 256 = 43.
        EXPECT_EQ(texture->FileName, "f" + std::to_string(number) + ".tga");
        ASSERT_EQ(texture->State, RESOURCE_ON_DEVICE) << slot;
        EXPECT_EQ(static_cast<TFakeTexture*>(texture->Texture)->Levels[0].Bytes[0], static_cast<uint8_t>(number));
    }
    int32_t left = 0;
    for (int32_t slot = 0; slot < Render->TextureCount; slot++)
        left += TextureAt(*Render, slot) != nullptr ? 1 : 0;
    // Released textures keep their slots, so of 300 the 100 destroyed ones are missing and 200
    // remain.
    EXPECT_EQ(left, Count / 3 * 2) << "every destroyed texture left its slot";
    EXPECT_EQ(Device.LiveObjects(), onDevice) << "no device texture leaked or released twice";
    EXPECT_EQ(Render->TextureObjects, onDevice);
    EXPECT_EQ(Render->TextureBytes, bytes);
    const std::thread::id main = std::this_thread::get_id();
    for (const TRecordingDevice::TCall& call : Device.Calls()) {
        // Releasing is allowed anywhere; the layer defers the GL deletion.
        if (call.Text.rfind("Texture.Release", 0) != 0) {
            EXPECT_EQ(call.Thread, main) << call.Text << " ran on the loader thread";
        }
    }
}

// A loader thread makes meshes and destroys two of every three while the main
// thread performs their queued uploads one by one: a destroyed mesh's task
// never runs, and no buffer is leaked or released twice.
using MeshFreeThreadTest = TLoaderThreadTest;

// Meshes have two device buffers each, so a free that races with an upload could lose or release
// either one. Destroyed slots may be given out again, yet the kept ones must still hold their own
// mesh at the end.
TEST_F(MeshFreeThreadTest, LoaderFreesWhileTheMainThreadUploads)
{
    constexpr int Count = 300;
    T3D_VertexArray vertices(4);
    const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < 4; i++)
        vertices[i].Position = {xy[i][0], xy[i][1], 0.5f};
    // Two triangles that share the diagonal from corner 0 to corner 2 of the square.
    const TWordArray indices = {0, 1, 2, 0, 2, 3};
    std::vector<int32_t> kept;
    LoadBesideTheMainThread(*Render, 1, [&] {
        for (int i = 0; i < Count; i++) {
            const int32_t slot = Render->Mesh_Add(MESH_TEXTURED, "M" + std::to_string(i), 1);
            // The import is what gives the mesh something to upload; under deferral its task may
            // still be waiting or already done when Mesh_Free comes.
            Render->Mesh_Get(slot)->ImportGeometry(vertices, indices);
            if (i % 3 == 2)
                kept.push_back(slot);
            else
                Render->Mesh_Free(slot);
            std::this_thread::yield();
        }
    });

    for (int32_t slot : kept) {
        const T3D_Mesh* mesh = Render->Mesh_Get(slot);
        ASSERT_NE(mesh, nullptr) << slot;
        EXPECT_EQ(mesh->State, RESOURCE_ON_DEVICE) << slot;
        EXPECT_NE(mesh->VertexBuffer, nullptr) << slot;
    }
    EXPECT_EQ(Device.LiveObjects(), static_cast<int>(kept.size()) * 2) << "a vertex and an index buffer per kept mesh";
    // Each mesh counts its 4 vertices at the renderer's own stride and its 6 indices of 2 bytes,
    // which are the 12. Destroyed meshes must have taken their share out again.
    EXPECT_EQ(Render->MeshBytes,
              static_cast<int32_t>(kept.size()) * (4 * Render->Mesh_Get(kept[0])->VertexStride + 12));
}

} // namespace
