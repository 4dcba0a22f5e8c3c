// COLLADA import on small hand-written files: corner order of the two
// primitive kinds, up axes, the v flip, the weld, skins and their
// influences, animation clips, names, the texture chain, refusals, and the
// table-driven weld and merge against their plain forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/resources/QX9_Render_Collada.h"
#include "tests/render/ColladaLiteral.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/ColladaFiles.h"

namespace {

// One triangle primitive over three positions (1, 2, 3), (4, 5, 6), (7, 8,
// 9) with normal i pointing along axis i and uv (i / 4, 0.25).
std::string TriangleFile(const std::string& primitive, const std::string& upAxis = "Y_UP", bool doubleSided = false)
{
    std::string text = "<?xml version=\"1.0\"?><COLLADA><asset><up_axis>" + upAxis +
                       "</up_axis></asset><library_geometries><geometry name=\"Tri\"><mesh>"
                       "<source id=\"Tri-positions\"><float_array count=\"9\">1 2 3 4 5 6 7 8 9</float_array></source>"
                       "<source id=\"Tri-normals\"><float_array count=\"9\">1 0 0 0 1 0 0 0 1</float_array></source>"
                       "<source id=\"Tri-map1\"><float_array count=\"6\">0 0.25 0.25 0.25 0.5 0.25</float_array>"
                       "<technique_common><accessor stride=\"2\"/></technique_common></source>";
    // Each corner takes three indices from p, for position, normal and uv, and corner i uses i for
    // all three. The polygons' inputs name ids that no source here carries, so that form loads
    // only if the reader does not insist on the reference being found.
    if (primitive == "triangles")
        text += "<triangles><input source=\"#Tri-vertices\"/><input source=\"#Tri-normals\"/>"
                "<input source=\"#Tri-map1\"/><p>0 0 0 1 1 1 2 2 2</p></triangles>";
    else
        text += "<polygons><input source=\"#Tri-Vertex\"/><input source=\"#Tri-Normal0\"/>"
                "<input source=\"#Tri-UV0\"/><p>0 0 0 1 1 1 2 2 2</p></polygons>";
    text += "</mesh>";
    if (doubleSided)
        text += "<extra><technique><double_sided>1</double_sided></technique></extra>";
    return text + "</geometry></library_geometries></COLLADA>";
}

// File writes a model and returns its path, Load reads one geometry into Vertices and Indices, and
// the tests look at these two. Each Load gives them new contents, so results have to be checked
// before the next call.
class ColladaTest : public TRecordingRenderTest {
protected:
    // The name is the same unless a test gives another, so each text has to be loaded before the
    // next one is written.
    std::string File(const std::string& text, const std::string& name = "Model.DAE")
    {
        return Write(name, TBytes(text.begin(), text.end()));
    }

    void Load(const std::string& path, const std::string& geometry, int32_t format, uint8_t tangents = 0,
              T3D_Skin* skin = nullptr)
    {
        // The loader takes the skin before the tangents, the other way round from the helper,
        // where tangents are given more often than a skin.
        Load_Geometry_XML(path, geometry, format, Vertices, Indices, skin, tangents);
    }

    // A fatal stop of the engine reaches the test as a TRenderFatalStop. The error text is cleared
    // first, so what is returned was written by this call and not by an earlier stop. A call that
    // does not throw fails the test but still returns the text.
    std::string Stops(const std::function<void()>& call)
    {
        ClearEngineErrorText();
        EXPECT_THROW(call(), TRenderFatalStop);
        return GetEngineErrorText();
    }

    using TBytes = std::vector<uint8_t>;
    T3D_VertexArray Vertices;
    TWordArray Indices;
};

// The x of each vertex's position, in vertex order.
std::vector<float> Xs(const T3D_VertexArray& vertices)
{
    std::vector<float> xs;
    for (const T3D_Vertex& v : vertices)
        xs.push_back(v.Position.x);
    return xs;
}

TEST_F(ColladaTest, CornerOrderOfTrianglesAndPolygons)
{
    // The x values 1, 4 and 7 name the corners in file order. Polygons are read backwards, and
    // double_sided turns the order round once more, so double-sided polygons are back in file
    // order.
    struct TCase {
        const char* Primitive;
        bool DoubleSided;
        std::vector<float> Xs;
    };
    const TCase cases[] = {
        {"triangles", false, {1, 4, 7}},
        {"polygons", false, {7, 4, 1}},
        {"triangles", true, {7, 4, 1}},
        {"polygons", true, {1, 4, 7}},
    };
    for (const TCase& c : cases) {
        // Y_UP keeps positions as they are.
        Load(File(TriangleFile(c.Primitive, "Y_UP", c.DoubleSided)), "Tri", MESH_TEXTURED);
        EXPECT_EQ(Xs(Vertices), c.Xs) << c.Primitive << (c.DoubleSided ? " double-sided" : "");
        // The turn shows in the order of the vertices; the indices count up in each case.
        EXPECT_EQ(Indices, (TWordArray{0, 1, 2}));
    }
}

TEST_F(ColladaTest, UpAxesAndTheFlippedV)
{
    // Z_UP swaps y and z, so (1, 2, 3) becomes (1, 3, 2). X_UP swaps x and y, and an axis name
    // that is not known is handled as X_UP. Normals go through the same swap as positions.
    struct TCase {
        const char* Axis;
        TVec3 Position; // of the corner read from (1, 2, 3)
        TVec3 Normal;   // of the normal (1, 0, 0)
    };
    const TCase cases[] = {
        {"Y_UP", {1, 2, 3}, {1, 0, 0}},
        {"Z_UP", {1, 3, 2}, {1, 0, 0}},
        {"X_UP", {2, 1, 3}, {0, 1, 0}},
        {"SIDEWAYS", {2, 1, 3}, {0, 1, 0}},
    };
    for (const TCase& c : cases) {
        Load(File(TriangleFile("triangles", c.Axis)), "Tri", MESH_TEXTURED);
        // Triangles keep their file order, so vertex 0 is the corner read from (1, 2, 3).
        const T3D_Vertex& v = Vertices[0];
        EXPECT_TRUE(Vec3Equal(v.Position, c.Position)) << c.Axis;
        EXPECT_TRUE(Vec3Equal(v.Normal, c.Normal)) << c.Axis;
        // The file's 0.25 becomes 1 - 0.25. Both values are exact in binary, so they can be
        // compared without a tolerance.
        EXPECT_EQ(v.V, 0.75f) << "v is flipped";
        EXPECT_EQ(Vertices[1].U, 0.25f);
    }
}

TEST_F(ColladaTest, WeldMergesEqualCornersOfTheSameHandedness)
{
    ColladaFiles::TDocument d;
    ColladaFiles::TGeometry g;
    g.Name = "Quad";
    // The fifth position lies 0.00004 beside the first and is used only by the last part of the
    // test.
    g.Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.00004f, 0, 0}};
    g.Normals = {{0, 0, 1}};
    g.TexCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Two triangles sharing the edge 0-2: four vertices. The first triangle
    // again with the other winding has the other handedness at every corner
    // and keeps its own corners.
    g.Corners = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {0, 0, 0}, {2, 0, 2}, {3, 0, 3}};
    d.Geometries = {g};
    Load(File(ColladaFiles::Make(d)), "Quad", MESH_TEXTURED);
    // Six corners become four vertices, because the corners at positions 0 and 2 occur in both
    // triangles with the same normal and uv.
    EXPECT_EQ(Vertices.size(), 4u);
    EXPECT_EQ(Indices, (TWordArray{0, 1, 2, 0, 2, 3}));

    // The added triangle repeats corners 0, 2 and 1 with equal position, normal and uv. A weld
    // that looked at these alone would stay at four vertices; the other handedness makes it 4 + 3
    // = 7.
    d.Geometries[0].Corners.insert(d.Geometries[0].Corners.end(), {{0, 0, 0}, {2, 0, 2}, {1, 0, 1}});
    Load(File(ColladaFiles::Make(d)), "Quad", MESH_TEXTURED);
    EXPECT_EQ(Vertices.size(), 7u);
    // After the weld the indices have to point into the shortened array, or a draw would read past
    // its end.
    for (uint16_t index : Indices)
        EXPECT_LT(index, Vertices.size());

    // 0.00004 truncates to the same key as 0 once scaled by 10,000.
    d.Geometries[0].Corners = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {4, 0, 0}, {2, 0, 2}, {3, 0, 3}};
    Load(File(ColladaFiles::Make(d)), "Quad", MESH_TEXTURED);
    // The second triangle now starts at position 4 instead of 0. Its scaled x of 0.4 is cut to 0,
    // so it joins vertex 0 and the count is four again.
    EXPECT_EQ(Vertices.size(), 4u);
    EXPECT_EQ(Vertices[0].Position.x, 0) << "the lower-numbered vertex stays";
}

// A bar of one triangle with nine joints. The given joint and weight pairs belong to the first
// position, the second hangs on joint 1 alone and the third has no influence at all.
ColladaFiles::TDocument SkinnedBar(const std::vector<std::pair<int32_t, float>>& influences)
{
    ColladaFiles::TDocument d;
    // With Z_UP the matrices have to be converted as well as the positions, which the moves along
    // y and z below make visible.
    d.UpAxis = "Z_UP";
    ColladaFiles::TGeometry g;
    g.Name = "Bar";
    g.Positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    g.Normals = {{0, 1, 0}};
    g.TexCoords = {{0, 0}};
    g.Corners = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    d.Geometries = {g};
    ColladaFiles::TSkin s;
    s.Geometry = "Bar";
    s.BindShape.e[11] = 5; // a move along z, which becomes y
    const char* names[8] = {"joint_root", "joint_b", "joint_c", "joint_d", "joint_e", "joint_f", "joint_g", "joint_h"};
    // Nine joints are one more than the eight influences kept while reading, so a vertex can be
    // given too many.
    for (int32_t j = 0; j < 9; j++) {
        ColladaFiles::TJoint joint;
        joint.Name = j < 8 ? names[j] : "joint_i";
        joint.NodeName = "Node" + std::to_string(j);
        // The joints form a chain: each one's parent is the joint before it, and joint 0 gets -1
        // as the root.
        joint.Parent = j - 1;
        // Elements 3, 7 and 11 hold the move along x, y and z. The swap of y and z leaves x alone,
        // so this number still tells the joints apart after the import.
        joint.InverseBind.e[3] = static_cast<float>(j);
        joint.Rest.e[7] = static_cast<float>(10 + j); // a move along y, which becomes z
        s.Joints.push_back(joint);
    }
    s.Influences = {influences, {{1, 1}}, {}};
    d.Skins = {s};
    return d;
}

TEST_F(ColladaTest, SkinKeepsTheFourLargestInfluencesInOrder)
{
    const std::string path =
        File(ColladaFiles::Make(SkinnedBar({{0, 0.05f}, {1, 0.3f}, {2, 0.1f}, {3, 0.25f}, {4, 0.2f}, {5, 0.1f}})));
    T3D_Skin skin;
    Load(path, "Bar", MESH_SKINNED, 0, &skin);
    ASSERT_EQ(skin.Bones.size(), 9u);
    const T3D_Vertex& v = Vertices[0];
    // The order is by falling weight: 0.3, 0.25, 0.2 and then 0.1. Joints 2 and 5 tie at 0.1, and
    // the one listed first is kept.
    EXPECT_EQ(std::vector<int>(v.BoneIndex, v.BoneIndex + 4), (std::vector<int>{1, 3, 4, 2}));
    // The four weights add up to 0.85 and are stored as read.
    EXPECT_EQ(std::vector<float>(v.Weight, v.Weight + 4), (std::vector<float>{0.3f, 0.25f, 0.2f, 0.1f}))
        << "not renormalised";
    // The places that a vertex does not use have weight 0.
    EXPECT_EQ(Vertices[1].BoneIndex[0], 1);
    EXPECT_EQ(Vertices[1].Weight[1], 0);

    EXPECT_EQ(skin.RootBone, 0);
    EXPECT_EQ(skin.Bones[0].Parent, -1);
    EXPECT_EQ(skin.Bones[3].Parent, 2);
    EXPECT_EQ(skin.Bones[3].NodeName, "Node3");
    EXPECT_EQ(skin.Bones[8].Name, "joint_i");
    // Z_UP: C^-1 M C moves the translation from z to y.
    EXPECT_EQ(skin.BindShape.e[7], 5);
    EXPECT_EQ(skin.BindShape.e[11], 0);
    // A move along x passes through the conversion unchanged, so joint 2 still shows its 2.
    EXPECT_EQ(skin.Bones[2].InverseBind.e[3], 2);

    // Past eight influences the smallest give way while reading.
    std::vector<std::pair<int32_t, float>> many;
    // Joint 4 weighs 0.9 and the others 0.01 to 0.09, rising with their number. Joint 8 comes
    // ninth, when eight are already held, and has to push out joint 0 with its 0.01. Keeping just
    // the first eight would give 4, 7, 6, 5.
    for (int32_t j = 0; j < 9; j++)
        many.push_back({j, j == 4 ? 0.9f : 0.01f * static_cast<float>(j + 1)});
    Load(File(ColladaFiles::Make(SkinnedBar(many))), "Bar", MESH_SKINNED, 0, &skin);
    EXPECT_EQ(std::vector<int>(Vertices[0].BoneIndex, Vertices[0].BoneIndex + 4), (std::vector<int>{4, 8, 7, 6}));
}

TEST_F(ColladaTest, AnimationClipLengthTracksAndRestPose)
{
    ColladaFiles::TDocument d = SkinnedBar({{0, 1}});
    ColladaFiles::TTrack track;
    // Only joint 1 is animated; the other eight joints have no times or keys in the file.
    track.NodeName = "Node1";
    track.Times = {0, 0.5f, 1.2f};
    track.Keys = {IdentityMatrix, IdentityMatrix, IdentityMatrix};
    track.Keys[2].e[3] = 4;
    d.Animation = {track};
    const std::string path = File(ColladaFiles::Make(d));
    T3D_Skin skin;
    // The geometry is loaded first because it fills the skin's bones, and the animation adds its
    // tracks to those bones.
    Load(path, "Bar", MESH_SKINNED, 0, &skin);
    Load_Animation_XML(path, "Bend", skin);
    ASSERT_EQ(skin.Clips.size(), 1u);
    EXPECT_EQ(skin.Clips[0].Name, "Bend");
    // The clip lasts until the last key, 1.2 seconds, counted in milliseconds. The track times
    // themselves stay in seconds.
    EXPECT_EQ(skin.Clips[0].FrameCount, 1200);
    // Bones without keys get a track too. Otherwise the second clip's track would land at place 0
    // on some bones and at 1 on others.
    for (const T3D_Bone& bone : skin.Bones)
        ASSERT_EQ(bone.Tracks.size(), 1u);
    EXPECT_TRUE(skin.Bones[0].Tracks[0].Times.empty()) << "no source: an empty track";
    EXPECT_EQ(skin.Bones[1].Tracks[0].Times, (TSingleArray{0, 0.5f, 1.2f}));
    ASSERT_EQ(skin.Bones[1].Tracks[0].Keys.size(), 3u);
    EXPECT_EQ(skin.Bones[1].Tracks[0].Keys[2].e[3], 4);
    // The rest pose of every joint, up-axis converted (y moves to z).
    EXPECT_EQ(skin.Bones[0].Tracks[0].Matrix.e[11], 10);
    // Joint j rests at 10 + j, so joint 6 gives 16. The matrix is there although this joint has no
    // keys.
    EXPECT_EQ(skin.Bones[6].Tracks[0].Matrix.e[11], 16);

    // Loading the same file under another name adds a second clip and leaves the first in place.
    Load_Animation_XML(path, "Again", skin);
    EXPECT_EQ(skin.Bones[1].Tracks.size(), 2u) << "track n belongs to clip n";
}

TEST_F(ColladaTest, NamesAndTheTextureChain)
{
    // Gate goes from its node to material "Stone", found by name, then to fx-stone, which has both
    // a lambert and a blinn texture. Wall has no node, so it goes from its polygons to "Wood",
    // found by id, and on to fx-wood. A sampler leads to the image whose id stands before
    // "-sampler", and only the file name after the last slash or backslash is kept.
    const std::string text =
        "<COLLADA><library_images><image id=\"stone\"><init_from>..\\maps/stone.tga</init_from></image>"
        "<image id=\"wood\"><init_from>C:\\art\\wood.tga</init_from></image></library_images>"
        "<library_materials><material id=\"mat-stone\" name=\"Stone\"><instance_effect url=\"#fx-stone\"/></material>"
        "<material id=\"Wood\"><instance_effect url=\"#fx-wood\"/></material></library_materials>"
        "<library_effects><effect id=\"fx-stone\"><profile_COMMON><technique><lambert><diffuse>"
        "<texture texture=\"wood-sampler\"/></diffuse></lambert><blinn><diffuse><texture texture=\"stone-sampler\"/>"
        "</diffuse></blinn></technique></profile_COMMON></effect>"
        "<effect id=\"fx-wood\"><profile_COMMON><technique><lambert><diffuse><texture texture=\"wood-sampler\"/>"
        "</diffuse></lambert></technique></profile_COMMON></effect></library_effects>"
        "<library_geometries>"
        "<geometry name=\"Wall\"><mesh><source><float_array count=\"9\"/></source><polygons material=\"Wood\"/></mesh>"
        "</geometry>"
        "<geometry name=\"Empty\"><mesh><source><float_array count=\"0\"/></source></mesh></geometry>"
        "<geometry name=\"Gate\"><mesh><source><float_array count=\"3\"/></source></mesh></geometry>"
        "</library_geometries><library_visual_scenes><visual_scene>"
        "<node name=\"Gate\"><instance_geometry url=\"#Gate\"><bind_material><technique_common>"
        "<instance_material target=\"#Stone\"/></technique_common></bind_material></instance_geometry></node>"
        "</visual_scene></library_visual_scenes></COLLADA>";
    const std::string path = File(text);
    TStringArray names;
    Find_Names_XML(path, names);
    // Empty is left out because its float array has a count of 0. The others come in file order.
    EXPECT_EQ(names, (TStringArray{"Wall", "Gate"}));
    std::string texture;
    Find_Texture_XML(path, "Gate", texture);
    EXPECT_EQ(texture, "stone.tga") << "blinn wins, the sampler names the image";
    Find_Texture_XML(path, "Wall", texture);
    EXPECT_EQ(texture, "wood.tga") << "through the polygons' material";
    // An unknown geometry clears the string, which still held wood.tga from the call before.
    Find_Texture_XML(path, "Nothing", texture);
    EXPECT_EQ(texture, "");
    // The list already holds two names, so a size of two shows that it is replaced and not added
    // to.
    Render->Mesh_FindNames(path, names);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(Render->Mesh_FindFirstTexture(path, "Gate"), "stone.tga");
}

TEST_F(ColladaTest, UnsupportedAndMalformedGeometryStops)
{
    const std::string good = TriangleFile("triangles");
    const std::string polygons = TriangleFile("polygons");
    // Works on a copy and changes the first match only. If the pattern is missing, the check names
    // it before replace throws for a position outside the text.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    struct TCase {
        const char* What;
        std::string Text;
        const char* Reason;
    };
    // Parts that are missing or in the wrong place give UNSUPPORTED GEOMETRY!, while an index
    // outside its array gives BAD FORMAT!. The text "2 2 2" is the last corner's position, normal
    // and uv, and each array has three entries, so 3 is the first index too large.
    const TCase cases[] = {
        {"no such geometry", replaced(good, "name=\"Tri\"", "name=\"Other\""), "UNSUPPORTED GEOMETRY!"},
        {"no p", replaced(good, "<p>0 0 0 1 1 1 2 2 2</p>", ""), "UNSUPPORTED GEOMETRY!"},
        {"no normals", replaced(good, "Tri-normals\"><float", "Tri-other\"><float"), "UNSUPPORTED GEOMETRY!"},
        {"no texture input", replaced(good, "#Tri-map1", "#Tri-uv"), "UNSUPPORTED GEOMETRY!"},
        {"a four-corner polygon", replaced(polygons, "2 2 2</p>", "2 2 2 0 0 0</p>"), "UNSUPPORTED GEOMETRY!"},
        {"an input after p", replaced(good, "</p>", "</p><input source=\"#x\"/>"), "UNSUPPORTED GEOMETRY!"},
        {"position index past the array", replaced(good, "2 2 2</p>", "3 2 2</p>"), "BAD FORMAT!"},
        {"negative normal index", replaced(good, "2 2 2</p>", "2 -1 2</p>"), "BAD FORMAT!"},
        {"texture index past the array", replaced(good, "2 2 2</p>", "2 2 3</p>"), "BAD FORMAT!"},
    };
    for (const TCase& c : cases) {
        const std::string path = File(c.Text);
        // The whole message is compared, including the path, so a stop for another reason does not
        // pass.
        EXPECT_EQ(Stops([&] { Load(path, "Tri", MESH_TEXTURED); }),
                  "\n\rLoad_Geometry_XML(" + path + ") -> " + c.Reason)
            << c.What;
    }
    // The joints are numbered 0 to 8, so 9 is the first one past the end.
    ColladaFiles::TDocument d = SkinnedBar({{9, 1}});
    const std::string path = File(ColladaFiles::Make(d));
    T3D_Skin skin;
    EXPECT_EQ(Stops([&] { Load(path, "Bar", MESH_SKINNED, 0, &skin); }),
              "\n\rLoad_Geometry_XML(" + path + ") -> BAD FORMAT!")
        << "a joint past the joints";
    EXPECT_EQ(Stops([&] { Load(Folder.ProgramPath() + "None.DAE", "Tri", MESH_TEXTURED); }),
              "\n\rLoad_Geometry_XML(" + Folder.ProgramPath() + "None.DAE) -> FILE NOT FOUND!");
}

TEST_F(ColladaTest, MeshLoadChoosesTheFormatFromTheSkin)
{
    ColladaFiles::TDocument d = SkinnedBar({{0, 1}});
    // Still is a copy of the bar under a name that no skin refers to, so the skin is the only
    // thing that can lead to another format.
    ColladaFiles::TGeometry still = d.Geometries[0];
    still.Name = "Still";
    d.Geometries.push_back(still);
    const std::string path = File(ColladaFiles::Make(d));
    // The mesh is added without a format, and loading it fills that in: MESH_SKINNED when the file
    // has a skin for the geometry, MESH_NORMALMAPPED when it has none.
    const int32_t bar = Render->Mesh_Add(VERTEX_FORMAT_UNDEFINED, "Bar", 1);
    Render->Mesh_Load(bar, path, "Bar", 1);
    EXPECT_EQ(Render->Mesh_Get(bar)->VertexFormat, MESH_SKINNED);
    EXPECT_EQ(Render->Mesh_Get(bar)->Skin.Bones.size(), 9u);
    EXPECT_EQ(Render->Mesh_Get(bar)->State, RESOURCE_ON_DEVICE);
    const int32_t stillSlot = Render->Mesh_Add(VERTEX_FORMAT_UNDEFINED, "Still", 1);
    Render->Mesh_Load(stillSlot, path, "Still", 1);
    EXPECT_EQ(Render->Mesh_Get(stillSlot)->VertexFormat, MESH_NORMALMAPPED);
    // The three corners share normal and uv but not position, so the weld leaves all of them.
    EXPECT_EQ(Render->Mesh_Get(stillSlot)->VertexCount, 3);
}

TEST_F(ColladaTest, TangentsFollowTheTextureDirections)
{
    ColladaFiles::TDocument d;
    ColladaFiles::TGeometry g;
    g.Name = "Floor";
    // A square with sides of 2 over which the texture runs once, so both triangles have the same
    // texture directions.
    g.Positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    g.Normals = {{0, 0, 1}};
    g.TexCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    g.Corners = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {0, 0, 0}, {2, 0, 2}, {3, 0, 3}};
    d.Geometries = {g};
    Load(File(ColladaFiles::Make(d)), "Floor", MESH_NORMALMAPPED, 2);
    ASSERT_EQ(Vertices.size(), 4u);
    // u grows along +x; the stored v (flipped) grows along -y. Every corner
    // agrees, so the merge keeps unit vectors.
    for (const T3D_Vertex& v : Vertices) {
        // u gains only 0.5 per unit of length, yet the tangent has length 1: it gives the
        // direction and not the scale.
        EXPECT_NEAR(v.Tangent.x, 1, 1e-5) << "along u";
        EXPECT_NEAR(v.Binormal.y, -1, 1e-5) << "along v";
        EXPECT_NEAR(Vec3Dot(v.Tangent, v.Binormal), 0, 1e-5);
    }
    // Tree crowns: normals point out of the crown's centre, with the extents
    // in E1, E2 and B1..B4.
    Load(File(ColladaFiles::Make(d)), "Floor", MESH_TREECOMA, 2);
    const T3D_Vertex& corner = Vertices[2]; // at (2, 2, 0); the centre is (1, 1, 0)
    // From the centre (1, 1, 0) to this corner is (1, 1, 0), so x and y are equal and positive.
    // The file's own normal (0, 0, 1) is replaced.
    EXPECT_NEAR(corner.Normal.x, corner.Normal.y, 1e-6);
    EXPECT_GT(corner.Normal.x, 0);
    // The square reaches from 0 to 2 in x and is flat in z, which makes the radius 1. It also
    // reaches from 0 to 2 in y, and this full extent is the height.
    EXPECT_EQ(corner.E[0], 1) << "the radius in x and z";
    EXPECT_EQ(corner.E[1], 2) << "the height";
    EXPECT_EQ(corner.B[0], 254);
    EXPECT_EQ(corner.B[2], 255);
    EXPECT_EQ(corner.B[3], 51);
}

// Vertices with keys from a small set, so that groups of several form.
std::vector<TColladaVertex> RandomCorners(int32_t count, int32_t keys)
{
    // Setting the seed here makes the corners the same in each run, and also the random indices
    // that the test draws afterwards.
    RandomSeed = 12345;
    std::vector<TColladaVertex> vertices(static_cast<size_t>(count));
    for (TColladaVertex& v : vertices) {
        // The multiplier is odd, so different small numbers stay different after the product wraps
        // at 32 bits, while the keys spread over the whole range instead of lying side by side.
        v.WeldKey = static_cast<uint32_t>(RandomInt(keys)) * 2654435761u;
        v.Vertex.Position = {RandomFloat(), RandomFloat(), RandomFloat()};
        v.Vertex.Tangent = {RandomFloat() - 0.5f, RandomFloat() - 0.5f, RandomFloat()};
        v.Vertex.Binormal = {RandomFloat(), RandomFloat() - 0.5f, RandomFloat() - 0.5f};
    }
    return vertices;
}

TEST_F(ColladaTest, TableWeldAndMergeEqualThePlainSteps)
{
    // The number of keys sets the size of the groups, from all 3,000 corners sharing one key to
    // about one corner for each. Both forms start from copies of the same data.
    for (int32_t keys : {1, 7, 400, 3000}) {
        std::vector<TColladaVertex> fast = RandomCorners(3000, keys), plain = fast;
        std::vector<int32_t> fastIndices(9000), plainIndices;
        for (size_t i = 0; i < fastIndices.size(); i++)
            fastIndices[i] = RandomInt(3000);
        plainIndices = fastIndices;
        // The merge comes before the weld because it works on corners with equal keys, and the
        // weld leaves just one vertex of each such group.
        ColladaMergeTangents(fast);
        ColladaLiteral::MergeTangents(plain);
        ColladaWeld(fast, fastIndices);
        ColladaLiteral::Weld(plain, plainIndices);
        // This has to stop the test on a difference, since memcmp below reads the length of fast
        // from both arrays.
        ASSERT_EQ(fast.size(), plain.size()) << keys;
        // The bytes are compared, so the floats must agree to the last bit. A sum taken in another
        // order could already fail here.
        EXPECT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(TColladaVertex)), 0) << keys;
        EXPECT_EQ(fastIndices, plainIndices) << keys;
    }
    // A 3,000-triangle model: 9,000 corners welded to its 1,581 grid points.
    std::vector<TColladaVertex> fast, plain;
    std::vector<int32_t> fastIndices, plainIndices;
    // 50 by 30 cells of two triangles make 3,000 triangles, and the cells have 51 by 31 corner
    // points.
    ColladaLiteral::GridCorners(50, 30, fast, fastIndices);
    plain = fast;
    plainIndices = fastIndices;
    ColladaMergeTangents(fast);
    ColladaWeld(fast, fastIndices);
    ColladaLiteral::MergeTangents(plain);
    ColladaLiteral::Weld(plain, plainIndices);
    ASSERT_EQ(fast.size(), 51u * 31u);
    EXPECT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(TColladaVertex)), 0);
    EXPECT_EQ(fastIndices, plainIndices);
}

} // namespace
