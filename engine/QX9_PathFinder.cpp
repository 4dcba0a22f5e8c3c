#include "engine/QX9_PathFinder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <tuple>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

// The wavefront visits cells in cost order, one cost value (a band) at a time,
// exactly as a frontier scanned in bands would. Instead of rescanning the
// whole frontier for each band, entries wait in one bucket per cost value.
// Below the band in which a search stops at its target, every distance is the
// same whatever order the entries of a band are expanded in, so they are
// taken as they come. In the stopping band the frontier's own order decides
// which cells get their distance before the target is reached; that order is
// then rebuilt from the final distances (see FinishInFrontierOrder).
// The step costs and distances are worked on together, one 32-bit word per
// cell, in a copy with a one-cell border of blocked cells, so the inner loop
// needs no bounds tests and reads each row of neighbours at once.
struct TPF_Frontier {
    int32_t Width = -1;
    int32_t Height = -1;
    std::vector<uint32_t> Cells; // padded: step cost factor << 16 | distance
    // Waiting entries (padded cell indices) per cost value: the thread's
    // lists (see TakeBuckets) while a wavefront runs.
    std::vector<std::vector<uint32_t>>* Buckets = nullptr;

    // The cells that seeds were put on: the lowest cost and the first seed of
    // that cost (the one whose entry counts), and the cost written last.
    struct TSeedCell {
        uint32_t Cell;
        uint32_t Cost;
        uint32_t First;
        uint32_t Last;
    };
    std::vector<TSeedCell> SeedCells;

    // The part of the frontier's history that orders the stopping band: a
    // forest of cells, each under the entry whose expansion first gave the
    // cell its distance, the seeds its roots.
    struct TNode {
        uint32_t Cell;
        uint32_t Cost;      // the cost its entry was expanded with
        int32_t Parent;     // -1 for a seed
        uint32_t Root;      // the seed's number
        uint32_t DepthRank; // depth << 3 | rank among the parent's children (trying order)
        int32_t Seed;       // its entry in SeedCells, -1 for none
        uint8_t Candidates; // neighbours (trying order) that reach it first, at its cost
    };
    std::vector<TNode> Nodes;
    std::vector<uint32_t> Slot; // padded: the cell's node, a seed cell's mark, or Free
    std::vector<uint32_t> Order, Children, FirstChild, Stack, Number;

    // The aimed search's waiting entries (padded cell, cost) per estimate
    // of the whole route through them: a ring of buckets for the estimates
    // from the lowest waiting one on, the few further ones aside (ordered
    // by estimate and arrival) until the ring reaches them. A search's
    // estimates lie close together, so the same buckets serve every search.
    // A bucket is a chain (in arrival order) through one pool of entries,
    // and the entries of a bucket taken go back to the pool at once: the
    // entries pushed next reuse the lines just read, where a vector per
    // bucket wrote to storage last touched a ring's turn ago (a cache miss
    // per push, and growing them cost page faults). An entry's link to the
    // next one lies apart from it, and the first RingSize links are the
    // buckets' heads (their first entries), so that a push links its entry
    // behind the bucket's last one without asking whether the bucket is
    // empty: that branch waited for the estimate, and so for the landmarks'
    // entry read for it, and kept the reads of several pushes from
    // overlapping. The heads stay one short run to clear.
    struct TAimed {
        uint32_t Cell;
        uint32_t Cost;
    };
    static constexpr size_t RingSize = 4096;
    static constexpr uint32_t NoEntry = 0xFFFFFFFFu;
    // The pool's entries (from RingSize on) from AimedUsed on are not in
    // use; the pool keeps its size from search to search.
    std::vector<TAimed> AimedEntries;
    std::vector<uint32_t> AimedLinks; // the heads, then each entry's next one
    uint32_t AimedUsed = 0;
    std::vector<uint32_t> AimedLast; // per bucket, its last entry (its head when empty)
    uint32_t AimedFree = NoEntry;    // entries of the pool to reuse
    bool AimedBusy = false;          // a search left entries behind
    struct TFar {
        size_t Key;
        uint64_t Arrival;
        TAimed Entry;
    };
    std::vector<TFar> Far;
    uint64_t FarArrivals = 0;
    // The cheapest step factor of each row and column (65535 where all are
    // blocked), when the cells were prepared with them; flipped (xor 8000h)
    // while they are gathered. Bounds of the way left from each row and
    // column to the target's, padded.
    std::vector<uint16_t> RowLeast, ColumnLeast;
    std::vector<uint32_t> RowBound, ColumnBound;

    // What the padded cells hold beyond the border: with Kept, step factors
    // of the grid below (data, size and version) times 1, except the runs of
    // cells in Raised (start, length: cell indices of the grid), and every
    // distance 65535 except the cells in Touched. Without it, anything.
    bool Kept = false;
    const uint16_t* KeptData = nullptr;
    size_t KeptSize = 0;
    uint32_t KeptVersion = 0;
    std::vector<std::pair<uint32_t, uint32_t>> Raised;
    // Padded: the first TouchedCount entries. The storage holds room for
    // every cell and every seed, so that the aimed search writes the next
    // entry unconditionally and counts it only for a cell reached anew.
    std::vector<uint32_t> Touched;
    size_t TouchedCount = 0;
    // Room for count more entries.
    void TouchedRoom(size_t count)
    {
        if (Touched.size() < TouchedCount + count) {
            Touched.resize(TouchedCount + count);
        }
    }

    // What the cost grid of the factors (Factors: its data, size, version
    // and the width its windows count in) holds: 1 except in the windows
    // AddPenalty wrote since the last ResetCosts, rows R0..R1 by columns
    // C0..C1. Any other grid, or a new version, holds anything.
    struct TWindow {
        int32_t R0, R1, C0, C1;
    };
    const uint16_t* FactorsData = nullptr;
    size_t FactorsSize = 0;
    uint32_t FactorsVersion = 0;
    int32_t FactorsWidth = 0;
    std::vector<TWindow> Windows;
    bool FactorsTracked(const TPF_Grid* costs, int32_t width) const
    {
        return costs != nullptr && FactorsData != nullptr && FactorsData == costs->Cells.data() &&
               FactorsSize == costs->Cells.size() && FactorsVersion == costs->Version && FactorsWidth == width;
    }

    // The cheapest factor of the caller's grid (data, size and version) that
    // is not blocked, and of each of its rows and columns, 65535 for none.
    // Per-search factors only raise the step costs, so these bound them from
    // below on every search of the grid until it changes.
    const uint16_t* LeastData = nullptr;
    size_t LeastSize = 0;
    uint32_t LeastVersion = 0;
    bool LeastReady = false;
    uint32_t GridLeast = PF_Unreached;
    std::vector<uint16_t> GridRowLeast, GridColumnLeast;

    // Storage for the landmarks' table, in pages of 2 MiB where the system
    // offers them: a search reads the table at cells all over its part of the
    // grid, and with small pages most of those reads also missed the address
    // translation caches.
    template <typename T>
    struct TLargePages {
        using value_type = T;
        static constexpr size_t Page = size_t{1} << 21;
        TLargePages() = default;
        template <typename U>
        TLargePages(const TLargePages<U>&) noexcept
        {
        }
        static size_t Rounded(size_t n) { return (n * sizeof(T) + Page - 1) / Page * Page; }
        T* allocate(size_t n)
        {
            if (n > (std::numeric_limits<size_t>::max() - Page) / sizeof(T)) {
                throw std::bad_alloc();
            }
            void* p = std::aligned_alloc(Page, Rounded(n));
            if (p == nullptr) {
                throw std::bad_alloc();
            }
#if defined(MADV_HUGEPAGE)
            madvise(p, Rounded(n), MADV_HUGEPAGE); // a hint: refused, small pages serve
#endif
            return static_cast<T*>(p);
        }
        void deallocate(T* p, size_t) noexcept { std::free(p); }
        template <typename U>
        bool operator==(const TLargePages<U>&) const noexcept
        {
            return true;
        }
    };

    // Landmarks of the caller's grid for the aimed search's bound: for a few
    // cells L, each cell's distance from L and to L over the grid's own
    // factors (the per-search factors only raise them), saturated at 65535.
    // The table is laid out as the padded cells are: padded cell c holds
    // MarkCount distances from the landmarks, then as many to them, so the
    // search finds a cell's entry from its index alone. The border's entries
    // (65535 from, 0 to) bound nothing. Made once the searches since the
    // grid last changed have done as much work as making them takes, and
    // dropped when the grid changes.
    static constexpr int32_t MarkCount = 8;
    struct TLandmarks {
        const uint16_t* Data = nullptr; // the grid they were made for
        size_t Size = 0;
        uint32_t Version = 0;
        uint64_t Work = 0; // entries the aimed searches pushed since
        bool Ready = false;
        std::vector<uint16_t, TLargePages<uint16_t>> Table;
    } Marks;
};

namespace {

constexpr int32_t DirX[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int32_t DirY[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

// A neighbourhood's twelve lanes are three rows of four cells, from the one
// left of the row above: the step from the middle cell to the cell in a lane.
constexpr uint32_t LaneStep(uint32_t lane, uint32_t pw)
{
    return (lane & 3u) - 1 + ((lane >> 2) - 1) * pw;
}

#if defined(__SSE2__)
// The neighbour mask is built from three rows of four cells: row above in bits
// 0..2, own row in bits 4 and 6, row below in bits 8..10. This table turns it
// into bit k = the k-th direction tried (7 down to 0).
constexpr auto MakeTryingOrder()
{
    constexpr int32_t source[8] = {4, 8, 9, 10, 6, 2, 1, 0};
    std::array<uint8_t, 2048> table{};
    for (uint32_t mask = 0; mask < 2048; ++mask) {
        uint32_t order = 0;
        for (int32_t k = 0; k < 8; ++k) {
            order |= ((mask >> source[k]) & 1u) << k;
        }
        table[mask] = static_cast<uint8_t>(order);
    }
    return table;
}
constexpr std::array<uint8_t, 2048> TryingOrder = MakeTryingOrder();
// The lane of each direction tried in the three rows' computed values.
constexpr int32_t TryingLane[8] = {4, 8, 9, 10, 6, 2, 1, 0};

// Which neighbours of the padded cell a step from it, expanded with the
// given cost (below 65536), improves: the mask above (a row of four cells at
// a time), and in values the twelve lanes' new distances, saturated at 65535
// (a distance that saturates improves nothing).
inline uint32_t ImprovingMask(const uint32_t* cells, uint32_t index, int32_t pw, __m128i cost, uint32_t* values)
{
    const __m128i diagonal = _mm_setr_epi32(0xFFFF, 0, 0xFFFF, 0); // left and right of the outer rows
    const __m128i zero = _mm_setzero_si128();
    // Worked in 16-bit lanes: the distances and factors as they are, the
    // new distances in the low halves. Where the distance less the new one
    // (saturated) is 0, or the factor is 0 (a blocked cell), the step does
    // not improve the cell.
    auto improving = [&](const uint32_t* row, bool outer, uint32_t* out) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        const __m128i factor = _mm_srli_epi32(v, 16);
        __m128i step = _mm_adds_epu16(factor, factor);
        if (outer) {
            step = _mm_adds_epu16(step, _mm_and_si128(factor, diagonal));
        }
        const __m128i value = _mm_adds_epu16(step, cost);
        _mm_store_si128(reinterpret_cast<__m128i*>(out), value);
        const __m128i spent = _mm_cmpeq_epi16(_mm_subs_epu16(v, value), zero);
        return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(spent, zero))));
    };
    // The neighbours only: not the cell itself, nor the rows' fourth lanes.
    return (improving(cells + index - pw - 1, true, values) | (improving(cells + index - 1, false, values + 4) << 4) |
            (improving(cells + index + pw - 1, true, values + 8) << 8)) &
           0x757u;
}
#endif

int32_t CellX(int32_t cell)
{
    return static_cast<int32_t>(static_cast<uint32_t>(cell) & 0xFFFFu);
}
int32_t CellY(int32_t cell)
{
    return static_cast<int32_t>(static_cast<uint32_t>(cell) >> 16);
}

uint16_t Saturate16(uint32_t value)
{
    return static_cast<uint16_t>(value > 65535u ? 65535u : value);
}

bool Inside(const TPF_Grid* grid, int32_t x, int32_t y)
{
    return grid != nullptr && x >= 0 && y >= 0 && x < grid->Width && y < grid->Height;
}

bool GridUsable(const TPF_Grid* grid, int32_t width, int32_t height)
{
    return grid != nullptr && grid->Width == width && grid->Height == height &&
           grid->Cells.size() >= static_cast<size_t>(width) * static_cast<size_t>(height);
}

// The cells of the grid line from (x0, y0) to (x1, y1), the start excluded
// and the end included, given to visit in order until it returns false.
// Returns whether every cell was visited.
template <typename TVisit>
bool WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, TVisit&& visit)
{
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    // One step along the longer axis each cell, along the other one where
    // the error says so.
    const bool alongX = ay < ax;
    int32_t x = x0, y = y0;
    int32_t& major = alongX ? x : y;
    int32_t& minor = alongX ? y : x;
    const int32_t majorEnd = alongX ? x1 : y1;
    const int32_t majorStep = PF_Sign(alongX ? dx : dy), minorStep = PF_Sign(alongX ? dy : dx);
    const int32_t majorSpan = alongX ? ax : ay, minorSpan = alongX ? ay : ax;
    int32_t e = majorSpan - 2 * minorSpan;
    while (major != majorEnd) {
        major += majorStep;
        if (e >= 0) {
            e -= 2 * minorSpan;
        } else {
            e += 2 * majorSpan - 2 * minorSpan;
            minor += minorStep;
        }
        if (!visit(x, y)) {
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Grids and helpers

namespace {

// Grid versions are stamps drawn from one count, so that no two states of
// any grids share one.
std::atomic<uint32_t> GridStamps{0};

uint32_t NewGridStamp()
{
    return GridStamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

TPF_Grid* PF_CreateGrid(int32_t width, int32_t height)
{
    auto* grid = new TPF_Grid;
    grid->Version = NewGridStamp();
    grid->Width = static_cast<uint16_t>(std::clamp(width, 0, 65535));
    grid->Height = static_cast<uint16_t>(std::clamp(height, 0, 65535));
    grid->Cells.assign(static_cast<size_t>(grid->Width) * grid->Height, 0);
    return grid;
}

uint16_t PF_GridGet(const TPF_Grid* grid, int32_t x, int32_t y)
{
    return PF_CostAt(grid, x, y);
}

void PF_GridSet(TPF_Grid* grid, int32_t x, int32_t y, uint16_t value)
{
    if (Inside(grid, x, y)) {
        size_t index = static_cast<size_t>(y) * grid->Width + static_cast<size_t>(x);
        if (index < grid->Cells.size() && grid->Cells[index] != value) {
            grid->Cells[index] = value;
            grid->Version = NewGridStamp();
        }
    }
}

void PF_GridChanged(TPF_Grid* grid)
{
    if (grid != nullptr) {
        grid->Version = NewGridStamp();
    }
}

uint16_t PF_CostAt(const TPF_Grid* grid, int32_t x, int32_t y)
{
    if (!Inside(grid, x, y)) {
        return 0;
    }
    size_t index = static_cast<size_t>(y) * grid->Width + static_cast<size_t>(x);
    return index < grid->Cells.size() ? grid->Cells[index] : 0;
}

void PF_CreateMap(TPF_Grid* grid, TPF_Map& map)
{
    map.Grid = grid;
    map.GridIsCallers = 1;
    int32_t width = grid != nullptr ? grid->Width : 0;
    int32_t height = grid != nullptr ? grid->Height : 0;
    map.CostGrid = PF_CreateGrid(width, height);
    map.DistGrid = PF_CreateGrid(width, height);
    map.Frontier = new TPF_Frontier;
}

void PF_FreeMap(TPF_Map& map)
{
    PF_FreeAndNil(map.CostGrid);
    PF_FreeAndNil(map.DistGrid);
    PF_FreeAndNil(map.Frontier);
    if (map.GridIsCallers == 0) {
        PF_FreeAndNil(map.Grid);
    }
    map.Grid = nullptr;
}

int32_t PF_Heuristic(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int64_t dx = x1 > x2 ? static_cast<int64_t>(x1) - x2 : static_cast<int64_t>(x2) - x1;
    int64_t dy = y1 > y2 ? static_cast<int64_t>(y1) - y2 : static_cast<int64_t>(y2) - y1;
    return static_cast<int32_t>((2 * std::max(dx, dy) + std::min(dx, dy)) / 2);
}

void PF_FreeAndNil(TPF_Grid*& grid)
{
    delete grid;
    grid = nullptr;
}

void PF_FreeAndNil(TPF_Frontier*& frontier)
{
    delete frontier;
    frontier = nullptr;
}

int32_t PF_Sign(int32_t value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

void PF_TraceLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::vector<TPF_Waypoint>& cells)
{
    WalkLine(x0, y0, x1, y1, [&cells](int32_t x, int32_t y) {
        cells.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
        return true;
    });
}

// ---------------------------------------------------------------------------
// Tracker

void TPF_Tracker::Init(TPF_Map& map, int32_t borderOffset, bool ownsBuffers)
{
    Grid = map.Grid;
    CostGrid = map.CostGrid;
    DistGrid = map.DistGrid;
    Frontier = map.Frontier;
    GridIsCallers = map.GridIsCallers;
    OwnsBuffers = ownsBuffers ? 1 : 0;
    BorderOffset = borderOffset;
    Width = Grid != nullptr ? Grid->Width : 0;
    Height = Grid != nullptr ? Grid->Height : 0;
    // A map whose buffers do not fit its grid cannot be searched.
    if (!GridUsable(Grid, Width, Height) || !GridUsable(CostGrid, Width, Height) ||
        !GridUsable(DistGrid, Width, Height) || Frontier == nullptr) {
        Width = 0;
        Height = 0;
    }
    for (int d = 0; d < 8; ++d) {
        NeighbourOffsets[d] = DirX[d] + DirY[d] * Width;
    }
    SeedCount = 0;
    Path.assign(1, TPF_PathPoint{});
    Waypoints.clear();
    PathCount = 0;
    PathCost = 0;
    PathLength = 0;
    StepCount = 0;
    WaypointCount = 0;
    WaypointIndex = 0;
}

void TPF_Tracker::ResetCosts()
{
    if (CostGrid == nullptr) {
        return;
    }
    uint16_t* c = CostGrid->Cells.data();
    if (Frontier != nullptr && Frontier->FactorsTracked(CostGrid, Width) && GridUsable(CostGrid, Width, Height)) {
        // Only the windows written since the last reset differ from 1.
        for (const TPF_Frontier::TWindow& w : Frontier->Windows) {
            for (int32_t row = w.R0; row <= w.R1; ++row) {
                uint16_t* line = c + static_cast<size_t>(row) * static_cast<size_t>(Width);
                std::fill(line + w.C0, line + w.C1 + 1, uint16_t{1});
            }
        }
    } else {
        const size_t count = CostGrid->Cells.size();
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i ones = _mm_set1_epi16(1);
        for (; i + 8 <= count; i += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), ones);
        }
#endif
        for (; i < count; ++i) {
            c[i] = 1;
        }
    }
    if (Frontier != nullptr) {
        TPF_Frontier& f = *Frontier;
        f.FactorsData = CostGrid->Cells.data();
        f.FactorsSize = CostGrid->Cells.size();
        f.FactorsVersion = CostGrid->Version;
        f.FactorsWidth = Width;
        f.Windows.clear();
    }
}

uint16_t TPF_Tracker::StepCost(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= Width || y >= Height || !GridUsable(Grid, Width, Height) ||
        !GridUsable(CostGrid, Width, Height)) {
        return 0;
    }
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x);
    const uint32_t g = static_cast<int64_t>(i) == OpenIndex() ? OpenFactor : Grid->Cells[i];
    return Saturate16(g * CostGrid->Cells[i]);
}

void TPF_Tracker::AddPenalty(int32_t cell, int32_t r, int32_t s)
{
    if (!GridUsable(CostGrid, Width, Height) || Width <= 0 || Height <= 0 || r < 0 || s == 0) {
        return;
    }
    int64_t x = static_cast<int64_t>(CellX(cell)) - BorderOffset;
    int64_t y = static_cast<int64_t>(CellY(cell)) - BorderOffset;
    // The window starts one cell before x - r and holds 2r + 1 cells, kept
    // inside the grid on both ends.
    int64_t c0 = std::max<int64_t>(0, x - r - 1), c1 = std::min<int64_t>(Width - 1, c0 + 2 * static_cast<int64_t>(r));
    int64_t r0 = std::max<int64_t>(0, y - r - 1), r1 = std::min<int64_t>(Height - 1, r0 + 2 * static_cast<int64_t>(r));
    if (s > 0) {
        // p > 0 only where d < r + s, and d >= 2 max(dx, dy): the cells
        // further out along either axis get nothing and are not visited.
        const int64_t reach = (static_cast<int64_t>(r) + s - 1) / 2;
        c0 = std::max(c0, x - reach);
        c1 = std::min(c1, x + reach);
        r0 = std::max(r0, y - reach);
        r1 = std::min(r1, y + reach);
    }
    if (r0 > r1 || c0 > c1) {
        return;
    }
    // A reset puts back only the windows' cells, while nobody else wrote
    // the factors.
    if (Frontier != nullptr && Frontier->FactorsTracked(CostGrid, Width)) {
        Frontier->Windows.push_back(
            {static_cast<int32_t>(r0), static_cast<int32_t>(r1), static_cast<int32_t>(c0), static_cast<int32_t>(c1)});
    }
    // The raise for each d the window holds, worked out once: a division
    // per cell cost more than the rest of the loop.
    const int64_t far = std::max({x - c0, c1 - x, y - r0, r1 - y, int64_t{0}});
    thread_local std::vector<uint16_t> raise;
    raise.resize(static_cast<size_t>(3 * far + 1));
    for (int64_t d = 0; d <= 3 * far; ++d) {
        const int64_t p = (r - d) / s + 1;
        raise[static_cast<size_t>(d)] = static_cast<uint16_t>(std::clamp<int64_t>(p, 0, 65535));
    }
    // Each row in three runs: left of the cells within dy columns of x the
    // raise's d is 2 dx + dy, within them 2 dy + dx, right of them 2 dx + dy
    // again; no run asks which. A raise of 0 adds nothing, so every cell of
    // the window is written.
    const uint16_t* const raised = raise.data();
    auto add = [](uint16_t& cell, uint32_t p) { cell = static_cast<uint16_t>(std::min<uint32_t>(cell + p, 65535u)); };
    for (int64_t row = r0; row <= r1; ++row) {
        const int64_t dy = row > y ? row - y : y - row;
        uint16_t* line = CostGrid->Cells.data() + row * Width;
        const int64_t near0 = std::max(c0, x - dy), near1 = std::min(c1, x + dy);
        int64_t column = c0;
        for (; column <= c1 && column < near0; ++column) {
            add(line[column], raised[2 * (x - column) + dy]);
        }
        for (; column <= near1; ++column) {
            add(line[column], raised[2 * dy + (column > x ? column - x : x - column)]);
        }
        for (; column <= c1; ++column) {
            add(line[column], raised[2 * (column - x) + dy]);
        }
    }
}

void TPF_Tracker::ClearSeeds()
{
    SeedCount = 0;
}

void TPF_Tracker::AddSeed(int32_t cell, int32_t cost)
{
    int32_t x = CellX(cell) - BorderOffset;
    int32_t y = CellY(cell) - BorderOffset;
    if (x < 0 || y < 0 || x >= Width || y >= Height) {
        return;
    }
    // The open cell counts with its own factor, as the grid written open
    // would give it: a goal there is taken (or refused) alike.
    const bool open = static_cast<int64_t>(y) * Width + x == OpenIndex();
    if ((open ? OpenFactor : PF_CostAt(Grid, x, y)) == 0) {
        return;
    }
    if (SeedCount < 0) {
        SeedCount = 0;
    }
    // Costs below 0 would wrap in the 16-bit distances.
    cost = std::clamp(cost, 0, 32766);
    for (int32_t i = 0; i < SeedCount && i < PF_MaxSeeds; ++i) {
        if (Seeds[i].X == x && Seeds[i].Y == y && Seeds[i].Cost < cost) {
            return;
        }
    }
    if (SeedCount >= PF_MaxSeeds) {
        return;
    }
    Seeds[SeedCount++] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), cost + 1};
}

namespace {

using TNode = TPF_Frontier::TNode;

constexpr uint32_t Free = 0xFFFFFFFFu;
constexpr uint32_t SeedMark = 0x80000000u;

// Straight steps weigh 2, diagonal ones 3; k is the trying order (directions 7 down to 0).
constexpr uint32_t StepWeight(int32_t k)
{
    return (k & 1) != 0 ? 3u : 2u;
}

uint32_t Depth(const TNode& node)
{
    return node.DepthRank >> 3;
}

// Whether node a comes before node b in the frontier's order: the order of
// their seeds, or of their branches below the last common ancestor. Neither
// is an ancestor of the other (nodes of one cost never are).
bool Before(const std::vector<TNode>& e, int32_t a, int32_t b)
{
    if (e[a].Root != e[b].Root) {
        return e[a].Root < e[b].Root;
    }
    while (Depth(e[a]) > Depth(e[b])) {
        a = e[a].Parent;
    }
    while (Depth(e[b]) > Depth(e[a])) {
        b = e[b].Parent;
    }
    while (e[a].Parent != e[b].Parent) {
        a = e[a].Parent;
        b = e[b].Parent;
    }
    return a != b && (e[a].DepthRank & 7u) < (e[b].DepthRank & 7u);
}

// One search over the padded cells.
struct TWavefront {
    TPF_Frontier& F;
    uint32_t* Cells;
    int32_t Offsets[8]; // in trying order
    size_t Pending = 0;
    // The target and its eight neighbours: the band in which one of them is
    // expanded with a cost that improves the target is the stopping band.
    int64_t Target = -1;
    uint32_t TargetFactor = 0;
    uint32_t Watch[8] = {};
    uint32_t WatchRoot[8] = {}; // lowest seed cost on the neighbour, 65535 without one

    uint32_t Dist(uint32_t index) const { return Cells[index] & 0xFFFFu; }
    void SetDist(uint32_t index, uint32_t value)
    {
        // Only the distance half of the cell changes.
        reinterpret_cast<uint16_t*>(Cells + index)[0] = static_cast<uint16_t>(value);
    }

    // The distance a step from the cell, expanded with the band's cost,
    // gives its neighbour k (trying order) when that improves it; 0 otherwise.
    uint32_t Improvement(uint32_t index, int32_t k, uint32_t band, uint32_t& neighbour) const
    {
        neighbour = index + static_cast<uint32_t>(Offsets[k]);
        const uint32_t factor = Cells[neighbour] >> 16;
        const uint32_t value = band + StepWeight(k) * factor;
        return factor != 0 && value < Dist(neighbour) ? value : 0;
    }

    bool IsStoppingBand(uint32_t band) const
    {
        for (int32_t k = 0; k < 8; ++k) {
            uint32_t cost = std::min(Dist(Watch[k]), WatchRoot[k]);
            if (cost == band && band + StepWeight(k) * TargetFactor < PF_Unreached) {
                return true;
            }
        }
        return false;
    }

    void ExpandBand(uint32_t band, const std::vector<uint32_t>& bucket);
    // The bands from the given one on, until the target is reached or nothing waits.
    void Run(uint32_t band);
    void FinishInFrontierOrder(uint32_t band);
    // The cost a cell's live entry is (or was) expanded with: its distance,
    // or the lower cost of a seed on it.
    uint32_t EntryCost(uint32_t index) const
    {
        const uint32_t slot = F.Slot[index];
        if (slot == Free) {
            return Dist(index);
        }
        if ((slot & SeedMark) != 0) {
            return std::min(Dist(index), F.SeedCells[slot & ~SeedMark].Cost);
        }
        return F.Nodes[slot].Cost;
    }
    uint32_t Join(uint32_t index);
};

// Appends the cell to the full list. Out of line, so that the registers the
// growth needs are not set aside on every push.
__attribute__((noinline, cold)) void AppendGrowing(std::vector<uint32_t>& list, uint32_t index)
{
    list.push_back(index);
}

void Append(std::vector<uint32_t>& list, uint32_t index)
{
    if (list.size() == list.capacity()) [[unlikely]] {
        AppendGrowing(list, index);
    } else {
        list.push_back(index);
    }
}

void TWavefront::ExpandBand(uint32_t band, const std::vector<uint32_t>& bucket)
{
    const size_t count = bucket.size();
    const uint32_t* items = bucket.data();
    std::vector<uint32_t>* const lists = F.Buckets->data();
    size_t pushed = 0;
#if defined(__SSE2__)
    const uint32_t pw = static_cast<uint32_t>(Offsets[2]);
    const __m128i vband = _mm_set1_epi32(static_cast<int32_t>(band));
    uint32_t lane[12];
    for (uint32_t k = 0; k < 12; ++k) {
        lane[k] = LaneStep(k, pw);
    }
#endif
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = items[i];
#if defined(__SSE2__)
        // The entries of a band lie all along the wavefront: fetch the
        // neighbourhoods of the coming ones early.
        if (i + 4 < count) {
            const uint32_t ahead = items[i + 4];
            _mm_prefetch(reinterpret_cast<const char*>(Cells + ahead - pw - 1), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(Cells + ahead - 1), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(Cells + ahead + pw - 1), _MM_HINT_T0);
        }
#endif
        // An entry whose cell was reached more cheaply since (and so
        // expanded at that cost already) finds nothing to improve. It is
        // not skipped: whether an entry is such is hard to predict, and the
        // mispredicted branch cost more than the empty expansion.
#if defined(__SSE2__)
        alignas(16) uint32_t values[12];
        // The improving neighbours in lane order: below the stopping band
        // the order of a band's entries does not matter.
        for (uint32_t mask = ImprovingMask(Cells, index, static_cast<int32_t>(pw), vband, values); mask != 0;
             mask &= mask - 1) {
            const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(mask));
            const uint32_t n = index + lane[bit];
            const uint32_t value = values[bit];
#else
        for (int32_t k = 0; k < 8; ++k) {
            uint32_t n = 0;
            const uint32_t value = Improvement(index, k, band, n);
            if (value == 0) {
                continue;
            }
#endif
            SetDist(n, value);
            Append(lists[value], n);
            ++pushed;
        }
    }
    Pending += pushed;
}

void TWavefront::Run(uint32_t band)
{
    for (; Pending > 0 && band < PF_Unreached; ++band) {
        std::vector<uint32_t>& bucket = (*F.Buckets)[band];
        if (bucket.empty()) {
            continue;
        }
        if (Target >= 0 && IsStoppingBand(band)) {
            FinishInFrontierOrder(band);
            // Nothing else is expanded: empty the waiting buckets.
            for (; Pending > 0 && band < F.Buckets->size(); ++band) {
                Pending -= std::min(Pending, (*F.Buckets)[band].size());
                (*F.Buckets)[band].clear();
            }
            return;
        }
        ExpandBand(band, bucket);
        Pending -= bucket.size();
        bucket.clear();
    }
}

// The cell's node, made on first use.
uint32_t TWavefront::Join(uint32_t index)
{
    const uint32_t slot = F.Slot[index];
    if (slot != Free && (slot & SeedMark) == 0) {
        return slot;
    }
    const uint32_t node = static_cast<uint32_t>(F.Nodes.size());
    F.Nodes.push_back(
        {index, EntryCost(index), -1, 0, 0, slot == Free ? -1 : static_cast<int32_t>(slot & ~SeedMark), 0});
    F.Slot[index] = node;
    return node;
}

// The stopping band, entry by entry in the frontier's order, until the first
// improvement of the target.
//
// The scanned frontier keeps its entries in the depth-first order of a forest:
// the seeds in their order, and in place of each expanded entry the entries
// it made, in trying order. A cell's entry is made by the first entry, in that
// order, of the lowest band that offers the cell its final cost. Every cost
// below the stopping band is final, so the forest above the band's entries can
// be rebuilt from the distances alone: from the band's cells back along the
// steps that are exactly their cost, and then, cheapest first, each cell hung
// under the first of the neighbours that made it.
void TWavefront::FinishInFrontierOrder(uint32_t band)
{
    std::vector<TNode>& nodes = F.Nodes;
    nodes.clear();
    for (size_t s = 0; s < F.SeedCells.size(); ++s) {
        F.Slot[F.SeedCells[s].Cell] = SeedMark | static_cast<uint32_t>(s);
    }
    // The band's live entries, one node per cell (a seed and an entry made
    // for its cell may both wait here; the first of them counts).
    std::vector<uint32_t>& order = F.Order;
    for (uint32_t index : (*F.Buckets)[band]) {
        if (EntryCost(index) == band) {
            Join(index);
        }
    }
    const size_t bandNodes = nodes.size();
    // Back along the exact steps. A seed's cell has an entry made by a
    // neighbour only where a neighbour lowered the distance the seeds left.
    for (size_t q = 0; q < nodes.size(); ++q) {
        const uint32_t index = nodes[q].Cell, cost = nodes[q].Cost;
        if (nodes[q].Seed >= 0 && Dist(index) >= F.SeedCells[nodes[q].Seed].Last) {
            continue;
        }
        const uint32_t factor = Cells[index] >> 16;
        uint32_t lowest = PF_Unreached;
        uint8_t candidates = 0;
        for (int32_t j = 0; j < 8; ++j) {
            const uint32_t from = index + static_cast<uint32_t>(Offsets[j]);
            if ((Cells[from] >> 16) == 0) {
                continue;
            }
            const uint32_t c = EntryCost(from);
            if (c > lowest || c + StepWeight(j) * factor != cost) {
                continue;
            }
            if (c < lowest) {
                lowest = c;
                candidates = 0;
            }
            candidates |= static_cast<uint8_t>(1u << j);
        }
        nodes[q].Candidates = candidates;
        for (uint32_t m = candidates; m != 0; m &= m - 1) {
            Join(index + static_cast<uint32_t>(Offsets[__builtin_ctz(m)]));
        }
    }
    // Cheapest first, so that a node's candidates are placed before it.
    order.resize(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        order[i] = static_cast<uint32_t>(i);
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return nodes[a].Cost < nodes[b].Cost; });
    for (uint32_t at : order) {
        TNode& node = nodes[at];
        int32_t best = -1, bestRank = 0;
        for (uint32_t m = node.Candidates; m != 0; m &= m - 1) {
            const int32_t j = __builtin_ctz(m);
            const int32_t from = static_cast<int32_t>(F.Slot[node.Cell + static_cast<uint32_t>(Offsets[j])]);
            if (best < 0 || Before(nodes, from, best)) {
                best = from;
                bestRank = j ^ 4; // the step from the neighbour to the cell
            }
        }
        // A seed's own entry comes before any entry made in a later band, and
        // before one of the same cost unless that one descends from an earlier seed.
        if (node.Seed >= 0) {
            const TPF_Frontier::TSeedCell& seed = F.SeedCells[node.Seed];
            if (best < 0 || (seed.Cost == node.Cost && seed.First < nodes[best].Root)) {
                best = -1;
                node.Root = seed.First;
            }
        }
        if (best >= 0) {
            node.Parent = best;
            node.Root = nodes[best].Root;
            node.DepthRank = (Depth(nodes[best]) + 1) << 3 | static_cast<uint32_t>(bestRank);
        }
    }
    // The band's order is the depth-first order of the forest: number the
    // nodes so, children by rank, seeds by their number.
    std::vector<uint32_t>& children = F.Children;
    std::vector<uint32_t>& first = F.FirstChild;
    first.assign(nodes.size() + 3, 0);
    for (const TNode& node : nodes) {
        ++first[(node.Parent >= 0 ? static_cast<size_t>(node.Parent) : nodes.size()) + 2];
    }
    for (size_t i = 2; i < first.size(); ++i) {
        first[i] += first[i - 1];
    }
    children.resize(nodes.size());
    for (uint32_t rank = 0; rank < 8; ++rank) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            const TNode& node = nodes[i];
            if (node.Parent >= 0 ? (node.DepthRank & 7u) == rank : rank == 0) {
                children[first[(node.Parent >= 0 ? static_cast<size_t>(node.Parent) : nodes.size()) + 1]++] =
                    static_cast<uint32_t>(i);
            }
        }
    }
    // Now children of node i are children[first[i] .. first[i + 1]), the seeds last.
    std::sort(children.begin() + first[nodes.size()], children.begin() + first[nodes.size() + 1],
              [&](uint32_t a, uint32_t b) { return nodes[a].Root < nodes[b].Root; });
    std::vector<uint32_t>& stack = F.Stack;
    std::vector<uint32_t>& number = F.Number;
    number.resize(nodes.size());
    stack.clear();
    for (uint32_t c = first[nodes.size() + 1]; c > first[nodes.size()]; --c) {
        stack.push_back(children[c - 1]);
    }
    uint32_t next = 0;
    while (!stack.empty()) {
        const uint32_t at = stack.back();
        stack.pop_back();
        number[at] = next++;
        for (uint32_t c = first[at + 1]; c > first[at]; --c) {
            stack.push_back(children[c - 1]);
        }
    }
    order.resize(bandNodes);
    for (size_t i = 0; i < bandNodes; ++i) {
        order[i] = static_cast<uint32_t>(i);
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return number[a] < number[b]; });
    for (TNode& node : nodes) {
        F.Slot[node.Cell] = Free;
    }
    for (const TPF_Frontier::TSeedCell& seed : F.SeedCells) {
        F.Slot[seed.Cell] = Free;
    }
    for (uint32_t at : order) {
        const uint32_t index = nodes[at].Cell;
        for (int32_t k = 0; k < 8; ++k) {
            uint32_t n = 0;
            const uint32_t value = Improvement(index, k, band, n);
            if (value == 0) {
                continue;
            }
            SetDist(n, value);
            if (static_cast<int64_t>(n) == Target) {
                return;
            }
        }
    }
}

} // namespace

namespace {

auto PadIndexOf(int32_t pw)
{
    return [pw](int32_t x, int32_t y) { return static_cast<uint32_t>((y + 1) * pw + x + 1); };
}

} // namespace

bool TPF_Tracker::Searchable() const
{
    return Width > 0 && Height > 0 && Frontier != nullptr && GridUsable(Grid, Width, Height) &&
           GridUsable(CostGrid, Width, Height) && GridUsable(DistGrid, Width, Height);
}

namespace {

// The wavefront's buckets, one list per cost value, shared by every search
// of the thread: 65,536 lists, made once per thread rather than for every
// map's buffers (whose searches are mostly aimed and need none of them),
// and their storage kept from search to search. A search leaves every list
// empty; one cut short by an exception leaves them taken, and the next
// search empties them first.
struct TBucketLists {
    std::vector<std::vector<uint32_t>> Lists;
    bool Taken = false;
};

TBucketLists& ThreadBuckets()
{
    thread_local TBucketLists lists;
    return lists;
}

std::vector<std::vector<uint32_t>>& TakeBuckets(TPF_Frontier& f)
{
    TBucketLists& b = ThreadBuckets();
    if (b.Lists.size() != PF_Unreached + 1u) {
        b.Lists.assign(PF_Unreached + 1u, {});
    } else if (b.Taken) {
        for (std::vector<uint32_t>& list : b.Lists) {
            list.clear();
        }
    }
    b.Taken = true;
    f.Buckets = &b.Lists;
    return b.Lists;
}

// Every list empty again.
void GiveBackBuckets(TPF_Frontier& f)
{
    ThreadBuckets().Taken = false;
    f.Buckets = nullptr;
}

// The caller's grid's cheapest factors (see TPF_Frontier::GridLeast), worked
// out again only when the grid changed.
void GridMinima(TPF_Frontier& f, const TPF_Grid& grid, int32_t width, int32_t height)
{
    if (f.LeastReady && f.LeastData == grid.Cells.data() && f.LeastSize == grid.Cells.size() &&
        f.LeastVersion == grid.Version && f.GridRowLeast.size() == static_cast<size_t>(height) &&
        f.GridColumnLeast.size() == static_cast<size_t>(width)) {
        return;
    }
    f.GridRowLeast.assign(static_cast<size_t>(height), PF_Unreached);
    f.GridColumnLeast.assign(static_cast<size_t>(width), PF_Unreached);
    uint16_t least = PF_Unreached;
    uint16_t* columns = f.GridColumnLeast.data();
    for (int32_t y = 0; y < height; ++y) {
        const uint16_t* g = grid.Cells.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        uint16_t row = PF_Unreached;
        for (int32_t x = 0; x < width; ++x) {
            // Blocked cells count as 65535.
            const uint16_t v = g[x] == 0 ? PF_Unreached : g[x];
            row = std::min(row, v);
            columns[x] = std::min(columns[x], v);
        }
        f.GridRowLeast[static_cast<size_t>(y)] = row;
        least = std::min(least, row);
    }
    f.GridLeast = least;
    f.LeastData = grid.Cells.data();
    f.LeastSize = grid.Cells.size();
    f.LeastVersion = grid.Version;
    f.LeastReady = true;
}

// The step cost factors of the grid's cells start .. start + count - 1 (one
// row) into the padded cells, every distance 65535.
void WriteProducts(uint32_t* p, const uint16_t* g, const uint16_t* c, int32_t count)
{
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i zero16 = _mm_setzero_si128();
    const __m128i unreached = _mm_set1_epi16(-1);
    for (; x + 8 <= count; x += 8) {
        const __m128i factor = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i low = _mm_mullo_epi16(a, factor);
        const __m128i high = _mm_mulhi_epu16(a, factor);
        // Any high bits: the product is past 65535 and saturates.
        const __m128i product = _mm_or_si128(low, _mm_andnot_si128(_mm_cmpeq_epi16(high, zero16), unreached));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_unpacklo_epi16(unreached, product));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x + 4), _mm_unpackhi_epi16(unreached, product));
    }
#endif
    for (; x < count; ++x) {
        const uint32_t v = std::min<uint32_t>(static_cast<uint32_t>(g[x]) * c[x], 65535u);
        p[x] = (v << 16) | PF_Unreached;
    }
}

} // namespace

void TPF_Tracker::ClearDistances()
{
    TPF_Frontier& f = *Frontier;
    for (size_t i = 0; i < f.TouchedCount; ++i) {
        f.Cells[f.Touched[i]] |= PF_Unreached;
    }
    f.TouchedCount = 0;
}

uint32_t TPF_Tracker::PrepareCells(bool lines)
{
    TPF_Frontier& f = *Frontier;
    const int32_t width = Width, height = Height;
    const int32_t pw = width + 2;
    const size_t padded = static_cast<size_t>(pw) * static_cast<size_t>(height + 2);
    if (f.Width != width || f.Height != height) {
        f.Width = width;
        f.Height = height;
        // Border cells: factor 0, so they are never entered. The extra cells
        // at the end let the last row's neighbours be read four at a time.
        f.Cells.assign(padded + 4, PF_Unreached);
        f.Slot.assign(padded, Free);
        f.Kept = false;
    }
    uint32_t* cells = f.Cells.data();
    const uint16_t* grid = Grid->Cells.data();
    const uint16_t* costs = CostGrid->Cells.data();
    auto padded0 = [&](uint32_t start) {
        return cells + (start / static_cast<uint32_t>(width) + 1) * static_cast<uint32_t>(pw) +
               start % static_cast<uint32_t>(width) + 1;
    };
    // Step cost factor := caller's factor x per-search factor (saturated;
    // a wrap to 0 would block a cell, a wrap to a small value make it
    // cheap); every distance := 65535. With the factors' windows known, the
    // cells as the last search left them need only what it changed put back
    // and the windows written; without, every cell is written.
    const bool tracked = f.FactorsTracked(CostGrid, width);
    const bool kept = f.Kept && tracked && f.KeptData == Grid->Cells.data() && f.KeptSize == Grid->Cells.size() &&
                      f.KeptVersion == Grid->Version;
    if (kept) {
        ClearDistances();
        for (const auto& [start, length] : f.Raised) {
            const uint16_t* g = grid + start;
            uint32_t* p = padded0(start);
            for (uint32_t i = 0; i < length; ++i) {
                p[i] = static_cast<uint32_t>(g[i]) << 16 | PF_Unreached;
            }
        }
    } else {
        for (int32_t y = 0; y < height; ++y) {
            const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
            WriteProducts(cells + static_cast<size_t>(y + 1) * pw + 1, grid + row, costs + row, width);
        }
        f.TouchedCount = 0;
    }
    f.Raised.clear();
    if (tracked) {
        for (const TPF_Frontier::TWindow& w : f.Windows) {
            const uint32_t length = static_cast<uint32_t>(w.C1 - w.C0 + 1);
            for (int32_t row = w.R0; row <= w.R1; ++row) {
                const uint32_t start = static_cast<uint32_t>(row * width + w.C0);
                if (kept) {
                    WriteProducts(padded0(start), grid + start, costs + start, static_cast<int32_t>(length));
                }
                f.Raised.emplace_back(start, length);
            }
        }
    }
    GridMinima(f, *Grid, width, height);
    uint32_t least = f.GridLeast;
    if (lines) {
        f.RowLeast = f.GridRowLeast;
        f.ColumnLeast = f.GridColumnLeast;
    }
    const int64_t open = OpenIndex();
    if (open >= 0) {
        const uint32_t v = std::min<uint32_t>(static_cast<uint32_t>(OpenFactor) * costs[open], 65535u);
        const int64_t ox = open % width, oy = open / width;
        f.Raised.emplace_back(static_cast<uint32_t>(open), 1u);
        cells[static_cast<size_t>(oy + 1) * pw + static_cast<size_t>(ox) + 1] = (v << 16) | PF_Unreached;
        if (v != 0) {
            least = std::min(least, v);
            if (lines) {
                f.RowLeast[static_cast<size_t>(oy)] = static_cast<uint16_t>(std::min<uint32_t>(f.RowLeast[static_cast<size_t>(oy)], v));
                f.ColumnLeast[static_cast<size_t>(ox)] = static_cast<uint16_t>(std::min<uint32_t>(f.ColumnLeast[static_cast<size_t>(ox)], v));
            }
        }
    }
    // Without the windows the next search cannot tell which factors to put back.
    f.Kept = tracked;
    f.KeptData = Grid->Cells.data();
    f.KeptSize = Grid->Cells.size();
    f.KeptVersion = Grid->Version;
    return least;
}

void TPF_Tracker::PlaceSeeds(int64_t target)
{
    TPF_Frontier& f = *Frontier;
    uint32_t* cells = f.Cells.data();
    const auto padIndex = PadIndexOf(Width + 2);
    auto setDist = [cells](uint32_t index, uint32_t value) {
        reinterpret_cast<uint16_t*>(cells + index)[0] = static_cast<uint16_t>(value);
    };
    f.SeedCells.clear();
    int32_t count = 0;
    for (int32_t i = 0; i < SeedCount && i < PF_MaxSeeds; ++i) {
        TPF_Seed seed = Seeds[i];
        if (seed.X >= Width || seed.Y >= Height) {
            continue;
        }
        uint32_t index = padIndex(seed.X, seed.Y);
        if (static_cast<int64_t>(index) == target) {
            continue;
        }
        seed.Cost = std::clamp(seed.Cost, 0, 65534);
        setDist(index, static_cast<uint32_t>(seed.Cost));
        Seeds[count++] = seed;
    }
    SeedCount = count;
    // Of the seeds on one cell only the first of the lowest cost can
    // expand to any effect (the later ones find nothing to improve), even
    // where a later, dearer seed left its cost as the cell's distance.
    std::array<uint16_t, PF_MaxSeeds> order;
    for (int32_t i = 0; i < count; ++i) {
        order[i] = static_cast<uint16_t>(i);
    }
    auto key = [&](int32_t i) { return std::make_tuple(padIndex(Seeds[i].X, Seeds[i].Y), Seeds[i].Cost, i); };
    std::sort(order.begin(), order.begin() + count, [&](int32_t a, int32_t b) { return key(a) < key(b); });
    for (int32_t j = 0; j < count; ++j) {
        const TPF_Seed& seed = Seeds[order[j]];
        const uint32_t index = padIndex(seed.X, seed.Y);
        if (f.SeedCells.empty() || f.SeedCells.back().Cell != index) {
            f.SeedCells.push_back({index, static_cast<uint32_t>(seed.Cost), order[j], cells[index] & 0xFFFFu});
        }
    }
    std::sort(f.SeedCells.begin(), f.SeedCells.end(),
              [](const TPF_Frontier::TSeedCell& a, const TPF_Frontier::TSeedCell& b) { return a.First < b.First; });
}

bool TPF_Tracker::Calc(int32_t cell, bool fromSeeds)
{
    // Grids changed behind the tracker's back since Init are not searched.
    if (!Searchable()) {
        SeedCount = 0;
        return false;
    }
    return Wavefront(cell, fromSeeds, false);
}

bool TPF_Tracker::Wavefront(int32_t cell, bool fromSeeds, bool prepared)
{
    if (prepared) {
        ClearDistances();
    } else {
        PrepareCells();
    }
    TPF_Frontier& f = *Frontier;
    std::vector<std::vector<uint32_t>>& buckets = TakeBuckets(f);
    // The wavefront writes distances all over: the next search prepares every cell.
    f.Kept = false;
    const int32_t width = Width, height = Height;
    const int32_t pw = width + 2;
    uint32_t* cells = f.Cells.data();

    const int32_t cx = CellX(cell) - BorderOffset, cy = CellY(cell) - BorderOffset;
    const bool inside = cx >= 0 && cy >= 0 && cx < width && cy < height;
    const auto padIndex = PadIndexOf(pw);
    // A target outside the grid is never reached: the search covers everything.
    const int64_t target = fromSeeds && inside ? static_cast<int64_t>(padIndex(cx, cy)) : -1;

    TWavefront w{f, cells, {-1, pw - 1, pw, pw + 1, 1, 1 - pw, -pw, -1 - pw}};
    uint32_t lowest = PF_Unreached;
    auto start = [&](uint32_t index, uint32_t cost) {
        buckets[cost].push_back(index);
        lowest = std::min(lowest, cost);
        ++w.Pending;
    };
    f.SeedCells.clear();
    if (fromSeeds) {
        PlaceSeeds(target);
        for (const TPF_Frontier::TSeedCell& seed : f.SeedCells) {
            start(seed.Cell, seed.Cost);
        }
    } else if (inside) {
        w.SetDist(padIndex(cx, cy), 0);
        start(padIndex(cx, cy), 0);
        Seeds[0] = {static_cast<uint16_t>(cx), static_cast<uint16_t>(cy), 0};
        SeedCount = 1;
    } else {
        SeedCount = 0;
    }
    // Only a target that is not blocked can stop the search.
    if (target >= 0 && (cells[target] >> 16) != 0) {
        w.Target = target;
        w.TargetFactor = cells[target] >> 16;
        for (int32_t k = 0; k < 8; ++k) {
            w.Watch[k] = static_cast<uint32_t>(target + w.Offsets[k]);
            w.WatchRoot[k] = PF_Unreached;
            for (const TPF_Frontier::TSeedCell& seed : f.SeedCells) {
                if (seed.Cell == w.Watch[k]) {
                    w.WatchRoot[k] = seed.Cost;
                }
            }
        }
    }
    w.Run(lowest);
    GiveBackBuckets(f);

    uint16_t* out = DistGrid->Cells.data();
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* p = cells + static_cast<size_t>(y + 1) * pw + 1;
        uint16_t* o = out + static_cast<size_t>(y) * width;
        int32_t x = 0;
#if defined(__SSE2__)
        for (; x + 8 <= width; x += 8) {
            // The low halves, sign-extended so that the signed pack keeps their bits.
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 4));
            a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
            b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packs_epi32(a, b));
        }
#endif
        for (; x < width; ++x) {
            o[x] = static_cast<uint16_t>(p[x]);
        }
    }
    if (fromSeeds) {
        return target >= 0 && (cells[target] & 0xFFFFu) < PF_Unreached;
    }
    return inside;
}

namespace {

// Down the distances from the path's last point, (x, y) with the distance
// current: each step to the first neighbour (direction order) of the lowest
// distance above 0 and below the current one, until there is none.
// neighbour (x, y, d) is the distance of the neighbour in direction d,
// 65535 outside the grid; settle (x, y, current) runs first at every point.
template <class TNeighbour, class TSettle>
void Descend(TPF_Tracker& t, int32_t x, int32_t y, uint32_t current, TNeighbour neighbour, TSettle settle)
{
    for (;;) {
        settle(x, y, current);
        uint32_t best = current;
        int32_t bestDir = -1;
        for (int32_t d = 0; d < 8; ++d) {
            const uint32_t v = neighbour(x, y, d);
            if (v > 0 && v < best) {
                best = v;
                bestDir = d;
            }
        }
        if (bestDir < 0) {
            return;
        }
        t.Path.back().Dir = bestDir;
        x += DirX[bestDir];
        y += DirY[bestDir];
        current = best;
        t.Path.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0});
        ++t.PathCount;
    }
}

} // namespace

void TPF_Tracker::GetPath(int32_t cell, bool smooth)
{
    PathCount = 0;
    PathCost = 0;
    PathLength = 0;
    int32_t x = CellX(cell) - BorderOffset, y = CellY(cell) - BorderOffset;
    if (Width <= 0 || Height <= 0 || x < 0 || y < 0 || x >= Width || y >= Height ||
        !GridUsable(DistGrid, Width, Height)) {
        return;
    }
    Path.assign(1, {static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0});
    Descend(
        *this, x, y, PF_CostAt(DistGrid, x, y),
        [this](int32_t at, int32_t y0, int32_t d) -> uint32_t {
            const int32_t nx = at + DirX[d], ny = y0 + DirY[d];
            if (nx < 0 || ny < 0 || nx >= Width || ny >= Height) {
                return PF_Unreached;
            }
            return DistGrid->Cells[static_cast<size_t>(ny) * Width + nx];
        },
        [](int32_t, int32_t, uint32_t) {});
    FinishPath(smooth);
}

void TPF_Tracker::FinishPath(bool smooth)
{
    int64_t cost = 0;
    PathLength = 0;
    const int64_t open = OpenIndex();
    // The grid read in place when it has the tracker's size (the path's
    // points lie on it); PF_CostAt checks each read.
    const uint16_t* const factorsOf = GridUsable(Grid, Width, Height) ? Grid->Cells.data() : nullptr;
    for (int32_t i = 0; i < PathCount; ++i) {
        const int32_t x = Path[i].X, y = Path[i].Y;
        const int64_t at = static_cast<int64_t>(y) * Width + x;
        int64_t g = at == open                                     ? OpenFactor
                    : factorsOf != nullptr && x < Width && y < Height ? factorsOf[at]
                                                                    : PF_CostAt(Grid, x, y);
        if (Path[i].Dir & 1) {
            cost += g;
            PathLength = static_cast<float>(static_cast<long double>(PathLength) + 1);
        } else {
            cost += (g * 14 + 5) / 10; // g x 1.4 to the nearest (never a tie)
            PathLength = static_cast<float>(static_cast<long double>(PathLength) + 1.41L);
        }
    }
    PathCost = static_cast<int32_t>(std::min<int64_t>(cost, INT32_MAX));

    WaypointCount = 0;
    WaypointIndex = 0;
    StepCount = 0;
    Waypoints.assign(1, {Path[0].X, Path[0].Y});

    if (smooth && PathCount > 0) {
        // StepCost with its checks of the grids made once: the lines below
        // read it for every cell of every line tried, and a run of equal
        // costs tries a line to each of its points.
        const bool usable = GridUsable(Grid, Width, Height) && GridUsable(CostGrid, Width, Height);
        const uint16_t* grid = usable ? Grid->Cells.data() : nullptr;
        const uint16_t* factors = usable ? CostGrid->Cells.data() : nullptr;
        auto stepCost = [&](int32_t x, int32_t y) -> uint16_t {
            if (grid == nullptr || x < 0 || y < 0 || x >= Width || y >= Height) {
                return 0;
            }
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x);
            const uint32_t g = static_cast<int64_t>(at) == open ? OpenFactor : grid[at];
            return Saturate16(g * factors[at]);
        };
        int32_t i = 0;
        while (i < PathCount) {
            const uint16_t c = stepCost(Path[i].X, Path[i].Y);
            auto hasCost = [&](int32_t x, int32_t y) { return stepCost(x, y) == c; };
            int32_t j = i + 1;
            while (j < PathCount && hasCost(Path[j].X, Path[j].Y) &&
                   WalkLine(Path[i].X, Path[i].Y, Path[j].X, Path[j].Y, hasCost)) {
                ++j;
            }
            // The line's cells replace the path's between its ends, straight
            // in place (the ends are taken before any is written). A line
            // never has more cells than the path has steps between its ends.
            int32_t k = i + 1;
            WalkLine(Path[i].X, Path[i].Y, Path[j].X, Path[j].Y, [&](int32_t x, int32_t y) {
                if (k > j) {
                    return false;
                }
                Path[static_cast<size_t>(k)].X = static_cast<uint16_t>(x);
                Path[static_cast<size_t>(k)].Y = static_cast<uint16_t>(y);
                ++k;
                return true;
            });
            Waypoints.push_back({Path[j].X, Path[j].Y});
            ++WaypointCount;
            i = j;
        }
    }

    if (BorderOffset >= 1) {
        for (int32_t k = 0; k <= PathCount; ++k) {
            Path[k].X = static_cast<uint16_t>(Path[k].X + BorderOffset);
            Path[k].Y = static_cast<uint16_t>(Path[k].Y + BorderOffset);
        }
        for (TPF_Waypoint& w : Waypoints) {
            w.X = static_cast<uint16_t>(w.X + BorderOffset);
            w.Y = static_cast<uint16_t>(w.Y + BorderOffset);
        }
    }
}

namespace {

// Distances over the grid's factors alone (straight steps 2, diagonal 3
// times the factor of the cell entered), from the cell (toward false) or to
// it (toward true), saturated at 65535, into every stride-th entry of out
// (padded, the border left as it is).
// factors is the grid with a border of blocked cells (padded rows of w + 2).
// The work list holds each padded cell as the searches do (factor << 16 |
// distance), so that a cell's eight neighbours are tested a row of four at
// a time; the border's distances are held at 0, which no step improves,
// and its factors at 0, which no step enters, so the loop needs no bounds
// tests. The distances are the shortest ways, whatever order the cells of
// a band are taken in.
template <bool toward>
void LandmarkDistances(const std::vector<uint16_t>& factors, int32_t w, int32_t h, int32_t start, uint16_t* out,
                       size_t stride, std::vector<std::vector<uint32_t>>& buckets, std::vector<uint32_t>& work)
{
    const uint32_t pw = static_cast<uint32_t>(w) + 2, ph = static_cast<uint32_t>(h) + 2;
    const uint16_t* f = factors.data();
    // Four cells past the end: the last row's neighbours are read four at a time.
    work.resize(static_cast<size_t>(pw) * ph + 4);
    uint32_t* const cells = work.data();
    for (size_t c = 0; c < static_cast<size_t>(pw) * ph; ++c) {
        cells[c] = static_cast<uint32_t>(f[c]) << 16 | PF_Unreached;
    }
    std::fill_n(cells, pw, 0u);
    std::fill_n(cells + static_cast<size_t>(pw) * (ph - 1), pw + 4, 0u);
    for (uint32_t y = 1; y + 1 < ph; ++y) {
        cells[static_cast<size_t>(y) * pw] = 0;
        cells[static_cast<size_t>(y) * pw + pw - 1] = 0;
    }
    const uint32_t first = (static_cast<uint32_t>(start / w) + 1) * pw + static_cast<uint32_t>(start % w) + 1;
    cells[first] &= 0xFFFF0000u;
    buckets[0].push_back(first);
    size_t pending = 1;
    for (uint32_t band = 0; band < PF_Unreached && pending > 0; ++band) {
        std::vector<uint32_t>& bucket = buckets[band];
        for (size_t i = 0; i < bucket.size(); ++i) {
            const uint32_t c = bucket[i];
            if ((cells[c] & 0xFFFFu) != band) {
                continue;
            }
            // From the landmark a step enters the neighbour; toward it,
            // the step from the neighbour enters this cell (a blocked
            // cell gets its way out, but none leads through it).
            const uint32_t own = cells[c] >> 16;
            if (toward && own == 0) {
                continue;
            }
            // The neighbours a step improves, as bits 0..2 (the row above),
            // 4 and 6 (this row) and 8..10 (the row below), and their new
            // distances in the twelve lanes of values.
            alignas(16) uint32_t values[12];
            uint32_t mask = 0;
#if defined(__SSE2__)
            if constexpr (toward) {
                const __m128i low16 = _mm_set1_epi32(0xFFFF);
                const __m128i straight = _mm_set1_epi32(static_cast<int32_t>(band + 2 * own));
                const __m128i diagonal = _mm_set1_epi32(static_cast<int32_t>(band + 3 * own));
                // Outer rows: diagonal, straight, diagonal; this row: straight either side.
                const __m128i outer = _mm_or_si128(_mm_and_si128(_mm_setr_epi32(-1, 0, -1, 0), diagonal),
                                                   _mm_and_si128(_mm_setr_epi32(0, -1, 0, 0), straight));
                auto improving = [&](const uint32_t* row, __m128i value, int32_t lanes, uint32_t* into) {
                    const __m128i d = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), low16);
                    _mm_store_si128(reinterpret_cast<__m128i*>(into), value);
                    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(value, d)))) &
                           static_cast<uint32_t>(lanes);
                };
                mask = improving(cells + c - pw - 1, outer, 7, values) |
                       improving(cells + c - 1, straight, 5, values + 4) << 4 |
                       improving(cells + c + pw - 1, outer, 7, values + 8) << 8;
            } else {
                mask = ImprovingMask(cells, c, static_cast<int32_t>(pw), _mm_set1_epi32(static_cast<int32_t>(band)),
                                     values);
            }
#else
            for (uint32_t bit = 0; bit < 11; ++bit) {
                const int32_t dx = static_cast<int32_t>(bit & 3u) - 1, dy = static_cast<int32_t>(bit >> 2) - 1;
                if (dx > 1 || (dx == 0 && dy == 0)) {
                    continue;
                }
                const uint32_t n = c + static_cast<uint32_t>(dx + dy * static_cast<int32_t>(pw));
                const uint32_t factor = toward ? own : cells[n] >> 16;
                values[bit] = band + (dx != 0 && dy != 0 ? 3u : 2u) * factor;
                if ((toward || factor != 0) && values[bit] < (cells[n] & 0xFFFFu)) {
                    mask |= 1u << bit;
                }
            }
#endif
            for (; mask != 0; mask &= mask - 1) {
                const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(mask));
                const uint32_t n = c + LaneStep(bit, pw);
                const uint32_t value = values[bit];
                cells[n] = (cells[n] & 0xFFFF0000u) | value;
                Append(buckets[value], n);
                ++pending;
            }
        }
        pending -= bucket.size();
        bucket.clear();
    }
    for (uint32_t y = 1; y + 1 < ph; ++y) {
        for (uint32_t c = y * pw + 1; c < y * pw + pw - 1; ++c) {
            out[static_cast<size_t>(c) * stride] = static_cast<uint16_t>(cells[c]);
        }
    }
}

// The landmarks' table for the grid: the corners and the middles of the
// edges, each moved to the nearest open cell. Made seldom: kept out of the
// search's own code.
__attribute__((noinline)) void MakeLandmarks(TPF_Frontier& f, const TPF_Grid& grid)
{
    constexpr int32_t marks = TPF_Frontier::MarkCount;
    const int32_t w = grid.Width, h = grid.Height;
    const size_t padded = (static_cast<size_t>(w) + 2) * (static_cast<size_t>(h) + 2);
    f.Marks.Table.resize(padded * 2 * marks);
    for (size_t c = 0; c < padded; ++c) {
        std::fill_n(f.Marks.Table.begin() + static_cast<ptrdiff_t>(c * 2 * marks), marks, PF_Unreached);
        std::fill_n(f.Marks.Table.begin() + static_cast<ptrdiff_t>(c * 2 * marks + marks), marks, uint16_t{0});
    }
    std::vector<std::vector<uint32_t>>& buckets = TakeBuckets(f);
    std::vector<uint32_t> dist;
    std::vector<uint16_t> factors((static_cast<size_t>(w) + 2) * (static_cast<size_t>(h) + 2), 0);
    for (int32_t y = 0; y < h; ++y) {
        std::copy_n(grid.Cells.begin() + static_cast<ptrdiff_t>(y) * w, w,
                    factors.begin() + (static_cast<ptrdiff_t>(y) + 1) * (w + 2) + 1);
    }
    const int32_t spots[marks][2] = {{0, 0}, {w - 1, h - 1}, {w - 1, 0}, {0, h - 1},
                                     {w / 2, 0}, {w / 2, h - 1}, {0, h / 2}, {w - 1, h / 2}};
    for (int32_t m = 0; m < marks; ++m) {
        int32_t found = -1;
        for (int32_t r = 0; found < 0 && r < std::max(w, h); ++r) {
            for (int32_t y = std::max(0, spots[m][1] - r); found < 0 && y <= std::min(h - 1, spots[m][1] + r); ++y) {
                for (int32_t x = std::max(0, spots[m][0] - r); x <= std::min(w - 1, spots[m][0] + r); ++x) {
                    if (grid.Cells[static_cast<size_t>(y) * w + x] != 0) {
                        found = y * w + x;
                        break;
                    }
                }
            }
        }
        if (found < 0) {
            break; // nothing open: every bound stays 0
        }
        uint16_t* table = f.Marks.Table.data();
        LandmarkDistances<false>(factors, w, h, found, table + m, 2 * marks, buckets, dist);
        LandmarkDistances<true>(factors, w, h, found, table + marks + m, 2 * marks, buckets, dist);
    }
    GiveBackBuckets(f);
    f.Marks.Ready = true;
}

constexpr size_t MarkCellsMax = size_t{1} << 17;

// The landmarks' table when it may serve this search, else nullptr: made
// for the grid as it is, and the search opens no cell the grid closes.
const uint16_t* LandmarksFor(TPF_Frontier& f, const TPF_Grid& grid, int64_t open)
{
    TPF_Frontier::TLandmarks& m = f.Marks;
    if (m.Data != grid.Cells.data() || m.Size != grid.Cells.size() || m.Version != grid.Version) {
        m.Data = grid.Cells.data();
        m.Size = grid.Cells.size();
        m.Version = grid.Version;
        m.Work = 0;
        m.Ready = false;
        decltype(m.Table)().swap(m.Table);
    }
    // On a larger grid the table outgrows the caches: reading it for every
    // entry then costs more than the entries it saves.
    if (open >= 0 || m.Size > MarkCellsMax) {
        return nullptr;
    }
    // Making them costs about as much as pushing every cell a few times per
    // landmark: worth it once the searches have done that much.
    if (!m.Ready && m.Work >= 4u * m.Size) {
        MakeLandmarks(f, grid);
    }
    return m.Ready ? m.Table.data() : nullptr;
}

} // namespace

namespace {

// A search from the seeds ordered by cost plus a lower bound of the rest of
// the way to the target, which no step can undercut: the cheapest step
// factor times the straight and diagonal steps left (straight 2, diagonal
// 3); or, larger where the cheap cells are few, the rows (columns) still to
// enter, each at twice its cheapest factor at least. With the landmarks
// (see TPF_Frontier::TLandmarks) their bound alone. An entry taken with
// estimate K has its final distance, and so has every cell whose distance
// plus bound is at most K: settling stops where the traced path has nothing
// left to look at.
struct TAimedSearch {
    TPF_Frontier& F;
    uint32_t* Cells;
    int32_t Pw, Ph;
    int32_t TargetX, TargetY; // padded
    uint32_t Least;           // the cheapest step factor
    size_t Key = 0;           // every entry below it has been taken
    size_t Last = 0;          // the highest estimate given
    size_t Pending = 0;
    size_t Pushes = 0;
    double InversePw = 1.0 / Pw;
    // F's RowBound and ColumnBound, which stay put while the search runs.
    const uint32_t* RowBound = F.RowBound.data();
    const uint32_t* ColumnBound = F.ColumnBound.data();
    // The landmarks' table (nullptr: none) and, per landmark, the target's
    // distance from it and to it.
    const uint16_t* Marks = nullptr;
    // With the landmarks and few seeds: the seeds' costs and their
    // distances from and to the landmarks.
    static constexpr int32_t SeedsKnownMax = 8;
    int32_t SeedsKnown = 0;
    uint32_t SeedCost[SeedsKnownMax] = {};
#if defined(__SSE2__)
    __m128i SeedFrom[SeedsKnownMax] = {}, SeedTo[SeedsKnownMax] = {};
#endif
    uint16_t TargetFrom[TPF_Frontier::MarkCount] = {}, TargetTo[TPF_Frontier::MarkCount] = {};
#if defined(__SSE2__)
    __m128i TargetFromV = _mm_setzero_si128(), TargetToV = _mm_setzero_si128();
#endif

    static constexpr int32_t StepX[8] = {-1, -1, 0, 1, 1, 1, 0, -1}; // trying order
    static constexpr int32_t StepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    // Bounds are kept below this, so that every estimate has its bucket.
    static constexpr uint32_t BoundLimit = PF_Unreached;

    uint32_t Dist(uint32_t index) const { return Cells[index] & 0xFFFFu; }
    // The bound at a padded cell (x and y read only without the landmarks).
    // Where the landmarks serve, the other two bounds raised it at next to
    // no cell, so they are not worked out; nor is a cell's column and row,
    // and the bound costs one read of the table, at a cell seldom read
    // before: keeping the bounds worked out for the rest of the search
    // cost more reads of memory than it saved.
    uint32_t Bound(uint32_t index, int32_t x, int32_t y) const
    {
        return Marks != nullptr ? BoundBy<true>(index, x, y) : BoundBy<false>(index, x, y);
    }
    // The bound with the landmarks (marks) or without them, for the code
    // that knows which it has.
    template <bool marks> uint32_t BoundBy(uint32_t index, int32_t x, int32_t y) const
    {
        if constexpr (marks) {
            return static_cast<uint32_t>(std::min<uint64_t>(MarkBound(index), BoundLimit));
        }
        const uint64_t ax = static_cast<uint64_t>(x > TargetX ? x - TargetX : TargetX - x),
                       ay = static_cast<uint64_t>(y > TargetY ? y - TargetY : TargetY - y);
        const uint64_t steps = Least * (2 * std::max(ax, ay) + std::min(ax, ay));
        const uint64_t lines = std::max(RowBound[y], ColumnBound[x]);
        return static_cast<uint32_t>(std::min<uint64_t>(std::max(steps, lines), BoundLimit));
    }
    // The landmarks' bound at a padded cell: the way from a landmark to the
    // target is at most the way to the cell plus the rest, and so is the
    // way from the cell to a landmark; the border gets 0.
    uint64_t MarkBound(uint32_t index) const
    {
#if defined(__SSE2__)
        return MarkBoundOf(Marks, index, TargetFromV, TargetToV);
#else
        const uint16_t* cell = Marks + static_cast<size_t>(index) * (2 * TPF_Frontier::MarkCount);
        uint32_t bound = 0;
        for (int32_t m = 0; m < TPF_Frontier::MarkCount; ++m) {
            const uint32_t from = cell[m], to = cell[TPF_Frontier::MarkCount + m];
            bound = std::max(bound, TargetFrom[m] > from ? TargetFrom[m] - from : 0u);
            bound = std::max(bound, to > TargetTo[m] ? to - TargetTo[m] : 0u);
        }
        return bound;
#endif
    }
#if defined(__SSE2__)
    // The padded cell's entry of the table: its distances from the
    // landmarks, and to them.
    static void MarkEntry(const uint16_t* marks, uint32_t index, __m128i& from, __m128i& to)
    {
        static_assert(TPF_Frontier::MarkCount == 8, "one vector of distances from and one to the landmarks");
        const uint16_t* cell = marks + static_cast<size_t>(index) * (2 * TPF_Frontier::MarkCount);
        from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell));
        to = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell) + 1);
    }
    // The same from the table and the target's distances from and to the
    // landmarks, as the taking loop holds them.
    static uint64_t MarkBoundOf(const uint16_t* marks, uint32_t index, __m128i targetFrom, __m128i targetTo)
    {
        __m128i from, to;
        MarkEntry(marks, index, from, to);
        return MarkBoundOf(targetFrom, from, to, targetTo);
    }
    // The same from two cells' distances from and to the landmarks: the
    // largest of aFrom - bFrom and bTo - aTo (0 below), lane by lane, bounds
    // the way from b to a.
    static uint64_t MarkBoundOf(__m128i aFrom, __m128i bFrom, __m128i bTo, __m128i aTo)
    {
        // Unsigned 16-bit differences, 0 below, moved into the signed range
        // (xor 8000h keeps their order) for the one-instruction signed
        // maximum; the lanes are folded with shuffles, which keep their
        // source, so no register is copied on the way.
        const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i a = _mm_xor_si128(_mm_subs_epu16(aFrom, bFrom), flip);
        const __m128i b = _mm_xor_si128(_mm_subs_epu16(bTo, aTo), flip);
        __m128i m = _mm_max_epi16(a, b);
        m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
        m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
        m = _mm_max_epi16(m, _mm_shufflelo_epi16(m, _MM_SHUFFLE(2, 3, 0, 1)));
        return (static_cast<uint32_t>(_mm_cvtsi128_si32(m)) ^ 0x8000u) & 0xFFFFu;
    }
#endif
    // The key below which the entries are taken so that every neighbour of
    // a padded cell whose final distance is at most cap has it. Once every
    // entry below a key K is taken, a cell whose distance d plus bound is
    // at most K has its final distance (were it lower, the way to it would
    // pass a cell waiting with an estimate below K), and one whose distance
    // plus bound is above K ends at K minus its bound at least: the key
    // must pass min (d, cap + 1) plus the bound. Blocked cells never get a
    // distance, and a cell the key passed already asks for nothing.
    // A neighbour whose distance from the seeds the landmarks bound above
    // cap, or at cap behind the first neighbour holding cap (first, in the
    // trace's order of directions, -1 for none: the trace takes the first
    // of a tie), is never the trace's step and is not asked for: around the
    // target and the trace, many cells lie behind them, further from the
    // seeds, which the estimates toward the target would settle only after
    // the whole band of the route's own estimate.
    size_t SettleLevel(int32_t x, int32_t y, uint32_t cap, int32_t first) const
    {
        size_t level = 0;
        for (int32_t d = 0; d < 8; ++d) {
            const uint32_t index = static_cast<uint32_t>((y + DirY[d]) * Pw + x + DirX[d]);
            const uint32_t cell = Cells[index];
            if ((cell >> 16) == 0) {
                continue;
            }
            const size_t asked = std::min(cell & 0xFFFFu, cap + 1) + Bound(index, x + DirX[d], y + DirY[d]);
            if (asked <= Key || asked <= level) {
                continue;
            }
            if (SeedsKnown > 0) {
                const uint64_t least = SeedBound(index);
                if (least > cap || (least == cap && first >= 0 && d > first)) {
                    continue;
                }
            }
            level = asked;
        }
        return level;
    }
    // A bound from below of the distance of the padded cell from the seeds
    // (SeedsKnown of them): a seed's cost and, by the landmarks, the least
    // way from it to the cell.
    uint64_t SeedBound(uint32_t index) const
    {
        uint64_t least = UINT64_MAX;
#if defined(__SSE2__)
        __m128i from, to;
        MarkEntry(Marks, index, from, to);
        for (int32_t s = 0; s < SeedsKnown; ++s) {
            // The way from a landmark to the cell is at most the way to the
            // seed plus the rest, and so is the way from the seed to a landmark.
            const uint64_t way = MarkBoundOf(from, SeedFrom[s], SeedTo[s], to);
            least = std::min<uint64_t>(least, SeedCost[s] + way);
        }
#endif
        return least;
    }
    // Takes the entries below the level SettleLevel gives.
    void Settle(int32_t x, int32_t y, uint32_t cap, int32_t first)
    {
        const size_t level = SettleLevel(x, y, cap, first);
        if (Pending > 0 && level > 0) {
            Advance(level - 1);
        }
    }
    // The first neighbour (the trace's order of directions) of a padded
    // cell whose distance is cap, -1 for none.
    int32_t FirstAt(int32_t x, int32_t y, uint32_t cap) const
    {
        for (int32_t d = 0; d < 8; ++d) {
            if (Dist(static_cast<uint32_t>((y + DirY[d]) * Pw + x + DirX[d])) == cap) {
                return d;
            }
        }
        return -1;
    }
    // The highest distance the trace at a padded cell whose distance is
    // current needs final among its neighbours: the lowest one a neighbour
    // holds now, if below current (else current - 1). The trace steps to
    // the neighbour of the lowest final distance below current, the first
    // of a tie; a distance only falls, so that one is at most the lowest
    // held now, and a neighbour whose final distance lies above it is
    // never taken. Settling every neighbour up to current - 1 instead went
    // a whole step past where the trace goes, and with a bound that is
    // loose near the target that took as many entries as the search itself.
    uint32_t TraceCap(int32_t x, int32_t y, uint32_t current) const
    {
        uint32_t cap = current - 1;
        for (int32_t k = 0; k < 8; ++k) {
            const uint32_t d = Dist(static_cast<uint32_t>((y + StepY[k]) * Pw + x + StepX[k]));
            if (d != 0 && d < cap) {
                cap = d;
            }
        }
        return cap;
    }
    // The padded cell's column and row.
    void Place(uint32_t index, int32_t& x, int32_t& y) const
    {
        // The row by a multiplication, put right where rounding missed it.
        y = static_cast<int32_t>(static_cast<double>(index) * InversePw);
        y -= static_cast<int64_t>(y) * Pw > index ? 1 : 0;
        y += static_cast<int64_t>(y + 1) * Pw <= index ? 1 : 0;
        x = static_cast<int32_t>(index) - y * Pw;
    }
    static size_t Slot(size_t key) { return key & (TPF_Frontier::RingSize - 1); }
    // The open list's working state. The build lets any store alias any
    // member, so a loop that keeps this state in members reads it all again
    // after every store to a cell or a chain: the taking loop works on a
    // copy in locals (Load, Store), and so do the few pushes from outside it.
    struct TRing {
        TPF_Frontier::TAimed* Entries;
        uint32_t* Links;
        size_t PoolSize;
        uint32_t* Last;
        uint32_t Free, Used;
        size_t Key, High, Pending, Pushes;
        uint32_t* Touched; // the next entry of F.Touched
    };
    TRing Load() const
    {
        return {F.AimedEntries.data(),
                F.AimedLinks.data(),
                F.AimedLinks.size(),
                F.AimedLast.data(),
                F.AimedFree,
                F.AimedUsed,
                Key,
                Last,
                Pending,
                Pushes,
                F.Touched.data() + F.TouchedCount};
    }
    void Store(const TRing& r)
    {
        F.TouchedCount = static_cast<size_t>(r.Touched - F.Touched.data());
        F.AimedFree = r.Free;
        F.AimedUsed = r.Used;
        Key = r.Key;
        Last = r.High;
        Pending = r.Pending;
        Pushes = r.Pushes;
    }
    // A larger pool, once every entry of it is in use.
    __attribute__((noinline)) void GrowPool()
    {
        const size_t size = std::max<size_t>(TPF_Frontier::RingSize + 1024, 2 * F.AimedLinks.size());
        F.AimedEntries.resize(size);
        F.AimedLinks.resize(size);
    }
    // Appends the entry to the bucket of the key. Called for every push: a
    // call's own work would be half of it.
    __attribute__((always_inline)) void Append(TRing& r, size_t key, TPF_Frontier::TAimed entry)
    {
        uint32_t n = r.Free;
        if (n != TPF_Frontier::NoEntry) {
            r.Free = r.Links[n];
        } else {
            if (r.Used == r.PoolSize) {
                GrowPool();
                r.Entries = F.AimedEntries.data();
                r.Links = F.AimedLinks.data();
                r.PoolSize = F.AimedLinks.size();
            }
            n = r.Used++;
        }
        r.Entries[n] = entry;
        r.Links[n] = TPF_Frontier::NoEntry;
        const size_t slot = Slot(key);
        r.Links[r.Last[slot]] = n;
        r.Last[slot] = n;
    }
    // Empties the bucket; its entries go back to the pool (an empty bucket
    // hands on the pool's free entries as they are).
    static void Release(TRing& r, size_t slot)
    {
        r.Links[r.Last[slot]] = r.Free;
        r.Free = r.Links[slot];
        r.Links[slot] = TPF_Frontier::NoEntry;
        r.Last[slot] = static_cast<uint32_t>(slot);
    }
    // The buckets of length slots from start on empty: no first entry, the
    // head its own last.
    static void EmptyBuckets(TPF_Frontier& f, size_t start, size_t length)
    {
        std::fill_n(f.AimedLinks.begin() + static_cast<ptrdiff_t>(start), length, TPF_Frontier::NoEntry);
        for (size_t slot = start; slot < start + length; ++slot) {
            f.AimedLast[slot] = static_cast<uint32_t>(slot);
        }
    }
    // Every bucket empty, the pool free, nothing aside. A search that ends
    // empties what it used (Clear); only one cut short is swept whole.
    static void Reset(TPF_Frontier& f)
    {
        constexpr size_t ring = TPF_Frontier::RingSize;
        if (f.AimedBusy || f.AimedLast.size() != ring || f.AimedLinks.size() < ring) {
            if (f.AimedLinks.size() < ring) {
                f.AimedEntries.resize(ring + 1024);
                f.AimedLinks.resize(ring + 1024);
            }
            f.AimedLast.resize(ring);
            EmptyBuckets(f, 0, ring);
        }
        f.AimedUsed = static_cast<uint32_t>(ring);
        f.AimedFree = TPF_Frontier::NoEntry;
        f.Far.clear();
        f.AimedBusy = true;
    }
    __attribute__((always_inline)) void Push(TRing& r, uint32_t index, uint32_t cost, uint32_t bound)
    {
        ++r.Pushes;
        const size_t key = cost + bound;
        // No estimate falls below the one being taken (the bound never
        // drops by more than a step costs); one that did would never be
        // taken, and only counts as waiting.
        if (key >= r.Key) {
            if (key - r.Key < TPF_Frontier::RingSize) {
                Append(r, key, {index, cost});
            } else {
                PushFar(key, {index, cost});
            }
        }
        r.High = std::max(r.High, key);
        ++r.Pending;
    }
    void Push(uint32_t index, uint32_t cost, uint32_t bound)
    {
        TRing r = Load();
        Push(r, index, cost, bound);
        Store(r);
    }
    // The far entries' heap: the lowest estimate, then the earliest, on top.
    static bool Later(const TPF_Frontier::TFar& a, const TPF_Frontier::TFar& b)
    {
        return a.Key != b.Key ? a.Key > b.Key : a.Arrival > b.Arrival;
    }
    __attribute__((noinline)) void PushFar(size_t key, TPF_Frontier::TAimed entry)
    {
        F.Far.push_back({key, F.FarArrivals++, entry});
        std::push_heap(F.Far.begin(), F.Far.end(), Later);
    }
    // The ring has moved on to its key: the far entries it now reaches go to
    // their bucket, ahead of anything pushed there from now on.
    void Reach(TRing& r)
    {
        while (!F.Far.empty() && F.Far.front().Key - r.Key < TPF_Frontier::RingSize) {
            std::pop_heap(F.Far.begin(), F.Far.end(), Later);
            const TPF_Frontier::TFar far = F.Far.back();
            Append(r, far.Key, far.Entry);
            F.Far.pop_back();
        }
    }
    // Takes every entry with an estimate up to limit.
    void Advance(size_t limit)
    {
        if (Marks != nullptr) {
            AdvanceBy<true>(limit);
        } else {
            AdvanceBy<false>(limit);
        }
    }
    // The same, with the landmarks' bound (marks) or the lines' one: a
    // search keeps the one it starts with, and the test of which, the cell's
    // column and row left unread with the landmarks, cost a share of every
    // entry and every push.
    template <bool marks> void AdvanceBy(size_t limit)
    {
        TRing r = Load();
        uint32_t* const cells = Cells;
        const int32_t pw = Pw;
        int32_t offset[8];
        for (int32_t k = 0; k < 8; ++k) {
            offset[k] = StepX[k] + StepY[k] * pw;
        }
        for (; r.Pending > 0 && r.Key <= limit; ++r.Key, Reach(r)) {
            const size_t slot = Slot(r.Key);
            // Entries of the same estimate may join the bucket while it is
            // taken: an entry's successor is read once it has been expanded.
            // The scout runs up to four entries ahead of the one taken.
            uint32_t at = r.Links[slot], scout = at;
            int32_t ahead = 0;
            while (at != TPF_Frontier::NoEntry) {
                const TPF_Frontier::TAimed entry = r.Entries[at];
#if defined(__SSE2__)
                // The entries of an estimate lie all along the front: fetch
                // the neighbourhoods of the coming ones early, and their
                // landmarks' entries (a row of three cells' entries spans
                // two lines): the table outgrows the nearer caches, and a
                // push waits for the entry of the cell it pushes.
                for (; ahead < 4 && r.Links[scout] != TPF_Frontier::NoEntry; ++ahead) {
                    scout = r.Links[scout];
                    const uint32_t next = r.Entries[scout].Cell;
                    _mm_prefetch(reinterpret_cast<const char*>(cells + next - pw - 1), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(cells + next - 1), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(cells + next + pw - 1), _MM_HINT_T0);
                    if constexpr (marks) {
                        constexpr size_t entry = 2 * TPF_Frontier::MarkCount * sizeof(uint16_t);
                        static_assert(3 * entry <= 2 * 64, "a row of three entries within two lines");
                        const char* row = reinterpret_cast<const char*>(Marks + (next - pw - 1) * (entry / 2));
                        const size_t rowBytes = static_cast<size_t>(pw) * entry;
                        for (int32_t dy = 0; dy < 3; ++dy, row += rowBytes) {
                            _mm_prefetch(row, _MM_HINT_T0);
                            _mm_prefetch(row + 64, _MM_HINT_T0);
                        }
                    }
                }
#endif
                --r.Pending;
                if ((cells[entry.Cell] & 0xFFFFu) >= entry.Cost) {
                    Expand<marks>(r, entry, offset);
                }
                // The entry after the one taken; the scout, ahead entries
                // further on, keeps its place or starts from there.
                const uint32_t next = r.Links[at];
                if (ahead > 0) {
                    --ahead;
                } else {
                    scout = next;
                }
                at = next;
            }
            Release(r, slot);
        }
        Store(r);
    }
    // Gives the entry's neighbours that a step from it improves their new
    // distance and pushes them.
    template <bool marks>
    __attribute__((always_inline)) void Expand(TRing& r, TPF_Frontier::TAimed entry, const int32_t (&offset)[8])
    {
        uint32_t* const cells = Cells;
        int32_t ex = 0, ey = 0;
        if constexpr (!marks) {
            Place(entry.Cell, ex, ey);
        }
#if defined(__SSE2__)
        [[maybe_unused]] const uint16_t* const table = Marks;
        [[maybe_unused]] const __m128i targetFrom = TargetFromV, targetTo = TargetToV;
        alignas(16) uint32_t values[12];
        const uint32_t mask =
            ImprovingMask(cells, entry.Cell, Pw, _mm_set1_epi32(static_cast<int32_t>(entry.Cost)), values);
        for (uint32_t order = TryingOrder[mask]; order != 0; order &= order - 1) {
            const int32_t k = __builtin_ctz(order);
            const uint32_t value = values[TryingLane[k]];
#else
        for (int32_t k = 0; k < 8; ++k) {
            const uint32_t factor = cells[entry.Cell + static_cast<uint32_t>(offset[k])] >> 16;
            const uint32_t value = entry.Cost + StepWeight(k) * factor;
            if (factor == 0 || value >= (cells[entry.Cell + static_cast<uint32_t>(offset[k])] & 0xFFFFu)) {
                continue;
            }
#endif
            const uint32_t n = entry.Cell + static_cast<uint32_t>(offset[k]);
            // A cell goes on the list to clear the first time it gets a
            // distance: written always and counted only then, with no branch
            // (whether a neighbour is new to the search is hard to predict).
            uint16_t& dist = reinterpret_cast<uint16_t*>(cells + n)[0];
            *r.Touched = n;
            r.Touched += dist == PF_Unreached ? 1 : 0;
            dist = static_cast<uint16_t>(value);
            uint32_t bound = 0;
#if defined(__SSE2__)
            if constexpr (marks) {
                bound = static_cast<uint32_t>(std::min<uint64_t>(MarkBoundOf(table, n, targetFrom, targetTo), BoundLimit));
            } else {
                bound = BoundBy<false>(n, ex + StepX[k], ey + StepY[k]);
            }
#else
            bound = BoundBy<marks>(n, ex + StepX[k], ey + StepY[k]);
#endif
            Push(r, n, value, bound);
        }
    }
    // Empties every bucket that may hold entries. The pool itself is not
    // put back together: the next search starts it afresh (Reset), so only
    // the buckets' heads are cleared.
    void Clear()
    {
        if (Last >= Key) {
            const size_t count = std::min<size_t>(Last - Key + 1, TPF_Frontier::RingSize);
            // Two runs of the ring: from the key's slot on, then from its start.
            const size_t from = Slot(Key), head = std::min(count, TPF_Frontier::RingSize - from);
            EmptyBuckets(F, from, head);
            EmptyBuckets(F, 0, count - head);
        }
        F.AimedUsed = static_cast<uint32_t>(TPF_Frontier::RingSize);
        F.AimedFree = TPF_Frontier::NoEntry;
        F.Far.clear();
        F.AimedBusy = false;
        Pending = 0;
    }
};

} // namespace

bool TPF_Tracker::Route(int32_t cell, bool smooth)
{
    const int32_t cx = CellX(cell) - BorderOffset, cy = CellY(cell) - BorderOffset;
    const bool inside = cx >= 0 && cy >= 0 && cx < Width && cy < Height;
    if (!Searchable() || !inside) {
        const bool reached = Calc(cell, true);
        if (reached) {
            GetPath(cell, smooth);
        }
        return reached;
    }
    const uint32_t least = PrepareCells(true);
    // With the step costs in place, the whole wavefront and its trace.
    auto whole = [&](TAimedSearch* aimed) {
        if (aimed != nullptr) {
            aimed->Clear();
        }
        const bool reached = Wavefront(cell, true, true);
        if (reached) {
            GetPath(cell, smooth);
        }
        return reached;
    };
    TPF_Frontier& f = *Frontier;
    const int32_t pw = Width + 2;
    uint32_t* cells = f.Cells.data();
    const uint32_t target = static_cast<uint32_t>((cy + 1) * pw + cx + 1);
    const uint32_t targetFactor = cells[target] >> 16;
    if (targetFactor == 0 || least >= PF_Unreached) {
        return whole(nullptr);
    }
    // The rows (columns) between each padded row (column) and the target's,
    // the target's own counted, the border taken as the nearest line.
    auto lineBounds = [](const std::vector<uint16_t>& lineLeast, int32_t to, std::vector<uint32_t>& bounds) {
        const int32_t count = static_cast<int32_t>(lineLeast.size());
        bounds.assign(static_cast<size_t>(count) + 2, 0);
        uint64_t sum = 0;
        for (int32_t i = to - 1; i >= 0; --i) {
            sum += 2u * lineLeast[static_cast<size_t>(i + 1)];
            bounds[static_cast<size_t>(i) + 1] = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
        }
        sum = 0;
        for (int32_t i = to + 1; i < count; ++i) {
            sum += 2u * lineLeast[static_cast<size_t>(i - 1)];
            bounds[static_cast<size_t>(i) + 1] = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
        }
        bounds.front() = bounds[1];
        bounds.back() = bounds[static_cast<size_t>(count)];
    };
    // The landmarks' bound stands alone: the lines are worked out only without it.
    const uint16_t* marks = LandmarksFor(f, *Grid, OpenIndex());
    if (marks == nullptr) {
        lineBounds(f.RowLeast, cy, f.RowBound);
        lineBounds(f.ColumnLeast, cx, f.ColumnBound);
    }
    TAimedSearch::Reset(f);
    TAimedSearch a{f, cells, pw, Height + 2, cx + 1, cy + 1, least};
    a.Marks = marks;
    if (a.Marks != nullptr) {
        const uint16_t* at = a.Marks + static_cast<size_t>(target) * (2 * TPF_Frontier::MarkCount);
        std::copy_n(at, TPF_Frontier::MarkCount, a.TargetFrom);
        std::copy_n(at + TPF_Frontier::MarkCount, TPF_Frontier::MarkCount, a.TargetTo);
#if defined(__SSE2__)
        a.TargetFromV = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.TargetFrom));
        a.TargetToV = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.TargetTo));
#endif
    }
    // The work done counts toward making the landmarks, on every way out.
    struct TWorkCount {
        TPF_Frontier& F;
        const TAimedSearch& A;
        ~TWorkCount() { F.Marks.Work += A.Pushes; }
    } workCount{f, a};
    PlaceSeeds(target);
    if (a.Marks != nullptr && f.SeedCells.size() <= static_cast<size_t>(TAimedSearch::SeedsKnownMax)) {
#if defined(__SSE2__)
        for (const TPF_Frontier::TSeedCell& seed : f.SeedCells) {
            a.SeedCost[a.SeedsKnown] = seed.Cost;
            TAimedSearch::MarkEntry(a.Marks, seed.Cell, a.SeedFrom[a.SeedsKnown], a.SeedTo[a.SeedsKnown]);
            ++a.SeedsKnown;
        }
#endif
    }
    // Each cell joins the list once (its distance never goes back to 65535
    // while the search runs), each seed once more.
    f.TouchedRoom(static_cast<size_t>(pw) * static_cast<size_t>(Height + 2) + f.SeedCells.size());
    // The ring starts at the lowest estimate of a seed.
    a.Key = PF_Unreached + TAimedSearch::BoundLimit + 1u;
    for (const TPF_Frontier::TSeedCell& seed : f.SeedCells) {
        int32_t x = 0, y = 0;
        a.Place(seed.Cell, x, y);
        a.Key = std::min<size_t>(a.Key, seed.Cost + a.Bound(seed.Cell, x, y));
    }
    for (const TPF_Frontier::TSeedCell& seed : f.SeedCells) {
        int32_t x = 0, y = 0;
        a.Place(seed.Cell, x, y);
        f.Touched[f.TouchedCount++] = seed.Cell;
        a.Push(seed.Cell, seed.Cost, a.Bound(seed.Cell, x, y));
    }
    // Until the target is reached. Every entry left is at least its
    // estimate from the target: from 65535 on, none reaches it.
    while (a.Pending > 0 && a.Dist(target) >= PF_Unreached && a.Key < PF_Unreached) {
        a.Advance(a.Key);
    }
    // Then the target's neighbours that the band and the first step below
    // read: every one whose final distance is at most the lowest a neighbour
    // holds (a seed's own cost is read from the seed). Those above it
    // neither lower the band below the first step nor are that step.
    // The level only falls as distances do: taking the entries up to it once is enough.
    a.Settle(cx + 1, cy + 1, a.TraceCap(cx + 1, cy + 1, a.Dist(target) + 1), -1);
    if (a.Dist(target) >= PF_Unreached) {
        a.Clear();
        return false;
    }
    // The band the wavefront stops in: the lowest cost a neighbour of the
    // target is expanded with (a seed's own cost counts) that still reaches
    // the target below 65535.
    uint32_t band = PF_Unreached;
    for (int32_t k = 0; k < 8; ++k) {
        const uint32_t n = target + static_cast<uint32_t>(TAimedSearch::StepX[k] + TAimedSearch::StepY[k] * pw);
        uint32_t cost = a.Dist(n);
        for (const TPF_Frontier::TSeedCell& seed : f.SeedCells) {
            if (seed.Cell == n) {
                cost = std::min(cost, seed.Cost);
            }
        }
        if (cost + StepWeight(k) * targetFactor < PF_Unreached) {
            band = std::min(band, cost);
        }
    }
    // The trace's first step goes to the first neighbour of the lowest
    // distance, which lies below the target's own when it is at most the
    // band. Above the band, the target's distance, set in the frontier's
    // order within the band, would decide: that takes the whole search.
    int32_t firstDir = -1;
    uint32_t lowest = PF_Unreached;
    for (int32_t d = 0; d < 8; ++d) {
        const uint32_t v = a.Dist(target + static_cast<uint32_t>(DirX[d] + DirY[d] * pw));
        if (v > 0 && v < lowest) {
            lowest = v;
            firstDir = d;
        }
    }
    if (firstDir < 0 || lowest > band) {
        return whole(&a);
    }
    PathCount = 0;
    Path.assign(1, {static_cast<uint16_t>(cx), static_cast<uint16_t>(cy), firstDir});
    int32_t x = cx + DirX[firstDir], y = cy + DirY[firstDir];
    Path.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0});
    ++PathCount;
    Descend(
        *this, x, y, lowest,
        [&a, pw](int32_t at, int32_t y0, int32_t d) {
            return a.Dist(static_cast<uint32_t>((y0 + 1 + DirY[d]) * pw + at + 1 + DirX[d]));
        },
        // Every neighbour whose final distance is at most the lowest one a
        // neighbour holds has it now: the step is taken among those. A seed's
        // cell stepped onto has its own neighbours settled at the next point.
        [&a](int32_t at, int32_t y0, uint32_t current) {
            const uint32_t cap = a.TraceCap(at + 1, y0 + 1, current);
            a.Settle(at + 1, y0 + 1, cap, a.FirstAt(at + 1, y0 + 1, cap));
        });
    a.Clear();
    FinishPath(smooth);
    return true;
}

bool TPF_Tracker::SeedsCutOff(int32_t cell, int32_t limit) const
{
    if (Width <= 0 || Height <= 0 || !GridUsable(Grid, Width, Height) || !GridUsable(CostGrid, Width, Height)) {
        return false;
    }
    const int32_t x = CellX(cell) - BorderOffset, y = CellY(cell) - BorderOffset;
    if (x < 0 || y < 0 || x >= Width || y >= Height) {
        return true;
    }
    const int64_t open = OpenIndex();
    const uint16_t* grid = Grid->Cells.data();
    const uint16_t* costs = CostGrid->Cells.data();
    // A search enters a cell whose step cost (grid value times cost factor,
    // saturated) is not 0.
    auto enterable = [&](int64_t i) { return (i == open ? OpenFactor : grid[i]) != 0 && costs[i] != 0; };
    const int64_t target = static_cast<int64_t>(y) * Width + x;
    if (!enterable(target)) {
        return true;
    }
    // The pocket first: most cells lie in open country, given up on after a
    // few cells without looking at the seeds at all.
    std::vector<int64_t> pocket{target};
    pocket.reserve(static_cast<size_t>(std::max(limit, 1)));
    for (size_t next = 0; next < pocket.size(); ++next) {
        const int64_t at = pocket[next];
        const int32_t ax = static_cast<int32_t>(at % Width), ay = static_cast<int32_t>(at / Width);
        for (int32_t d = 0; d < 8; ++d) {
            const int32_t nx = ax + DirX[d], ny = ay + DirY[d];
            if (nx < 0 || ny < 0 || nx >= Width || ny >= Height) {
                continue;
            }
            const int64_t n = static_cast<int64_t>(ny) * Width + nx;
            if (!enterable(n) || std::find(pocket.begin(), pocket.end(), n) != pocket.end()) {
                continue;
            }
            if (static_cast<int64_t>(pocket.size()) >= limit) {
                return false;
            }
            pocket.push_back(n);
        }
    }
    // A seed a search starts from (inside the grid, not on the target) in
    // the pocket or next to one of its cells reaches it.
    for (int32_t i = 0; i < SeedCount && i < PF_MaxSeeds; ++i) {
        const int32_t sx = Seeds[i].X, sy = Seeds[i].Y;
        if (sx >= Width || sy >= Height || (sx == x && sy == y)) {
            continue;
        }
        for (int64_t at : pocket) {
            const int32_t dx = static_cast<int32_t>(at % Width) - sx, dy = static_cast<int32_t>(at / Width) - sy;
            if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
                return false;
            }
        }
    }
    return true;
}

int64_t TPF_Tracker::OpenIndex() const
{
    if (OpenCell < 0) {
        return -1;
    }
    const int32_t x = CellX(OpenCell) - BorderOffset, y = CellY(OpenCell) - BorderOffset;
    if (x < 0 || y < 0 || x >= Width || y >= Height) {
        return -1;
    }
    return static_cast<int64_t>(y) * Width + x;
}

void TPF_Tracker::ResetPath(int32_t cell)
{
    PathCount = 0;
    PathCost = 0;
    PathLength = 0;
    StepCount = 0;
    WaypointCount = 0;
    WaypointIndex = 0;
    TPF_PathPoint point{static_cast<uint16_t>(CellX(cell)), static_cast<uint16_t>(CellY(cell)), 0};
    Path.assign(1, point);
    Waypoints.assign(1, {point.X, point.Y});
}

void TPF_Tracker::Done()
{
    Path.clear();
    Path.shrink_to_fit();
    Waypoints.clear();
    Waypoints.shrink_to_fit();
    if (OwnsBuffers != 0) {
        PF_FreeAndNil(CostGrid);
        PF_FreeAndNil(DistGrid);
        PF_FreeAndNil(Frontier);
        if (GridIsCallers == 0) {
            PF_FreeAndNil(Grid);
        }
    }
    Grid = nullptr;
    CostGrid = nullptr;
    DistGrid = nullptr;
    Frontier = nullptr;
    PathCount = 0;
    WaypointCount = 0;
    Width = 0;
    Height = 0;
}
