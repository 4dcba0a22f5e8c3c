// Constant lists, their matrix products, and the merge into and upload from
// the renderer's global list.
#include "render/QX9_Render_Constants.h"

#include <cstring>

namespace {

// Constants start in a list through Add and the setters, and derived ones get factors that Resolve
// multiplies into inline data. A merge then copies the constants that fit the template and groups
// into heap entries of the global list, and an upload sends the entries marked Changed. Resolve
// must therefore run before the merge, or old products are copied. ConstantsWaiting sums up the
// marks so that an upload with nothing to send skips its walk, and ConstantSlots remembers
// positions so that a merge seldom walks the list.
T3D_Constant* FindLast(std::vector<T3D_Constant>& constants, uint8_t kind, int32_t reg, const std::string& name)
{
    // The test comes before the decrement, so the unsigned index ends at 0 and an empty list is
    // not touched; three entries are visited as 2, 1, 0.
    for (size_t i = constants.size(); i-- > 0;)
        if (constants[i].Kind == kind && constants[i].Register == reg && constants[i].Name == name)
            return &constants[i];
    return nullptr;
}

// Kind and register are ignored here: when two entries share a name, the one placed later gets the
// factors. The pointer holds only until the list grows.
T3D_Constant* FindLastByName(std::vector<T3D_Constant>& constants, const std::string& name)
{
    for (size_t i = constants.size(); i-- > 0;)
        if (constants[i].Name == name)
            return &constants[i];
    return nullptr;
}

using TFloat4 = float __attribute__((vector_size(16)));

// P := F x P, rows and columns as stored. A row of the result at once: each
// of its four sums still adds its products from 0 in the order k = 0..3.
void MultiplyLeft(const float* f, float* p)
{
    // Copying into locals spares p the 16-byte alignment of the vector type, and keeps the old
    // rows intact while the new ones are formed.
    TFloat4 rows[4], out[4];
    std::memcpy(rows, p, sizeof(rows));
    for (int i = 0; i < 4; i++) {
        // Row i of the result is the rows of P weighted by row i of F: with an F row of (2, 0, 0,
        // 1) it is 2 * rows[0] + rows[3].
        TFloat4 sum = {0, 0, 0, 0};
        for (int k = 0; k < 4; k++)
            sum += f[i * 4 + k] * rows[k];
        out[i] = sum;
    }
    std::memcpy(p, out, sizeof(out));
}

void MarkGlobalConstantsChanged(T3D_Render& render)
{
    for (T3D_Constant* constant : render.Constants)
        constant->Changed = 1;
    // Without this flag UploadConstants would skip its walk and the marks just set would not be
    // acted on.
    render.ConstantsWaiting = 1;
}

// The constructor of the one static object runs during static initialisation, so the handler is in
// place without a call from start-up code.
struct TRegisterConstantHandlers {
    TRegisterConstantHandlers() { RegisterConstantDeviceLossHandlers(); }
} RegisterConstantHandlersAtStart;

} // namespace

void RegisterConstantDeviceLossHandlers()
{
    // After a device reset every global constant is uploaded again.
    DeviceLossHandlers.MarkConstantsChanged = &MarkGlobalConstantsChanged;
}

// Returns an index, not a pointer, because a later Add may move the vector's storage. The list's
// Priority is copied at this moment; changing it afterwards does not reach constants already
// added.
int32_t T3D_ShaderConstant::Add(uint8_t kind, int32_t reg, const std::string& name, const float* data, uint32_t group)
{
    T3D_Constant* constant = FindLast(Constants, kind, reg, name);
    if (constant == nullptr) {
        // Growing the vector can move its elements, so the pointer is taken only after the new one
        // exists.
        Constants.emplace_back();
        constant = &Constants.back();
    }
    constant->Name = name;
    constant->Priority = Priority;
    constant->Group = group;
    constant->Kind = kind;
    constant->Register = reg;
    constant->DataPtr = data;
    // A reused entry may have been a product; clearing both fields makes it plain again, so
    // Resolve leaves its data alone.
    constant->Derived = 0;
    constant->Factors.clear();
    return static_cast<int32_t>(constant - Constants.data());
}

void T3D_ShaderConstant::SetFloat(uint8_t kind, int32_t reg, const std::string& name, float value, uint32_t group)
{
    T3D_Constant& constant = Constants[Add(kind, reg, name, nullptr, group)];
    // All 16 floats are cleared because MergeOne compares the whole array; leftovers of an earlier
    // value would count as a change.
    std::memset(constant.Data, 0, sizeof(constant.Data));
    constant.Data[0] = value;
}

// The fourth component stays 0, so a shader that reads w gets 0 and not 1.
void T3D_ShaderConstant::SetVec3(uint8_t kind, int32_t reg, const std::string& name, const TVec3& vector,
                                 uint32_t group)
{
    T3D_Constant& constant = Constants[Add(kind, reg, name, nullptr, group)];
    std::memset(constant.Data, 0, sizeof(constant.Data));
    constant.Data[0] = vector.x;
    constant.Data[1] = vector.y;
    constant.Data[2] = vector.z;
}

// Fills the first register only; the other twelve floats are zero, which is what a template count
// above 1 would upload.
void T3D_ShaderConstant::SetVec4(uint8_t kind, int32_t reg, const std::string& name, float x, float y, float z, float w,
                                 uint32_t group)
{
    T3D_Constant& constant = Constants[Add(kind, reg, name, nullptr, group)];
    std::memset(constant.Data, 0, sizeof(constant.Data));
    constant.Data[0] = x;
    constant.Data[1] = y;
    constant.Data[2] = z;
    constant.Data[3] = w;
}

void T3D_ShaderConstant::AddMatrixProduct(uint8_t kind, int32_t reg, const std::string& name, uint32_t group)
{
    // An existing WORLD keeps its kind, group, data and factors, and only the first one found is
    // moved. With a negative register the call takes the ordinary path through Add.
    if (name == "WORLD" && reg >= 0)
        for (T3D_Constant& constant : Constants)
            if (constant.Name == "WORLD") {
                constant.Register = reg;
                return;
            }
    // Derived is set after Add, which clears it. Until factors are appended the product is the
    // identity.
    Constants[Add(kind, reg, name, nullptr, group)].Derived = 1;
}

// The constant must be declared first: a factor for an unknown name is dropped silently. The empty
// Name stored here is how Resolve tells an outside matrix from a named factor.
void T3D_ShaderConstant::AddFactorPtr(const std::string& name, const TMatrix4& matrix)
{
    if (T3D_Constant* constant = FindLastByName(Constants, name))
        constant->Factors.push_back({matrix.e, std::string()});
}

// The matrix pointer stays null until Resolve finds the named constant computed, so the factor may
// be declared before the constant it names.
void T3D_ShaderConstant::AddFactorName(const std::string& name, const std::string& factorName)
{
    if (T3D_Constant* constant = FindLastByName(Constants, name))
        constant->Factors.push_back({nullptr, factorName});
}

// Repeated sweeps make the list order irrelevant. If A names B and B stands after A, the first
// sweep skips A and computes B, and the second computes A.
void T3D_ShaderConstant::Resolve()
{
    for (T3D_Constant& constant : Constants) {
        // Products of an earlier call must not pass as ready, since the matrices behind them may
        // have changed.
        constant.Computed = 0;
        // Named factors are pointed afresh: the list may have moved since.
        for (T3D_ConstantFactor& factor : constant.Factors)
            if (!factor.Name.empty())
                factor.Matrix = nullptr;
    }
    for (;;) {
        bool left = false, computed = false;
        for (T3D_Constant& constant : Constants) {
            if (constant.Derived == 0 || constant.Computed != 0)
                continue;
            bool ready = true;
            // Every constant bearing the factor's name must be computed before this one is ready;
            // if several are, the last in the list supplies the matrix.
            for (T3D_ConstantFactor& factor : constant.Factors) {
                if (factor.Name.empty())
                    continue;
                for (const T3D_Constant& other : Constants) {
                    if (other.Name != factor.Name)
                        continue;
                    if (other.Computed != 0)
                        factor.Matrix = other.Data;
                    else
                        ready = false;
                }
            }
            if (!ready) {
                left = true;
                continue;
            }
            float product[16];
            // Starting from the identity gives a constant without factors a defined value. Factors
            // F1 then F2 give F2 x F1.
            std::memcpy(product, IdentityMatrix.e, sizeof(product));
            for (const T3D_ConstantFactor& factor : constant.Factors)
                if (factor.Matrix != nullptr) // a name that matches nothing gives no matrix
                    MultiplyLeft(factor.Matrix, product);
            std::memcpy(constant.Data, product, sizeof(product));
            // Set at once, so constants further down the list can use this product within the same
            // sweep.
            constant.Computed = 1;
            computed = true;
        }
        // A sweep that computes nothing cannot be followed by one that does:
        // what is left waits on a cycle or on a plain constant.
        if (!left || !computed)
            return;
    }
}

// Both kinds share one array, pixel registers after the vertex ones: vertex register 5 is entry 5,
// pixel register 5 is entry 1029. The bound per kind keeps vertex register 1024 from landing on a
// pixel entry.
const T3D_ConstantTemplateEntry* T3D_ConstantTemplate::Entry(uint8_t kind, int32_t reg) const
{
    if (reg < 0)
        return nullptr;
    if (kind == CONSTANT_VERTEX)
        return reg < VertexRegisters ? &Entries[static_cast<size_t>(reg)] : nullptr;
    if (kind == CONSTANT_PIXEL)
        return reg < PixelRegisters ? &Entries[static_cast<size_t>(VertexRegisters + reg)] : nullptr;
    return nullptr;
}

T3D_ConstantTemplateEntry* T3D_ConstantTemplate::Entry(uint8_t kind, int32_t reg)
{
    // Casting the const away is sound because this overload is only reached through a non-const
    // template.
    return const_cast<T3D_ConstantTemplateEntry*>(static_cast<const T3D_ConstantTemplate*>(this)->Entry(kind, reg));
}

// A register of -1 or one beyond the template has no entry, so such a constant never matches.
bool T3D_ConstantTemplate::Matches(const T3D_Constant& constant) const
{
    const T3D_ConstantTemplateEntry* entry = Entry(constant.Kind, constant.Register);
    return entry != nullptr && entry->Name == constant.Name;
}

namespace {

// Merges one list constant into a global entry of its kind and register.
void MergeOne(T3D_Constant& g, const T3D_Constant& s, const T3D_ConstantTemplate& constantTemplate)
{
    // Only an entry already uploaded is compared and weighed by priority. One still waiting is
    // overwritten whatever its priority, so the last merge before an upload wins. External data
    // counts as changed each time, since only the inline data is compared.
    if (g.Changed == 0) {
        if (s.DataPtr != nullptr || std::memcmp(s.Data, g.Data, sizeof(s.Data)) != 0)
            g.Changed = 1;
        // An uploaded constant of higher priority that this pass still
        // names keeps its register.
        if (g.Changed != 0 && constantTemplate.Matches(g) && s.Priority < g.Priority)
            g.Changed = 0;
    }
    if (g.Changed != 0) {
        g.Name = s.Name;
        g.Priority = s.Priority;
        g.Register = s.Register;
        g.DataPtr = s.DataPtr;
        std::memcpy(g.Data, s.Data, sizeof(s.Data));
        g.Derived = s.Derived;
        g.Factors = s.Factors;
    }
}

// Merges into every entry of the kind and register; appends a copy when there
// is none. Returns the position of the first such entry; marked: set when an
// entry is left marked changed.
size_t MergeByWalk(std::vector<T3D_Constant*>& global, const T3D_ConstantTemplate& constantTemplate,
                   const T3D_Constant& s, bool& marked)
{
    // The list's size stands for "none found yet", as no entry can have that index.
    size_t first = global.size();
    for (size_t i = 0; i < global.size(); i++) {
        T3D_Constant* g = global[i];
        if (g->Register != s.Register || g->Kind != s.Kind)
            continue;
        if (first == global.size())
            first = i;
        MergeOne(*g, s, constantTemplate);
        marked = marked || g->Changed != 0;
    }
    if (first == global.size()) {
        // The global list owns this copy until FreeConstants. Changed is forced to 1 because the
        // source list does not maintain that byte.
        auto* copy = new T3D_Constant(s);
        copy->Changed = 1;
        global.push_back(copy);
        marked = true;
    }
    // After an append this is the old size, which is the index of the new copy: with three entries
    // before, the copy is at 3.
    return first;
}

} // namespace

// Whether anything was marked is not reported. A constant of group 6 is taken for groups 2, as
// they share a bit; one of group 0 is never taken.
void MergeConstantsInto(std::vector<T3D_Constant*>& global, const T3D_ConstantTemplate& constantTemplate,
                        const T3D_ShaderConstant& list, uint32_t groups)
{
    for (const T3D_Constant& s : list.Constants) {
        if (!constantTemplate.Matches(s) || (s.Group & groups) == 0)
            continue;
        bool marked = false;
        MergeByWalk(global, constantTemplate, s, marked);
    }
}

bool MergeConstantsIndexed(std::vector<T3D_Constant*>& global, std::vector<int32_t>& slots,
                           const T3D_ConstantTemplate& constantTemplate, const T3D_ShaderConstant& list,
                           uint32_t groups)
{
    bool marked = false;
    constexpr size_t slotCount = T3D_ConstantTemplate::VertexRegisters + T3D_ConstantTemplate::PixelRegisters;
    // An index of the wrong size, such as an empty one, is rebuilt with -1 in all 1280 slots,
    // which sends each first lookup to the walk.
    if (slots.size() != slotCount)
        slots.assign(slotCount, -1);
    for (const T3D_Constant& s : list.Constants) {
        if (!constantTemplate.Matches(s) || (s.Group & groups) == 0)
            continue;
        // Matches holds the kind to pixel or vertex and the register to the template.
        const size_t slot = s.Kind == CONSTANT_VERTEX
                                ? static_cast<size_t>(s.Register)
                                : static_cast<size_t>(T3D_ConstantTemplate::VertexRegisters + s.Register);
        // The remembered position is only a hint: its range is checked here, and the entry's kind
        // and register below, so a slot left over from a freed list does no harm.
        const int32_t at = slots[slot];
        if (at >= 0 && static_cast<size_t>(at) < global.size()) {
            T3D_Constant* g = global[static_cast<size_t>(at)];
            if (g->Register == s.Register && g->Kind == s.Kind) {
                MergeOne(*g, s, constantTemplate);
                marked = marked || g->Changed != 0;
                continue;
            }
        }
        // The walk's result refreshes the slot, so the next merge for this register goes straight
        // to the entry.
        slots[slot] = static_cast<int32_t>(MergeByWalk(global, constantTemplate, s, marked));
    }
    return marked;
}

size_t UploadConstantsTo(IDirect3DDevice9* device, std::vector<T3D_Constant*>& global,
                         const T3D_ConstantTemplate& constantTemplate)
{
    size_t left = 0;
    for (T3D_Constant* g : global) {
        if (g->Changed == 0)
            continue;
        const T3D_ConstantTemplateEntry* entry = constantTemplate.Entry(g->Kind, g->Register);
        // The mark stays, so a later pass whose template does name the constant can still send it.
        if (entry == nullptr || entry->Name != g->Name) {
            left++;
            continue;
        }
        // External data is read at upload time, not at the merge, so it must still exist here and
        // hold four floats for each register of the template's count.
        const float* data = g->DataPtr != nullptr ? g->DataPtr : g->Data;
        UINT count = entry->Count > 0 ? static_cast<UINT>(entry->Count) : 0;
        // Inline data holds four registers; more would read past the record.
        if (g->DataPtr == nullptr && count > 4)
            count = 4;
        const UINT reg = static_cast<UINT>(g->Register);
        if (g->Kind == CONSTANT_PIXEL)
            D3DRetry(D3DOP_SetPixelShaderConstantF, [&] { return device->SetPixelShaderConstantF(reg, data, count); });
        else
            D3DRetry(D3DOP_SetVertexShaderConstantF,
                     [&] { return device->SetVertexShaderConstantF(reg, data, count); });
        // The entry is now skipped until a merge or a device loss marks it again.
        g->Changed = 0;
    }
    return left;
}

// Slots that still hold positions in the emptied list need no reset, because the indexed merge
// checks them before use.
void FreeConstants(std::vector<T3D_Constant*>& global)
{
    for (T3D_Constant* constant : global)
        delete constant;
    global.clear();
}

// The flag is only raised here, never lowered: a merge that changes nothing must not hide entries
// still waiting from an earlier one.
void T3D_Render::MergeConstants(const T3D_ConstantTemplate& constantTemplate, const T3D_ShaderConstant& list,
                                uint32_t groups)
{
    if (MergeConstantsIndexed(Constants, ConstantSlots, constantTemplate, list, groups))
        ConstantsWaiting = 1;
}

// Entries the template does not name keep the flag set, so the next pass walks the list again.
void T3D_Render::UploadConstants(const T3D_ConstantTemplate& constantTemplate)
{
    // The walk finds nothing to send while no entry is marked.
    if (ConstantsWaiting != 0)
        ConstantsWaiting = UploadConstantsTo(Device, Constants, constantTemplate) > 0 ? 1 : 0;
}
