// QX9_GUI: windows from description files.
#include "render/gui/QX9_GUI_GraphicWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Calculator.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "render/QX9_Render_StateKey.h"

namespace {

// Codes 65 to 122 cover both letter cases and the six characters between them, underscore
// included. The dot is outside the range, so a layout name such as "ok.width" is two runs, "ok"
// and "width".
bool IsWordChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 65 && c <= 122);
}

// Nearest whole number (halves to even); what is not a number, or out of
// range, gives 0 or the nearest end.
int32_t RoundValue(double value)
{
    // This must precede the clamp, which would pass a NaN through to a cast whose result is
    // undefined.
    if (std::isnan(value))
        return 0;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // Both bounds are exact in a double, so the clamp happens before the cast and the cast cannot
    // overflow.
    return static_cast<int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0));
}

// Parses in 64 bits and then clamps, so 3000000000 ends at 2147483647 instead of wrapping to a
// negative number.
int32_t Lenient(const std::string& text)
{
    return static_cast<int32_t>(std::clamp<int64_t>(StrToInt64Lenient(TrimStr(text)), INT32_MIN, INT32_MAX));
}

// Keyword values are told apart by this one letter, so "Center", "c" and " C" mean the same. Blank
// text gives the null character, which matches no keyword.
char FirstLetter(const std::string& text)
{
    const std::string lower = LowerCaseStr(TrimStr(text));
    return lower.empty() ? '\0' : lower[0];
}

// "ok.width" gives "ok"; a name without a dot comes back whole.
std::string ElementPart(const std::string& name)
{
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Relies on the object kinds being one unbroken range of constants. For these kinds an index
// points into Objects and ObjectInfos; for sprites and tiles it points into SpriteElements.
bool IsObjectKind(uint8_t kind)
{
    return kind >= GUI_ELEMENT_BUTTON && kind <= GUI_ELEMENT_ADDED;
}

// Which character pairs a text holds, hashed into 64 bits: a text whose mask
// lacks a bit of a name's mask cannot hold the name, so most look-ups of the
// layout never scan the text.
uint64_t PairMask(const std::string& text)
{
    // "ab" sets bit 33: 97 * 31 + 98 is 3105, and its low six bits are 33. Two pairs may share a
    // bit, which costs a needless scan but never hides a real match.
    uint64_t mask = 0;
    // Written as i + 1 < size so that an empty text does not wrap below zero. Texts shorter than
    // two characters give mask 0, which as a name's mask rules out no text.
    for (size_t i = 0; i + 1 < text.size(); i++)
        mask |= uint64_t{1} << ((static_cast<uint8_t>(text[i]) * 31u + static_cast<uint8_t>(text[i + 1])) & 63u);
    return mask;
}

// Runs of word characters, hashed: a name can only stand as a whole word
// where a text has a run equal to the name's first run (the characters
// around a whole word, and the one that ends the name's first run, are no
// word characters).
uint64_t RunHash(const char* at, size_t length)
{
    // An FNV-1a hash over the bytes. Equal hashes do not prove equal texts, so the callers still
    // compare the names or search the text itself.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; i++)
        hash = (hash ^ static_cast<uint8_t>(at[i])) * 1099511628211ull;
    return hash;
}

// False for a name that starts with no word character: such a name is
// looked for in every text.
bool FirstRunHash(const std::string& name, uint64_t& hash)
{
    // For "ok.width" the count stops at the dot, so the hash is that of "ok".
    size_t length = 0;
    while (length < name.size() && IsWordChar(name[length]))
        length++;
    hash = RunHash(name.data(), length);
    return length > 0;
}

} // namespace

// When false, Substitute and Arrange walk the expressions in order and ReplaceIn searches each
// text, with neither the masks nor the run index used to skip any.
bool GUI_LayoutPairFilter = true;

// Replaces a match only where no word character touches it on either side. With "ok.x" set to 5,
// "ok.x+book.x" becomes "5+book.x": the second match follows an "o" and is copied unchanged.
std::string ReplaceWholeWord(const std::string& text, const std::string& word, const std::string& value)
{
    // An empty word would match at every position without moving pos forward, and the loop would
    // not end.
    if (word.empty())
        return text;
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t found = text.find(word, pos);
        if (found == std::string::npos)
            break;
        const size_t end = found + word.size();
        const bool before = found > 0 && IsWordChar(text[found - 1]);
        const bool after = end < text.size() && IsWordChar(text[end]);
        if (before || after) {
            // Steps on by one character only, so that a match overlapping the rejected one is
            // still found.
            out.append(text, pos, found + 1 - pos);
            pos = found + 1;
            continue;
        }
        out.append(text, pos, found - pos);
        // The value goes straight to the output and the search resumes behind the match, so a
        // value that contains the word is not replaced again.
        out += value;
        pos = end;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string FormatLayoutValue(double value)
{
    // Keeps "inf" and "nan" out of the texts that are calculated later.
    if (!std::isfinite(value))
        return "0";
    // Whole numbers (most of a layout's) print without their eight zeros;
    // -0 prints as 0.
    if (std::trunc(value) == value && std::fabs(value) < 1e15)
        return std::to_string(static_cast<int64_t>(value));
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.8f", value);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        // 2.5 prints as "2.50000000" and is cut back to "2.5". The test for a dot keeps the zeros
        // of a number printed without one.
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    // A tiny negative value such as -0.000000001 prints as "-0.00000000" and is trimmed to "-0".
    return text == "-0" ? "0" : text;
}

TGUI_GraphicWindow::TGUI_GraphicWindow(T3D_Render* render, const std::string& name) : TGUI_Window(render, name) {}

TGUI_GraphicWindow::~TGUI_GraphicWindow()
{
    Clear();
}

// Macros take effect while Property reads lines, so they have to be added before LoadFromFile.
// They apply in the order added, a later one seeing the result of an earlier one, and Clear keeps
// them for the next load.
void TGUI_GraphicWindow::AddMacro(const std::string& from, const std::string& to)
{
    Macros.emplace_back(from, to);
}

// Drops what a description file produced and empties the object lists. Macros, PassName and
// FallbackImage stay.
void TGUI_GraphicWindow::Clear()
{
    Script.reset();
    SectionName.clear();
    WindowElement.clear();
    DefaultPixelShader.clear();
    DefaultVertexShader.clear();
    SearchPaths.clear();
    Expressions.clear();
    Variables.clear();
    DrawList.clear();
    for (const TGUI_SpriteElement& element : SpriteElements)
        if (Render != nullptr)
            Render->Sprite_Free(element.Sprite);
    SpriteElements.clear();
    // Only controls made by Declare belong to the window. Objects that came through AddObject are
    // dropped from the lists but not deleted, and their owner must still free them.
    for (size_t i = 0; i < Objects.size(); i++)
        if (i < ObjectInfos.size() && ObjectInfos[i].Kind != GUI_ELEMENT_ADDED)
            delete Objects[i];
    Objects.clear();
    ObjectInfos.clear();
}

// On success the name is rewritten to the candidate that exists; on failure it stays as it was.
// Folder and search paths are joined to the name directly, so they must bring their own trailing
// separator.
bool TGUI_GraphicWindow::ResolveFile(std::string& name) const
{
    // A name without an extension is never taken for a file, which lets ControlImage treat such an
    // item as the name of a sprite element.
    if (ExtractExtUpper(name).empty())
        return false;
    const std::string folder = Script != nullptr ? Script->FolderName : std::string();
    // A missing name is a search of its whole folder: a candidate asked for
    // again within one call (a bare name with the window's folder, a search
    // path with an empty folder) has the answer it had.
    // While the description loads, a miss is remembered for the whole load.
    std::unordered_set<std::string> missingHere;
    std::unordered_set<std::string>& missing = Loading ? MissingWhileLoading : missingHere;
    // Only misses are remembered; a file that was found is checked on disk again at the next
    // request.
    const auto exists = [&missing](const std::string& candidate) {
        if (missing.count(candidate) != 0)
            return false;
        if (FileExistsMask(candidate))
            return true;
        missing.insert(candidate);
        return false;
    };
    bool found = false;
    const std::string first = ExtractPathStr(name).empty() ? folder + name : name;
    if (exists(first)) {
        name = first;
        found = true;
    }
    // Tested even when the first candidate exists, so for a name with a path the file under the
    // window's folder wins over the same path taken as given.
    if (exists(folder + name)) {
        name = folder + name;
        found = true;
    }
    if (found)
        return true;
    // The search paths replace the name's own folder: "img/a.png" with the path "skins/" is tried
    // as "skins/a.png", then as the same below the window's folder.
    const std::string bare = ExtractNameStr(name);
    for (const std::string& path : SearchPaths)
        for (const std::string& candidate : {path + bare, folder + path + bare})
            if (exists(candidate)) {
                name = candidate;
                return true;
            }
    return false;
}

// Reads the first section of the description and creates its elements, but places nothing:
// positions come from Arrange, which MoveTo calls once a script is present.
void TGUI_GraphicWindow::LoadFromFile(const std::string& fileName, const std::string& passName,
                                      const std::string& fallbackImage)
{
    // Objects added before the first load survive it, while a second load empties the lists first.
    if (Script != nullptr)
        Clear();
    Script = std::make_unique<TScript>(fileName, true);
    SectionName = Script->SectionName(0);
    // The pass name must be set before LoadSection, since shaders are assigned for this pass while
    // the elements are created.
    PassName = passName;
    FallbackImage = fallbackImage;
    LoadSection();
}

// Reads the defaults first, then goes once through the lines in file order. A property therefore
// reaches an element only if the element's declaration stands above it.
void TGUI_GraphicWindow::LoadSection()
{
    if (!Script->SelectSectionIndex(0))
        return;
    // A load stopped half-way (a caption's shaders) forgets its misses too.
    struct TLoading {
        TGUI_GraphicWindow& Window;
        explicit TLoading(TGUI_GraphicWindow& window) : Window(window)
        {
            Window.MissingWhileLoading.clear();
            Window.Loading = true;
        }
        ~TLoading()
        {
            Window.Loading = false;
            Window.MissingWhileLoading.clear();
        }
    } loading{*this};
    // The default shaders have to be known before the lines are read, because Declare gives them
    // to captions and LoadImageInto to sprites. They are resolved while SearchPaths is still
    // unfilled by this section, so its search paths play no part in finding them.
    DefaultVertexShader = Script->ReadString("DefaultVertexShader", 0);
    DefaultPixelShader = Script->ReadString("DefaultPixelShader", 0);
    if (!DefaultVertexShader.empty())
        ResolveFile(DefaultVertexShader);
    if (!DefaultPixelShader.empty())
        ResolveFile(DefaultPixelShader);
    const std::string paths = Script->ReadString("DefaultSearchPaths", 0);
    // Splits at commas and drops blank parts: "a/, ,b/" gives "a/" and "b/". After the last part
    // start lies past the end, which ends the loop.
    for (size_t start = 0; start < paths.size();) {
        size_t comma = paths.find(',', start);
        if (comma == std::string::npos)
            comma = paths.size();
        const std::string path = TrimStr(paths.substr(start, comma - start));
        if (!path.empty())
            SearchPaths.push_back(path);
        start = comma + 1;
    }
    for (int32_t n = 0; n < Script->LineCount(); n++) {
        std::string line = Script->Line(n);
        // The cut comes before any other test, so a value cannot contain two slashes in a row.
        const size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.resize(comment);
        // Three shapes are told apart: "ok: button" declares, "ok.x = 10" is a property, and
        // everything else is skipped. "Size = 1.5" is skipped because its only dot stands right of
        // the equals sign.
        const bool dot = line.find('.') != std::string::npos;
        if (!dot && line.find(':') == std::string::npos)
            continue;
        const size_t equals = line.find('=');
        if (equals != std::string::npos &&
            (TrimStr(line.substr(equals + 1)).empty() || line.substr(0, equals).find('.') == std::string::npos))
            continue;
        if (!dot) {
            const size_t colon = line.find(':');
            // Names are stored in lower case here and in Property, and the look-ups lower their
            // argument, so case does not matter in the file or in calling code.
            Declare(LowerCaseStr(TrimStr(line.substr(0, colon))), LowerCaseStr(TrimStr(line.substr(colon + 1))));
        } else if (equals != std::string::npos) {
            Property(line);
        }
    }
}

// Creates the element for one declaration, or for "render" moves an existing one in the drawing
// order. A type that matches none of the cases has no effect.
void TGUI_GraphicWindow::Declare(const std::string& name, const std::string& type)
{
    // The window gets no object of its own. Its name is kept so that Arrange can offer the
    // window's size and position to the expressions under it.
    if (type == "window") {
        WindowElement = name;
        return;
    }
    // Held until the window owns it: loading a caption's shaders can stop
    // the load half-way.
    std::unique_ptr<TGUI_Object> object;
    uint8_t kind = 0;
    if (type == "button") {
        object = std::make_unique<TGUI_Button>(Render);
        kind = GUI_ELEMENT_BUTTON;
    } else if (type == "checkbox") {
        object = std::make_unique<TGUI_CheckBox>(Render);
        kind = GUI_ELEMENT_CHECKBOX;
    } else if (type == "caption") {
        // The default shaders go onto the label's text sprite right away; a shader property
        // further down the file can still replace them.
        auto label = std::make_unique<TGUI_Label>(Render);
        label->SetBlending(2);
        SetSpriteShaders(label->TextSprite);
        object = std::move(label);
        kind = GUI_ELEMENT_CAPTION;
    } else if (type == "scrollbar") {
        object = std::make_unique<TGUI_ScrollBar>(Render);
        kind = GUI_ELEMENT_SCROLLBAR;
    }
    if (object != nullptr) {
        // The pointer is stored before it is released, so a push_back that throws leaves the
        // unique_ptr to delete the object.
        Objects.push_back(object.get());
        object.release();
        // Binding 3 means the layout places the object: MoveTo does not shift it, and its
        // expressions set its position. ObjectInfos must stay parallel to Objects, index for
        // index.
        ObjectInfos.push_back({name, 3, kind, 1});
        DrawList.push_back({kind, static_cast<int32_t>(Objects.size()) - 1});
        return;
    }
    if (type == "sprite" || type == "tile") {
        // Sprites and tiles share one list. The kind decides later how a width or height is
        // applied and whether the texture is clamped.
        const uint8_t spriteKind = type == "sprite" ? GUI_ELEMENT_SPRITE : GUI_ELEMENT_TILE;
        SpriteElements.push_back({name, Render->Sprite_Add(0, 0), spriteKind, 1});
        DrawList.push_back({spriteKind, static_cast<int32_t>(SpriteElements.size()) - 1});
        return;
    }
    if (type == "render") {
        // The element's last entry goes to the end: drawn on top.
        for (size_t i = DrawList.size(); i-- > 0;) {
            // Copied, because erasing the entry shifts the later ones into its place. With a, b
            // and c declared in that order, "a: render" leaves the order b, c, a.
            const TGUI_DrawEntry entry = DrawList[i];
            const bool object = IsObjectKind(entry.Kind) && entry.Index >= 0 &&
                                static_cast<size_t>(entry.Index) < ObjectInfos.size() &&
                                ObjectInfos[static_cast<size_t>(entry.Index)].Name == name;
            const bool sprite = (entry.Kind == GUI_ELEMENT_SPRITE || entry.Kind == GUI_ELEMENT_TILE) &&
                                entry.Index >= 0 && static_cast<size_t>(entry.Index) < SpriteElements.size() &&
                                SpriteElements[static_cast<size_t>(entry.Index)].Name == name;
            if (object || sprite) {
                DrawList.erase(DrawList.begin() + static_cast<std::ptrdiff_t>(i));
                DrawList.push_back(entry);
                return;
            }
        }
    }
}

// An empty default leaves that shader alone. The last argument of SetShader is 1 for the vertex
// shader and 0 for the pixel shader.
void TGUI_GraphicWindow::SetSpriteShaders(int32_t sprite)
{
    T3D_Sprite* target = Render != nullptr ? Render->Sprite_Get(sprite) : nullptr;
    if (target == nullptr)
        return;
    if (!DefaultVertexShader.empty())
        target->SetShader(DefaultVertexShader, PassName, 1);
    if (!DefaultPixelShader.empty())
        target->SetShader(DefaultPixelShader, PassName, 0);
}

// Gives the sprite its default shaders and states and then the picture. Since the "file" property
// runs through here, any blending, interpolation or shader line for the same sprite must come
// after its file line, or its setting is overwritten.
void TGUI_GraphicWindow::LoadImageInto(int32_t sprite, std::string file, uint8_t clamp)
{
    T3D_Sprite* target = Render->Sprite_Get(sprite);
    if (target == nullptr)
        return;
    SetSpriteShaders(sprite);
    // Filter 0 and the blend pair 2, 2 are what the letters "p" for interpolation and "n" for
    // blending select in Property.
    target->SetRenderState(RSK_FILTER(0), 0);
    target->SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_BLEND));
    target->SetRenderState(RSK_SRCBLEND, 2);
    target->SetRenderState(RSK_DESTBLEND, 2);
    target->SetRenderState(RSK_CULL, 4);
    // Without a fallback image the missing name is passed on to LoadTexture unchanged.
    if (!FileExistsMask(file) && !FallbackImage.empty())
        file = FallbackImage;
    // A window's pictures are read when it is first drawn: most windows are
    // made at the start and shown much later, or never.
    target->LoadTexture(file, 0, true);
    // Only stage 0 takes the flag: 0 for tiles, 1 for sprites and control looks.
    for (T3D_SpriteStageTexture& stage : target->StageTextures)
        if (stage.Stage == 0)
            stage.Clamp = clamp;
}

// Turns one list item into a sprite handle. A file gets a new sprite of its own, a sprite
// element's name gives that element's sprite, and anything else gives -1.
int32_t TGUI_GraphicWindow::ControlImage(const std::string& item)
{
    std::string file = TrimStr(item);
    if (ResolveFile(file)) {
        const int32_t sprite = Render->Sprite_Add(0, 0);
        LoadImageInto(sprite, file, 1);
        return sprite;
    }
    const std::string name = LowerCaseStr(file);
    for (size_t i = 0; i < SpriteElements.size(); i++) {
        TGUI_SpriteElement& element = SpriteElements[i];
        if (element.Name != name)
            continue;
        // Drawn only as part of the control from now on.
        element.Visible = 0;
        // Clearing Visible alone would not last, since a "visible" expression can set it again in
        // Arrange. An index of -1 keeps Draw from drawing the element whatever its flag says.
        for (TGUI_DrawEntry& entry : DrawList)
            if ((entry.Kind == GUI_ELEMENT_SPRITE || entry.Kind == GUI_ELEMENT_TILE) &&
                entry.Index == static_cast<int32_t>(i))
                entry.Index = -1;
        return element.Sprite;
    }
    return -1;
}

// Handles one "element.key = value" line. Layout keys and unknown keys are stored as expressions
// for Arrange; the other keys act on the element at once, and do nothing when the element is of a
// kind they do not fit.
void TGUI_GraphicWindow::Property(const std::string& rawLine)
{
    std::string line = rawLine;
    // Macros work on the whole line before it is split, so they can change the element and the key
    // as well as the value.
    for (const auto& [from, to] : Macros)
        if (!from.empty())
            line = ReplaceAllStr(line, from, to);
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return;
    const std::string value = TrimStr(line.substr(equals + 1));
    const std::string left = LowerCaseStr(TrimStr(line.substr(0, equals)));
    const size_t dot = left.find('.');
    if (dot == std::string::npos || value.empty())
        return;
    const std::string element = TrimStr(left.substr(0, dot));
    const std::string key = TrimStr(left.substr(dot + 1));
    // Rebuilt from the trimmed parts, so "ok . x" and "OK.x" both become "ok.x", the form the
    // expressions are searched for.
    const std::string fullName = element + "." + key;

    // The window's own name and names not declared so far stay free with index -1. Their layout
    // lines are still kept as values, and AddObject can bind them to an object later.
    uint8_t kind = GUI_ELEMENT_FREE;
    int32_t index = -1;
    if (element != WindowElement) {
        auto info = std::find_if(ObjectInfos.begin(), ObjectInfos.end(),
                                 [&](const TGUI_ObjectInfo& i) { return i.Name == element; });
        if (info != ObjectInfos.end()) {
            kind = info->Kind;
            index = static_cast<int32_t>(info - ObjectInfos.begin());
        } else {
            auto sprite = std::find_if(SpriteElements.begin(), SpriteElements.end(),
                                       [&](const TGUI_SpriteElement& s) { return s.Name == element; });
            if (sprite != SpriteElements.end()) {
                kind = sprite->Kind;
                index = static_cast<int32_t>(sprite - SpriteElements.begin());
            }
        }
    }
    auto item = [&](int32_t n) { return GetSeparatedField(value, n, ','); };
    // Null for sprites and free names. The casts below are valid only because each branch tests
    // the kind first.
    TGUI_Object* object = IsObjectKind(kind) && index >= 0 ? Objects[static_cast<size_t>(index)] : nullptr;
    const bool spriteKind = kind == GUI_ELEMENT_SPRITE || kind == GUI_ELEMENT_TILE;
    const int32_t sprite = spriteKind ? SpriteElements[static_cast<size_t>(index)].Sprite : -1;
    T3D_Sprite* spriteObject = spriteKind ? Render->Sprite_Get(sprite) : nullptr;

    static const char* const LayoutKeys[] = {"x", "y", "width", "height", "visible"};
    // Nothing is calculated here, because the text may refer to sizes not known yet. The value
    // stays NaN until Arrange runs, and GetValue reads that as 0.
    if (std::find(std::begin(LayoutKeys), std::end(LayoutKeys), key) != std::end(LayoutKeys)) {
        Expressions.push_back(
            {kind, index, fullName, LowerCaseStr(value), std::string(), std::numeric_limits<double>::quiet_NaN()});
        return;
    }
    // Sets a look from a list item; an empty item leaves it.
    auto look = [&](int32_t n, int32_t& target) {
        const std::string text = TrimStr(item(n));
        if (!text.empty())
            target = ControlImage(text);
    };
    // Buttons and check boxes take their size from the picture of their first look, since
    // ApplyExpression does not apply a width or height to them.
    auto sizeFromFirst = [&](int32_t first) {
        if (const T3D_Sprite* s = Render->Sprite_Get(first)) {
            object->Width = RoundValue(s->Width);
            object->Height = RoundValue(s->Height);
        }
    };
    if (key == "file") {
        if (kind == GUI_ELEMENT_BUTTON) {
            auto* button = static_cast<TGUI_Button*>(object);
            look(1, button->Normal);
            look(2, button->Hover);
            look(3, button->Pressed);
            look(4, button->Disabled);
            sizeFromFirst(button->Normal);
        } else if (kind == GUI_ELEMENT_CHECKBOX) {
            // The items come in pairs of unchecked and checked: first normal, then pressed, then
            // disabled.
            auto* box = static_cast<TGUI_CheckBox*>(object);
            look(1, box->Unchecked);
            look(2, box->CheckedNormal);
            look(3, box->UncheckedPressed);
            look(4, box->CheckedPressed);
            look(5, box->UncheckedDisabled);
            look(6, box->CheckedDisabled);
            sizeFromFirst(box->Unchecked);
        } else if (kind == GUI_ELEMENT_SCROLLBAR) {
            // The items come in pairs of the two arrows: normal, pressed, hover. No size is taken
            // from them: "arrowsize" sets the arrows' length and layout expressions set the bar's
            // size.
            auto* bar = static_cast<TGUI_ScrollBar*>(object);
            look(1, bar->ArrowANormal);
            look(2, bar->ArrowBNormal);
            look(3, bar->ArrowAPressed);
            look(4, bar->ArrowBPressed);
            look(5, bar->ArrowAHover);
            look(6, bar->ArrowBHover);
        } else if (kind == GUI_ELEMENT_CAPTION) {
            // For a caption the file is a font, and one that cannot be found leaves the present
            // font.
            std::string file = TrimStr(item(1));
            if (ResolveFile(file))
                static_cast<TGUI_Label*>(object)->SetFont(Render->Font_Load(file));
        } else if (spriteKind) {
            std::string file = TrimStr(item(1));
            // The result may be ignored: a name that was not found reaches LoadImageInto
            // unchanged, which swaps in the fallback image.
            ResolveFile(file);
            LoadImageInto(sprite, file, kind == GUI_ELEMENT_TILE ? 0 : 1);
            const int32_t l = Lenient(item(2)), t = Lenient(item(3)), r = Lenient(item(4)), b = Lenient(item(5));
            // Extents in 64 bits: edges far apart must not wrap into a
            // positive size; a rectangle wider than a frame can hold is none.
            const int64_t width = int64_t{r} - l, height = int64_t{b} - t;
            // The items are the edges left, top, right and bottom: 10, 20, 42, 52 give a 32 by 32
            // frame at 10, 20. An extent of zero or less sets no frame.
            if (spriteObject != nullptr && width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX)
                spriteObject->SetFrame(static_cast<int32_t>(width), static_cast<int32_t>(height), l, t, 0);
        }
        return;
    }
    if (key == "slider") {
        if (kind == GUI_ELEMENT_SCROLLBAR) {
            auto* bar = static_cast<TGUI_ScrollBar*>(object);
            look(1, bar->SliderNormal);
            look(2, bar->SliderHover);
            // The slider's size follows its normal look, and without such a sprite it keeps the
            // size it had.
            if (const T3D_Sprite* s = Render->Sprite_Get(bar->SliderNormal)) {
                bar->SliderWidth = RoundValue(s->Width);
                bar->SliderHeight = RoundValue(s->Height);
            }
        }
        return;
    }
    if (key == "orientation" || key == "arrowsize") {
        if (kind == GUI_ELEMENT_SCROLLBAR) {
            auto* bar = static_cast<TGUI_ScrollBar*>(object);
            if (key == "arrowsize")
                bar->ArrowSize = Lenient(value);
            else if (FirstLetter(value) == 'v' || FirstLetter(value) == 'h')
                bar->Orientation = FirstLetter(value) == 'v' ? 0 : 1;
        }
        return;
    }
    if (key == "color" || key == "interval" || key == "text" || key == "align") {
        if (kind != GUI_ELEMENT_CAPTION)
            return;
        auto* label = static_cast<TGUI_Label*>(object);
        if (key == "color") {
            // The items are red, green, blue and alpha, packed with alpha on top: 255, 128, 0, 255
            // gives 0xFFFF8000. A missing or negative part leaves the old colour, and a part above
            // 255 keeps only its low eight bits.
            const std::string parts[4] = {TrimStr(item(1)), TrimStr(item(2)), TrimStr(item(3)), TrimStr(item(4))};
            int32_t c[4];
            for (int32_t i = 0; i < 4; i++) {
                if (parts[i].empty())
                    return;
                c[i] = Lenient(parts[i]);
                if (c[i] < 0)
                    return;
            }
            label->SetColor(static_cast<uint32_t>(c[3] & 255) << 24 | static_cast<uint32_t>(c[0] & 255) << 16 |
                            static_cast<uint32_t>(c[1] & 255) << 8 | static_cast<uint32_t>(c[2] & 255));
        } else if (key == "interval") {
            label->SetInterval(Lenient(value));
        } else if (key == "text") {
            // The raw value keeps its case.
            const std::string raw = TrimStr(line.substr(equals + 1));
            label->SetText(OS_AnsiToWide(raw));
        } else {
            const char a = FirstLetter(value);
            // Any other letter leaves the alignment as it was.
            if (a == 'c' || a == 'l' || a == 'r')
                label->Align = a == 'c' ? 2 : a == 'l' ? 1 : 3;
        }
        return;
    }
    if (key == "blending") {
        // A caption takes the letter as a mode number, a sprite as two blend factors. Compared
        // with "n", the letter "a" changes only the destination factor and "s" only the source
        // factor.
        const char b = FirstLetter(value);
        if (kind == GUI_ELEMENT_CAPTION && (b == 'n' || b == 'a' || b == 's')) {
            static_cast<TGUI_Label*>(object)->SetBlending(b == 'n' ? 2 : b == 'a' ? 1 : 3);
        } else if (spriteObject != nullptr && (b == 'n' || b == 'a' || b == 's')) {
            spriteObject->SetRenderState(RSK_DESTBLEND, b == 'a' ? 0 : 2);
            spriteObject->SetRenderState(RSK_SRCBLEND, b == 's' ? 1 : 2);
        }
        return;
    }
    if (key == "vertexshader" || key == "pixelshader") {
        // A caption's shader goes to the sprite its text is printed into; for other controls the
        // line has no effect.
        const int32_t target = kind == GUI_ELEMENT_CAPTION ? static_cast<TGUI_Label*>(object)->TextSprite : sprite;
        T3D_Sprite* shaded = (spriteKind || kind == GUI_ELEMENT_CAPTION) ? Render->Sprite_Get(target) : nullptr;
        std::string file = TrimStr(value);
        if (shaded != nullptr && ResolveFile(file))
            shaded->SetShader(file, PassName, key == "vertexshader" ? 1 : 0);
        return;
    }
    if (key == "alpha" || key == "interpolation" || key == "rotate" || key == "mirror") {
        if (spriteObject == nullptr)
            return;
        if (key == "alpha") {
            spriteObject->SetAlpha(Lenient(value), -1);
        } else if (key == "interpolation") {
            const char f = FirstLetter(value);
            if (f == 'p' || f == 'l' || f == 'a')
                spriteObject->SetRenderState(RSK_FILTER(0), f == 'p' ? 0 : f == 'l' ? 1 : 2);
        } else if (key == "rotate") {
            // Only quarter turns are possible, one for each limit passed: 90 turns once, 200
            // twice, 270 and above three times, and anything below 90 not at all.
            const int32_t degrees = Lenient(value);
            for (int32_t limit : {89, 179, 269})
                if (degrees > limit)
                    spriteObject->Rotate90(true);
        } else {
            const char m = FirstLetter(value);
            if (m == 'h' || m == 'v')
                spriteObject->Flip(m == 'h', m == 'v');
        }
        return;
    }
    // Any other key: a free value.
    Expressions.push_back(
        {GUI_ELEMENT_FREE, -1, fullName, LowerCaseStr(value), std::string(), std::numeric_limits<double>::quiet_NaN()});
}

// ---------------------------------------------------------------------------
// Lookups and variables

TGUI_Object* TGUI_GraphicWindow::FindObject(const std::string& name) const
{
    const std::string lower = LowerCaseStr(name);
    for (size_t i = ObjectInfos.size(); i-- > 0;)
        if (ObjectInfos[i].Name == lower && i < Objects.size())
            return Objects[i];
    return nullptr;
}

// Returns the render's sprite handle, not the index in SpriteElements; -1 when no element has the
// name.
int32_t TGUI_GraphicWindow::FindSprite(const std::string& name) const
{
    const std::string lower = LowerCaseStr(name);
    for (size_t i = SpriteElements.size(); i-- > 0;)
        if (SpriteElements[i].Name == lower)
            return SpriteElements[i].Sprite;
    return -1;
}

std::string TGUI_GraphicWindow::GetObjectName(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= ObjectInfos.size())
        return std::string();
    return ObjectInfos[static_cast<size_t>(index)].Name;
}

// A repeated name keeps its place in the list and takes the new value and override flag. The
// expressions see the change at the next Arrange.
void TGUI_GraphicWindow::SetVariable(const std::string& name, const std::string& value, bool override)
{
    const std::string lower = LowerCaseStr(name);
    for (TGUI_LayoutVariable& variable : Variables)
        if (variable.Name == lower) {
            variable.Value = value;
            variable.Override = override ? 1 : 0;
            return;
        }
    Variables.push_back({lower, value, static_cast<uint8_t>(override ? 1 : 0)});
}

void TGUI_GraphicWindow::SetVariableInt(const std::string& name, int32_t value, bool override)
{
    SetVariable(name, std::to_string(value), override);
}

// An overriding variable answers at once, even before any arrangement. Otherwise the name's last
// definition gives the value from the latest Arrange, and an unknown name gives 0. Variables set
// without override are not looked at here.
int32_t TGUI_GraphicWindow::GetValue(const std::string& name) const
{
    const std::string lower = LowerCaseStr(name);
    for (const TGUI_LayoutVariable& variable : Variables)
        if (variable.Name == lower && variable.Override != 0)
            return RoundValue(StrToFloatLenient(variable.Value));
    for (size_t i = Expressions.size(); i-- > 0;)
        if (Expressions[i].Name == lower)
            return RoundValue(Expressions[i].Value);
    return 0;
}

// ---------------------------------------------------------------------------
// Arrangement

void TGUI_GraphicWindow::ReplaceIn(size_t i, const std::string& name, uint64_t nameMask, const std::string& value)
{
    TGUI_LayoutExpression& expression = Expressions[i];
    if (GUI_LayoutPairFilter && (WorkingMasks[i] & nameMask) != nameMask)
        return;
    if (expression.Working.find(name) == std::string::npos)
        return;
    const std::string replaced = ReplaceWholeWord(expression.Working, name, value);
    if (replaced == expression.Working)
        return;
    expression.Working = replaced;
    // The mask must follow the new text, since the value may itself bring in names that are
    // replaced later.
    WorkingMasks[i] = PairMask(expression.Working);
    // The runs around the replaced words stay as they were: only the value's are new.
    IndexRuns(i, value);
}

// Notes expression i under each run of word characters in the text. Entries of runs that have
// since been replaced are not removed; they lead only to a search that finds nothing.
void TGUI_GraphicWindow::IndexRuns(size_t i, const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        if (!IsWordChar(text[at])) {
            at++;
            continue;
        }
        size_t end = at;
        while (end < text.size() && IsWordChar(text[end]))
            end++;
        std::vector<uint32_t>& holders = RunIndex[RunHash(text.data() + at, end - at)];
        // Prevents only repeats that directly follow each other. Replacements can add an index
        // again later and out of order, so readers of a list must not expect it to be sorted or
        // free of duplicates.
        if (holders.empty() || holders.back() != i)
            holders.push_back(static_cast<uint32_t>(i));
        at = end;
    }
}

// Covers the expressions behind "after" up to and including "stop"; -1 starts at the first one.
void TGUI_GraphicWindow::ReplaceInRange(int64_t after, size_t stop, const std::string& name, const std::string& value)
{
    const uint64_t nameMask = PairMask(name);
    const size_t first = static_cast<size_t>(after + 1);
    uint64_t run = 0;
    if (!FirstRunHash(name, run)) {
        for (size_t i = first; i <= stop && i < Expressions.size(); i++)
            ReplaceIn(i, name, nameMask, value);
        return;
    }
    const auto found = RunIndex.find(run);
    if (found == RunIndex.end())
        return;
    // A replacement may add to this list (a value holding the same run):
    // those entries were visited already.
    std::vector<uint32_t>& holders = found->second;
    const size_t count = holders.size();
    // Raising the serial forgets all marks at once without clearing the array. When it wraps to 0,
    // the value of an untouched mark, the array is cleared and counting restarts at 1.
    if (++VisitSerial == 0) {
        std::fill(Visited.begin(), Visited.end(), 0);
        VisitSerial = 1;
    }
    // Goes by index and not by iterator, because ReplaceIn can append to this same vector and move
    // its storage.
    for (size_t k = 0; k < count; k++) {
        const uint32_t i = holders[k];
        if (i < first || i > stop || Visited[i] == VisitSerial)
            continue;
        Visited[i] = VisitSerial;
        ReplaceIn(i, name, nameMask, value);
    }
}

// Puts a known value in place of a name before anything is calculated. Without override, the
// name's first definition is the last text changed, because texts behind it should see the value
// that definition yields.
void TGUI_GraphicWindow::Substitute(const std::string& name, const std::string& value, bool override)
{
    if (!GUI_LayoutPairFilter) {
        const uint64_t nameMask = PairMask(name);
        for (size_t i = 0; i < Expressions.size(); i++) {
            ReplaceIn(i, name, nameMask, value);
            if (Expressions[i].Name == name) {
                if (!override)
                    return;
                Expressions[i].Working = value;
                WorkingMasks[i] = PairMask(value);
            }
        }
        return;
    }
    // Guards the size() - 1 below and in NextDefinition, which would wrap around for an empty
    // list.
    if (Expressions.empty())
        return;
    // Without override the walk ends at the name's definition, after
    // replacing in it; with override every definition takes the value.
    ReplaceInRange(-1, override ? Expressions.size() - 1 : NextDefinition(-1, name), name, value);
    if (!override)
        return;
    const auto defined = NameIndex.find(RunHash(name.data(), name.size()));
    if (defined != NameIndex.end())
        for (uint32_t i : defined->second)
            if (Expressions[i].Name == name) {
                Expressions[i].Working = value;
                WorkingMasks[i] = PairMask(value);
                IndexRuns(i, value);
            }
}

// A cheap test before a value is formatted. True may come from an outdated entry or a shared hash
// and then costs only a wasted walk.
bool TGUI_GraphicWindow::MayHoldAfter(int64_t after, const std::string& name) const
{
    uint64_t run = 0;
    if (!FirstRunHash(name, run))
        return true;
    const auto found = RunIndex.find(run);
    return found != RunIndex.end() && std::any_of(found->second.begin(), found->second.end(),
                                                  [after](uint32_t i) { return static_cast<int64_t>(i) > after; });
}

// Gives the first expression behind "after" that defines the name, or the last expression if there
// is none, so that a walk then runs to the end. There must be at least one expression.
size_t TGUI_GraphicWindow::NextDefinition(int64_t after, const std::string& name) const
{
    const auto defined = NameIndex.find(RunHash(name.data(), name.size()));
    if (defined != NameIndex.end()) {
        const std::vector<uint32_t>& at = defined->second;
        // The binary search is valid because Arrange fills these lists in ascending order. With
        // definitions at 1, 3 and 7, an "after" of 3 gives 7.
        for (auto i = std::upper_bound(at.begin(), at.end(), after,
                                       [](int64_t value, uint32_t index) { return value < index; });
             i != at.end(); ++i)
            if (Expressions[*i].Name == name)
                return *i;
    }
    return Expressions.size() - 1;
}

// Writes one calculated value to its element. Free values stop at the kind tests: they exist only
// for other expressions and for GetValue.
void TGUI_GraphicWindow::ApplyExpression(const TGUI_LayoutExpression& expression)
{
    const std::string key = expression.Name.substr(std::min(expression.Name.find('.'), expression.Name.size()));
    // The key still begins with its dot, so "ok.width" gives "w". The five layout keys all differ
    // in this letter; a name without a dot gives the null character and changes nothing.
    const char k = key.size() > 1 ? key[1] : '\0';
    const int32_t v = RoundValue(expression.Value);
    const uint8_t kind = expression.Kind;
    if (kind == GUI_ELEMENT_SPRITE || kind == GUI_ELEMENT_TILE) {
        if (expression.Element < 0 || static_cast<size_t>(expression.Element) >= SpriteElements.size())
            return;
        TGUI_SpriteElement& element = SpriteElements[static_cast<size_t>(expression.Element)];
        T3D_Sprite* sprite = Render->Sprite_Get(element.Sprite);
        if (k == 'v') {
            // Only a value that rounds to exactly 1 shows the element; 2 hides it just as 0 does.
            element.Visible = v == 1 ? 1 : 0;
            return;
        }
        if (sprite == nullptr || sprite->Vertices.empty())
            return;
        // The first vertex serves as the sprite's position. Each key sets one axis or one extent
        // and passes the current value of the other back in, so x and y, or width and height, can
        // be set by separate expressions.
        const float value = static_cast<float>(v);
        if (k == 'x')
            sprite->SetPosition(value, sprite->Vertices[0].Y);
        else if (k == 'y')
            sprite->SetPosition(sprite->Vertices[0].X, value);
        else if ((k == 'w' || k == 'h') && kind == GUI_ELEMENT_SPRITE)
            sprite->SetSize(-1, k == 'w' ? value : sprite->Width, k == 'h' ? value : sprite->Height);
        else if (k == 'w' || k == 'h')
            sprite->ResizeQuadKeepScale(0, k == 'w' ? value : sprite->Width, k == 'h' ? value : sprite->Height);
        return;
    }
    if (!IsObjectKind(kind) || expression.Element < 0 || static_cast<size_t>(expression.Element) >= Objects.size())
        return;
    TGUI_Object* object = Objects[static_cast<size_t>(expression.Element)];
    TGUI_ObjectInfo& info = ObjectInfos[static_cast<size_t>(expression.Element)];
    // With binding 2 the object leads: its own values go into the expressions and the layout
    // writes nothing back.
    if (object == nullptr || info.Binding == 2)
        return;
    // Position and visibility apply to every object kind here, but width and height only to scroll
    // bars and objects added by code.
    if (k == 'x') {
        object->X = v;
    } else if (k == 'y') {
        object->Y = v;
    } else if (k == 'v') {
        // A hidden object is disabled as well. LayoutVisible keeps the layout's own decision, so
        // that code changing Visible later does not alter what the expressions see for bindings
        // other than 2.
        object->Visible = object->Enabled = v == 1 ? 1 : 0;
        info.LayoutVisible = object->Visible;
    } else if ((k == 'w' || k == 'h') && (kind == GUI_ELEMENT_SCROLLBAR || kind == GUI_ELEMENT_ADDED)) {
        (k == 'w' ? object->Width : object->Height) = v;
    }
}

// Works in three steps: fresh copies of the texts, the known values put in for their names, then
// calculation in file order with each result passed on. With "a.x = 10" above "b.x = a.x + 5", the
// second text becomes "10 + 5" and gives 15. A text that refers to an element defined further down
// gets the value that element had before this arrangement.
void TGUI_GraphicWindow::Arrange()
{
    WorkingMasks.resize(Expressions.size());
    // The look-ups keep their lists from one arrangement to the next, unless
    // the runs or names seen (numbers among them) have grown well beyond the
    // file's.
    if (RunIndex.size() > 16 * Expressions.size() + 256)
        RunIndex.clear();
    // Emptying the lists instead of the map keeps their storage for the next arrangement.
    for (auto& holders : RunIndex)
        holders.second.clear();
    if (NameIndex.size() > 2 * Expressions.size() + 64)
        NameIndex.clear();
    for (auto& definitions : NameIndex)
        definitions.second.clear();
    Visited.assign(Expressions.size(), 0);
    VisitSerial = 0;
    for (size_t i = 0; i < Expressions.size(); i++) {
        // The replacements work on this copy, so the text from the file is intact for the next
        // arrangement.
        Expressions[i].Working = Expressions[i].Expression;
        WorkingMasks[i] = PairMask(Expressions[i].Working);
        IndexRuns(i, Expressions[i].Working);
        const std::string& name = Expressions[i].Name;
        NameIndex[RunHash(name.data(), name.size())].push_back(static_cast<uint32_t>(i));
    }

    int32_t screenWidth = 0, screenHeight = 0;
    // The screen size is that of the window's pass in the scene it draws to, so DrawScene should
    // be set before arranging.
    const T3D_Scene* scene = Render != nullptr ? Render->Scene_Get(DrawScene) : nullptr;
    const T3D_RenderPass* pass = scene != nullptr ? scene->FindPass(PassName) : nullptr;
    if (pass != nullptr) {
        screenWidth = pass->Width;
        screenHeight = pass->Height;
    } else {
        std::fprintf(stderr, "TGUI_GraphicWindow.Arrange(%s): no pass \"%s\" in the window's scene; screen size 0\n",
                     Name.c_str(), PassName.c_str());
    }
    // With override, so a definition of the same name in the file cannot replace the real screen
    // size.
    Substitute("screen.width", std::to_string(screenWidth), true);
    Substitute("screen.height", std::to_string(screenHeight), true);
    if (!WindowElement.empty()) {
        // Without override, so the file may define the window's own properties. Up to and
        // including that definition the texts see the window's present values, behind it the
        // defined one.
        Substitute(WindowElement + ".width", std::to_string(Width), false);
        Substitute(WindowElement + ".height", std::to_string(Height), false);
        Substitute(WindowElement + ".x", std::to_string(X), false);
        Substitute(WindowElement + ".y", std::to_string(Y), false);
    }
    for (size_t i = 0; i < Objects.size() && i < ObjectInfos.size(); i++) {
        TGUI_ObjectInfo& info = ObjectInfos[i];
        const TGUI_Object* object = Objects[i];
        // Binding 0 keeps an object out of the expressions; RemoveObject leaves null in a slot it
        // has freed.
        if (info.Binding == 0 || object == nullptr)
            continue;
        const bool override = info.Binding == 2;
        Substitute(info.Name + ".width", std::to_string(object->Width), override);
        Substitute(info.Name + ".height", std::to_string(object->Height), override);
        Substitute(info.Name + ".x", std::to_string(object->X), override);
        Substitute(info.Name + ".y", std::to_string(object->Y), override);
        // For binding 2 the object's own visibility is the truth, so it is copied before it is
        // offered to the texts.
        if (info.Binding == 2)
            info.LayoutVisible = object->Visible;
        Substitute(info.Name + ".visible", info.LayoutVisible != 0 ? "1" : "0", override);
    }
    for (const TGUI_SpriteElement& element : SpriteElements) {
        const T3D_Sprite* sprite = Render->Sprite_Get(element.Sprite);
        // A sprite without vertices has no position yet and counts as standing at 0, 0.
        const bool placed = sprite != nullptr && !sprite->Vertices.empty();
        Substitute(element.Name + ".width", FormatLayoutValue(sprite != nullptr ? sprite->Width : 0), false);
        Substitute(element.Name + ".height", FormatLayoutValue(sprite != nullptr ? sprite->Height : 0), false);
        Substitute(element.Name + ".x", FormatLayoutValue(placed ? sprite->Vertices[0].X : 0), false);
        Substitute(element.Name + ".y", FormatLayoutValue(placed ? sprite->Vertices[0].Y : 0), false);
        Substitute(element.Name + ".visible", element.Visible != 0 ? "1" : "0", false);
    }
    // Variables come last, so an overriding one still replaces the definitions of its name. Texts
    // that were already filled with an element's value keep it.
    for (const TGUI_LayoutVariable& variable : Variables)
        Substitute(variable.Name, variable.Value, variable.Override != 0);

    for (size_t i = 0; i < Expressions.size(); i++) {
        TGUI_LayoutExpression& expression = Expressions[i];
        expression.Value = static_cast<double>(CalculateExpression(expression.Working));
        // Applied at once, but later texts see the result through the replacement below, not by
        // reading the element again.
        ApplyExpression(expression);
        if (GUI_LayoutPairFilter) {
            // Up to and including the name's next definition; most names
            // are used by no later text.
            if (!MayHoldAfter(static_cast<int64_t>(i), expression.Name))
                continue;
            const std::string text = FormatLayoutValue(expression.Value);
            // The next definition is included so that it can build on the old value: "a.x = 10"
            // followed by "a.x = a.x + 5" gives 15. Texts behind it wait for its own result.
            ReplaceInRange(static_cast<int64_t>(i), NextDefinition(static_cast<int64_t>(i), expression.Name),
                           expression.Name, text);
            continue;
        }
        const std::string text = FormatLayoutValue(expression.Value);
        const uint64_t nameMask = PairMask(expression.Name);
        // The same walk without the index, also ending after the name's next definition.
        for (size_t j = i + 1; j < Expressions.size(); j++) {
            ReplaceIn(j, expression.Name, nameMask, text);
            if (Expressions[j].Name == expression.Name)
                break;
        }
    }
}

// Objects the layout does not place move by the same distance as the window: going from X 100 to
// 130 takes an object at 110 to 140. Named objects with binding 3 are left to Arrange.
void TGUI_GraphicWindow::MoveTo(int32_t x, int32_t y)
{
    for (size_t i = 0; i < Objects.size(); i++) {
        TGUI_Object* object = Objects[i];
        const TGUI_ObjectInfo* info = i < ObjectInfos.size() ? &ObjectInfos[i] : nullptr;
        if (object == nullptr)
            continue;
        if (info == nullptr || info->Name.empty() || info->Binding != 3) {
            object->X += x - X;
            object->Y += y - Y;
        }
    }
    // Set after the loop, which needs the old position for the distance, and before Arrange, which
    // puts the new one into the expressions.
    X = x;
    Y = y;
    if (Script != nullptr)
        Arrange();
}

// ---------------------------------------------------------------------------
// Objects added and removed by code, object order

void TGUI_GraphicWindow::AddObject(TGUI_Object* object, const std::string& name, uint8_t binding)
{
    if (object == nullptr || std::find(Objects.begin(), Objects.end(), object) != Objects.end())
        return;
    // ObjectInfos is brought to the length of Objects first, because the two are read by the same
    // index.
    ObjectInfos.resize(Objects.size());
    // Reuses the first freed slot, so the indexes held by draw entries and expressions stay valid.
    auto slot = std::find(Objects.begin(), Objects.end(), nullptr);
    size_t index = static_cast<size_t>(slot - Objects.begin());
    if (slot == Objects.end()) {
        Objects.push_back(object);
        ObjectInfos.emplace_back();
    } else {
        *slot = object;
    }
    const std::string lower = LowerCaseStr(name);
    // Without a name no expression can reach the object, so binding 3 becomes 0 and MoveTo shifts
    // it along with the window.
    ObjectInfos[index] = {lower, static_cast<uint8_t>(lower.empty() && binding == 3 ? 0 : binding), GUI_ELEMENT_ADDED,
                          1};
    // The entry goes to the end even when an old slot is reused, so a newly added object is drawn
    // on top.
    DrawList.push_back({GUI_ELEMENT_ADDED, static_cast<int32_t>(index)});
    if (lower.empty())
        return;
    // Properties the file wrote for this name now place the object.
    for (TGUI_LayoutExpression& expression : Expressions)
        if (expression.Kind == GUI_ELEMENT_FREE && ElementPart(expression.Name) == lower) {
            // The binding takes effect at the next Arrange; nothing is moved here.
            expression.Kind = GUI_ELEMENT_ADDED;
            expression.Element = static_cast<int32_t>(index);
        }
}

// A control made by the window is deleted here and the caller's pointer is then dead; an object
// added by code is only let go.
void TGUI_GraphicWindow::RemoveObject(TGUI_Object* object)
{
    if (object == nullptr)
        return;
    ObjectInfos.resize(Objects.size());
    for (size_t i = 0; i < Objects.size(); i++) {
        if (Objects[i] != object)
            continue;
        // Must run before the info is reset, since the kind tells this object's entries from those
        // of a sprite with the same index.
        for (TGUI_DrawEntry& entry : DrawList)
            if (entry.Index == static_cast<int32_t>(i) && entry.Kind == ObjectInfos[i].Kind)
                entry.Index = -1;
        if (ObjectInfos[i].Kind != GUI_ELEMENT_ADDED)
            delete Objects[i];
        // The slot is emptied and not erased, since erasing would shift the indexes of all objects
        // behind it.
        Objects[i] = nullptr;
        ObjectInfos[i] = {std::string(), 0, 0, 1};
    }
    while (!DrawList.empty() && DrawList.back().Index == -1)
        DrawList.pop_back();
    // Only empty slots at the end are dropped, from both lists together, so no remaining object
    // changes its index.
    while (!Objects.empty() && Objects.back() == nullptr) {
        Objects.pop_back();
        ObjectInfos.pop_back();
    }
    Rebind();
}

// Expressions hold indexes, but the element's name decides. After the object list has changed,
// each index is checked against the name and looked up again if it no longer fits.
void TGUI_GraphicWindow::Rebind()
{
    for (TGUI_LayoutExpression& expression : Expressions) {
        if (!IsObjectKind(expression.Kind))
            continue;
        if (expression.Element < 0 || static_cast<size_t>(expression.Element) >= ObjectInfos.size()) {
            expression.Kind = GUI_ELEMENT_FREE;
            expression.Element = -1;
            continue;
        }
        const std::string element = ElementPart(expression.Name);
        if (ObjectInfos[static_cast<size_t>(expression.Element)].Name == element)
            continue;
        auto found = std::find_if(ObjectInfos.begin(), ObjectInfos.end(),
                                  [&](const TGUI_ObjectInfo& info) { return info.Name == element; });
        if (found != ObjectInfos.end()) {
            expression.Element = static_cast<int32_t>(found - ObjectInfos.begin());
        } else {
            // A text whose object is gone lives on as a free value. It is still calculated, other
            // texts can use it, and AddObject binds it again if an object of that name returns.
            expression.Kind = GUI_ELEMENT_FREE;
            expression.Element = -1;
        }
    }
}

// Renumbers the draw entries after one object has moved to an end of Objects; the drawing order
// itself does not change. With four objects and p = 1, moving last turns 1 into 3, 2 into 1 and 3
// into 2. With p = 2, moving first turns 2 into 0, 0 into 1 and 1 into 2.
void TGUI_GraphicWindow::AdjustDrawEntries(int32_t p, bool last)
{
    const int32_t end = static_cast<int32_t>(Objects.size()) - 1;
    for (TGUI_DrawEntry& entry : DrawList) {
        // Sprite and tile entries index the other list, and -1 must stay as the mark of a dead
        // entry.
        if (!IsObjectKind(entry.Kind) || entry.Index == -1)
            continue;
        if (last)
            entry.Index = entry.Index == p ? end : entry.Index > p ? entry.Index - 1 : entry.Index;
        else
            entry.Index = entry.Index == p ? 0 : entry.Index < p ? entry.Index + 1 : entry.Index;
    }
}

// Three things have to follow the move made by the base class: the infos, the draw entries and the
// expressions' indexes. Leaving one out would tie names or drawing to the wrong object.
void TGUI_GraphicWindow::MoveObjectLast(TGUI_Object* object)
{
    auto found = std::find(Objects.begin(), Objects.end(), object);
    if (found == Objects.end())
        return;
    ObjectInfos.resize(Objects.size());
    // Taken before the base class reorders Objects, since the old index drives the two steps after
    // it.
    const int32_t p = static_cast<int32_t>(found - Objects.begin());
    TGUI_Window::MoveObjectLast(object);
    std::rotate(ObjectInfos.begin() + p, ObjectInfos.begin() + p + 1, ObjectInfos.end());
    AdjustDrawEntries(p, true);
    Rebind();
}

void TGUI_GraphicWindow::MoveObjectFirst(TGUI_Object* object)
{
    auto found = std::find(Objects.begin(), Objects.end(), object);
    if (found == Objects.end() || found == Objects.begin())
        return;
    ObjectInfos.resize(Objects.size());
    const int32_t p = static_cast<int32_t>(found - Objects.begin());
    TGUI_Window::MoveObjectFirst(object);
    // Brings the info at p to the front and shifts those before it back by one, in step with the
    // objects.
    std::rotate(ObjectInfos.begin(), ObjectInfos.begin() + p, ObjectInfos.begin() + p + 1);
    AdjustDrawEntries(p, false);
    Rebind();
}

// Draws in DrawList order, later entries over earlier ones. Nothing is arranged here, so the
// elements stand where the latest Arrange or MoveTo left them.
void TGUI_GraphicWindow::Draw()
{
    if (Visible == 0 || DrawScene == -1 || Render == nullptr)
        return;
    for (const TGUI_DrawEntry& entry : DrawList) {
        if (entry.Index < 0)
            continue;
        if (IsObjectKind(entry.Kind)) {
            TGUI_Object* object =
                static_cast<size_t>(entry.Index) < Objects.size() ? Objects[static_cast<size_t>(entry.Index)] : nullptr;
            // Objects whose DrawnByWindow is 0 are passed over even when they are visible.
            if (object != nullptr && object->DrawnByWindow != 0 && object->Visible != 0)
                object->Draw(DrawScene);
        } else if (static_cast<size_t>(entry.Index) < SpriteElements.size()) {
            const TGUI_SpriteElement& element = SpriteElements[static_cast<size_t>(entry.Index)];
            if (element.Visible != 0)
                Render->Sprite_Draw(DrawScene, element.Sprite, 0, 0, -1);
        }
    }
}
