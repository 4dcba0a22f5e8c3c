// TDatFile: the GBDF container.
#include "engine/files/QX9_System_DatFile.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/QX9_Parallelizer.h"
#include "platform/os/OS.h"

std::string DatEntryName(const TDatEntry& entry)
{
    const size_t length = std::min<size_t>(entry.Name[0], DatNameLength);
    return std::string(reinterpret_cast<const char*>(entry.Name + 1), length);
}

namespace {

void SetEntryName(TDatEntry& entry, const std::string& name)
{
    const size_t length = std::min<size_t>(name.size(), DatNameLength);
    std::memset(entry.Name, 0, sizeof entry.Name);
    entry.Name[0] = static_cast<uint8_t>(length);
    std::memcpy(entry.Name + 1, name.data(), length);
}

uint64_t ContentSize(const TDatEntry& entry)
{
    return uint64_t{entry.ElementSize} * entry.ElementCount;
}

} // namespace

void TDatFile::Init()
{
    Done();
    FileName.clear();
    Header = TDatHeader{};
    BlockSizeKB = 0;
    OnBlockWritten = nullptr;
    Modified = false;
    Failed = false;
}

void TDatFile::Done()
{
    CloseHandle();
    EntryData.clear();
    Entries.clear();
    TByteBuffer().swap(Scratch);
    ScratchSize = 0;
    Current = -1;
}

void TDatFile::CloseHandle()
{
    if (Handle != INVALID_HANDLE_VALUE)
        OS_CloseHandle(Handle);
    Handle = INVALID_HANDLE_VALUE;
    FFileSize = 0;
}

bool TDatFile::ReadExact(void* buffer, size_t count)
{
    return OS_ReadFile(Handle, buffer, static_cast<int64_t>(count)) == static_cast<int64_t>(count);
}

bool TDatFile::ReadAt(uint64_t position, void* buffer, size_t count)
{
    if (Handle == INVALID_HANDLE_VALUE || position > uint64_t{INT64_MAX})
        return false;
    if (OS_SeekFile(Handle, static_cast<int64_t>(position), 0) != static_cast<int64_t>(position))
        return false;
    return ReadExact(buffer, count);
}

bool TDatFile::Open(const std::string& fileName)
{
    CloseHandle();
    EntryData.clear();
    Entries.clear();
    Current = -1;
    if (!fileName.empty())
        FileName = fileName;
    Failed = false;
    Modified = false;

    Handle = OS_OpenFileRead(FileName);
    bool ok = Handle != INVALID_HANDLE_VALUE;
    if (ok)
        FFileSize = OS_GetFileSize(Handle);
    ok = ok && ReadAt(0, &Header, sizeof Header) && std::memcmp(Header.Magic, DatMagic, 4) == 0;
    // A file of 100 bytes or less is a truncated one, except the bare header
    // that Save writes for a container without entries.
    ok = ok && (FFileSize > 100 || (FFileSize == sizeof Header && Header.EntryCount == 0));
    if (ok) {
        // The whole directory must lie inside the file before anything is
        // allocated for it.
        const uint64_t dirBytes = uint64_t{Header.EntryCount} * sizeof(TDatEntry);
        ok = uint64_t{Header.DirOffset} + dirBytes <= static_cast<uint64_t>(FFileSize);
        if (ok) {
            Entries.resize(Header.EntryCount);
            ok = ReadAt(Header.DirOffset, Entries.data(), dirBytes);
        }
    }
    if (ok) {
        for (TDatEntry& entry : Entries) {
            // A record that runs past the end is a file cut short: refused
            // whole, not read as a shorter table.
            if (entry.Offset == 0 ||
                uint64_t{entry.Offset} + entry.StoredSize > static_cast<uint64_t>(FFileSize)) {
                ok = false;
                break;
            }
            entry.Name[0] = std::min<uint8_t>(entry.Name[0], DatNameLength);
            entry.Cursor = 0;
        }
    }
    if (!ok) {
        CloseHandle();
        Entries.clear();
        Failed = true;
        return false;
    }
    EntryData.resize(Entries.size());
    return true;
}

bool TDatFile::SelectEntry(const std::string& name)
{
    for (size_t i = 0; i < Entries.size(); i++) {
        const TDatEntry& entry = Entries[i];
        if (entry.Name[0] == name.size() && std::memcmp(entry.Name + 1, name.data(), name.size()) == 0) {
            Current = static_cast<int32_t>(i);
            return true;
        }
    }
    Current = -1;
    return false;
}

void TDatFile::AddEntry(const std::string& name)
{
    // Looked up under the stored (cut) name, so that writing twice under a
    // long name fills one entry instead of making an unreachable second one.
    const std::string stored = name.substr(0, DatNameLength);
    if (SelectEntry(stored))
        return;
    TDatEntry entry{};
    SetEntryName(entry, stored);
    Entries.push_back(entry);
    TDatEntryData data;
    data.Loaded = true;
    EntryData.push_back(std::move(data));
    Header.EntryCount = static_cast<uint32_t>(Entries.size());
    Current = static_cast<int32_t>(Entries.size()) - 1;
}

bool TDatFile::ReadBlock(uint32_t length, TDatEntryData& data, uint64_t contentSize, uint8_t* direct,
                         uint64_t& produced)
{
    // The chunk is read in pieces into a small scratch buffer and decoded as
    // it arrives: a 40 MB map layer needs no second buffer of its packed size.
    constexpr uint32_t Piece = 1u << 20;
    const uint32_t scratch = std::min(length, Piece);
    if (Scratch.size() < scratch) {
        try {
            Scratch.resize(scratch);
        } catch (const std::bad_alloc&) {
            return false;
        }
        ScratchSize = static_cast<uint32_t>(Scratch.size());
    }
    const uint64_t rest = contentSize - produced;
    // Buffered: room for the rest of the entry, within a plausible expansion
    // of the chunk; more room comes only with real output.
    const size_t hint = std::min<uint64_t>(rest, std::max<uint64_t>(uint64_t{length} * 256, 1u << 20));
    TBzResult result = TBzResult::NeedInput;
    {
        TBzDecoder decoder =
            direct != nullptr ? TBzDecoder(direct + produced, rest) : TBzDecoder(data.Bytes, contentSize, hint);
        for (uint32_t left = length; left > 0 && result == TBzResult::NeedInput;) {
            const uint32_t piece = std::min(left, Piece);
            if (!ReadExact(Scratch.data(), piece))
                break;
            left -= piece;
            result = decoder.Feed(Scratch.data(), piece);
        }
        produced += decoder.Written();
    }
    return result == TBzResult::Ok;
}

bool TDatFile::ReadChunks(uint8_t* direct)
{
    TDatEntry& entry = Entries[Current];
    TDatEntryData& data = EntryData[Current];
    const uint64_t contentSize = ContentSize(entry);
    if (contentSize > UINT32_MAX || Handle == INVALID_HANDLE_VALUE)
        return false;
    const uint64_t fileSize = static_cast<uint64_t>(FFileSize);
    uint64_t position = entry.Offset;
    uint64_t storedLeft = entry.StoredSize;
    if (position > fileSize || OS_SeekFile(Handle, static_cast<int64_t>(position), 0) < 0)
        return false;
    if (direct == nullptr) {
        try {
            // Room for the whole content when the stored chunks could
            // plausibly hold it; a damaged size can't reserve more than that.
            const uint64_t plausible = std::min(storedLeft, fileSize - position) * (Header.Level == 0 ? 1 : 256);
            data.Bytes.reserve(std::min(contentSize, std::max<uint64_t>(plausible, 1u << 20)));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // The chunks are read until the content is complete, so an entry never
    // reads the chunk of the next one (a raw empty chunk included).
    uint64_t produced = 0;
    while (produced < contentSize) {
        uint32_t length = 0;
        if (storedLeft < 4 || fileSize - position < 4 || OS_SeekFile(Handle, static_cast<int64_t>(position), 0) < 0 ||
            !ReadExact(&length, 4))
            return false;
        position += 4;
        storedLeft -= 4;
        if (length < 1 || length > storedLeft || length > fileSize - position)
            return false;
        if (Header.Level == 0) {
            const uint64_t take = std::min<uint64_t>(length, contentSize - produced);
            uint8_t* to = direct;
            if (direct == nullptr) {
                data.Bytes.resize(produced + take);
                to = data.Bytes.data();
            }
            if (!ReadExact(to + produced, take)) {
                if (direct == nullptr)
                    data.Bytes.resize(produced);
                return false;
            }
            produced += take;
            if (take < length)
                return false; // a chunk longer than the entry
        } else if (!ReadBlock(length, data, contentSize, direct, produced)) {
            return false;
        }
        position += length;
        storedLeft -= length;
    }
    return true;
}

bool TDatFile::LoadEntry()
{
    if (Current < 0 || Current >= static_cast<int32_t>(Entries.size()))
        return false;
    TDatEntryData& data = EntryData[Current];
    if (data.Loaded)
        return !data.Failed;
    data.Loaded = true;
    data.Bytes.clear();
    data.Failed = !ReadChunks(nullptr);
    return !data.Failed;
}

std::string TDatFile::DamagedEntry() const
{
    for (size_t i = 0; i < EntryData.size() && i < Entries.size(); i++)
        if (EntryData[i].Loaded && EntryData[i].Failed)
            return DatEntryName(Entries[i]);
    return {};
}

TDatEntryData* TDatFile::EntryForReading(const std::string& name)
{
    if (!SelectEntry(name))
        return nullptr;
    LoadEntry();
    return &EntryData[Current];
}

uint32_t TDatFile::ReadRecords(const std::string& name, void* destination, int32_t index, int32_t count)
{
    if (!SelectEntry(name) || index < 0 || count <= 0)
        return 0;
    {
        // A whole entry read at once from its start (a map layer into the
        // caller's grid) goes straight into the destination: no second copy
        // of the content, and no fresh memory to fault in.
        // (A damaged entry then reads again through its buffer, and only
        // the bytes that could be read count.)
        TDatEntry& entry = Entries[Current];
        const uint64_t contentSize = ContentSize(entry);
        const uint64_t start = index != 0 ? uint64_t(index) * entry.ElementSize : entry.Cursor;
        if (!EntryData[Current].Loaded && start == 0 && contentSize > 0 &&
            uint64_t(count) * entry.ElementSize >= contentSize && ReadChunks(static_cast<uint8_t*>(destination))) {
            entry.Cursor = static_cast<uint32_t>(contentSize);
            return static_cast<uint32_t>(contentSize);
        }
    }
    // Otherwise (or when the entry turns out damaged) through its buffer.
    LoadEntry();
    TDatEntryData* data = &EntryData[Current];
    TDatEntry& entry = Entries[Current];
    const uint64_t end = data->Bytes.size();
    const uint64_t start = index != 0 ? uint64_t(index) * entry.ElementSize : entry.Cursor;
    if (start >= end)
        return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(count) * entry.ElementSize, end - start);
    std::memcpy(destination, data->Bytes.data() + start, n);
    entry.Cursor = static_cast<uint32_t>(start + n);
    return static_cast<uint32_t>(n);
}

void TDatFile::ReadLine(const std::string& name, std::string& text)
{
    text.clear();
    TDatEntryData* data = EntryForReading(name);
    if (data == nullptr)
        return;
    TDatEntry& entry = Entries[Current];
    const size_t end = data->Bytes.size();
    size_t position = entry.Cursor;
    while (position < end) {
        const uint8_t c = data->Bytes[position++];
        if (c == 13) {
            // CR LF is one line end; a CR alone is one too.
            if (position < end && data->Bytes[position] == 10)
                position++;
            break;
        }
        if (c > 13)
            text.push_back(static_cast<char>(c));
    }
    entry.Cursor = static_cast<uint32_t>(std::max<size_t>(position, entry.Cursor));
}

void TDatFile::ReadPChar(const std::string& name, std::string& text)
{
    text.clear();
    TDatEntryData* data = EntryForReading(name);
    if (data == nullptr)
        return;
    TDatEntry& entry = Entries[Current];
    const size_t end = data->Bytes.size();
    size_t position = entry.Cursor;
    while (position < end && data->Bytes[position] != 0)
        text.push_back(static_cast<char>(data->Bytes[position++]));
    if (position < end)
        position++; // the nul
    entry.Cursor = static_cast<uint32_t>(std::max<size_t>(position, entry.Cursor));
}

void TDatFile::ReadWide(const std::string& name, std::u16string& text)
{
    text.clear();
    TDatEntryData* data = EntryForReading(name);
    if (data == nullptr)
        return;
    TDatEntry& entry = Entries[Current];
    const size_t end = data->Bytes.size();
    size_t position = entry.Cursor;
    if (position >= end)
        return;
    if (end - position < 4) {
        entry.Cursor = static_cast<uint32_t>(end);
        return;
    }
    int32_t length;
    std::memcpy(&length, data->Bytes.data() + position, 4);
    position += 4;
    if (length > 0) {
        // A length the entry can't hold reads only what is there.
        const size_t take = std::min<size_t>(static_cast<size_t>(length), end - position);
        text.resize(take / 2);
        for (size_t i = 0; i < take / 2; i++)
            text[i] = static_cast<char16_t>(data->Bytes[position + 2 * i] | (data->Bytes[position + 2 * i + 1] << 8));
        position += take;
    }
    entry.Cursor = static_cast<uint32_t>(position);
}

bool TDatFile::EntryEOF() const
{
    if (Current < 0 || Current >= static_cast<int32_t>(Entries.size()))
        return true;
    const TDatEntry& entry = Entries[Current];
    const TDatEntryData& data = EntryData[Current];
    const uint64_t end = data.Loaded ? data.Bytes.size() : ContentSize(entry);
    return entry.Cursor >= end;
}

bool TDatFile::ReserveForWriting(uint64_t count)
{
    TDatEntry& entry = Entries[Current];
    TDatEntryData& data = EntryData[Current];
    if (!data.Loaded)
        LoadEntry(); // writing into an entry of an opened file keeps its content
    const uint64_t end = uint64_t{entry.Cursor} + count;
    if (end > UINT32_MAX)
        return false;
    if (end > data.Bytes.size()) {
        try {
            // A gap before the Cursor reads as zeros; the bytes from the
            // Cursor on are the caller's to write, so they are not filled
            // first (a save's world is tens of megabytes).
            if (entry.Cursor > data.Bytes.size())
                data.Bytes.resize(entry.Cursor, 0);
            data.Bytes.resize(end);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

bool TDatFile::WriteRecords(const std::string& name, const void* source, int32_t count, int32_t elementSize)
{
    if (count < 0 || elementSize < 0)
        return false;
    AddEntry(name);
    TDatEntry& entry = Entries[Current];
    // The content is ElementSize x ElementCount: one entry never mixes sizes.
    assert(entry.ElementCount == 0 || count == 0 || entry.ElementSize == uint32_t(elementSize));
    const uint64_t bytes = uint64_t(count) * uint32_t(elementSize);
    const uint64_t elements = uint64_t{entry.ElementCount} + uint32_t(count);
    if (elements > UINT32_MAX || elements * uint32_t(elementSize) > UINT32_MAX)
        return false;
    if (!ReserveForWriting(bytes))
        return false;
    if (bytes > 0)
        std::memcpy(EntryData[Current].Bytes.data() + entry.Cursor, source, bytes);
    entry.Cursor += static_cast<uint32_t>(bytes);
    entry.ElementCount = static_cast<uint32_t>(elements);
    entry.ElementSize = static_cast<uint32_t>(elementSize);
    Modified = true;
    return true;
}

bool TDatFile::WriteLine(const std::string& name, const std::string& text)
{
    AddEntry(name);
    TDatEntry& entry = Entries[Current];
    const std::string line = text + "\r\n";
    if (!ReserveForWriting(line.size()))
        return false;
    std::memcpy(EntryData[Current].Bytes.data() + entry.Cursor, line.data(), line.size());
    entry.Cursor += static_cast<uint32_t>(line.size());
    entry.ElementSize = static_cast<uint32_t>(EntryData[Current].Bytes.size());
    entry.ElementCount = 1;
    Modified = true;
    return true;
}

void TDatFile::ClearEntries()
{
    EntryData.clear();
    Entries.clear();
    Header.EntryCount = 0;
    Current = -1;
}

bool TDatFile::PackBlocks(std::vector<TDatBlock>& blocks, int32_t level)
{
    if (level == 0)
        return true;
    // A block of a megabyte or more is packed in pieces that end where
    // bzip2 ends its own blocks, side by side, and the pieces joined: the
    // bytes are one pass's. A save's world sections are megabytes of mostly
    // empty records, so many pieces hold the same bytes: those are packed
    // once.
    constexpr size_t SplitBytes = 1024 * 1024;
    constexpr size_t SameCandidates = 16; // earlier pieces compared with one
    struct TPackTask {
        size_t Block = 0;
        const uint8_t* Content = nullptr;
        size_t Length = 0;
        bool Piece = false;       // one bzip2 block of a split block
        size_t Same = SIZE_MAX;   // the earlier piece with the same bytes
        TByteBuffer Packed;
    };
    std::vector<TPackTask> tasks;
    std::vector<size_t> firstTask(blocks.size() + 1, 0);
    std::vector<size_t> packedPieces; // pieces packed themselves
    for (size_t k = 0; k < blocks.size(); k++) {
        firstTask[k] = tasks.size();
        const TDatBlock& block = blocks[k];
        std::vector<size_t> starts;
        if (block.Length >= SplitBytes)
            starts = BzBlockStarts(block.Content, block.Length, level);
        if (starts.size() <= 1) {
            tasks.push_back({k, block.Content, block.Length, false, SIZE_MAX, {}});
            continue;
        }
        for (size_t p = 0; p < starts.size(); p++) {
            const size_t to = p + 1 < starts.size() ? starts[p + 1] : block.Length;
            TPackTask task{k, block.Content + starts[p], to - starts[p], true, SIZE_MAX, {}};
            size_t compared = 0;
            for (auto earlier = packedPieces.rbegin(); earlier != packedPieces.rend() && compared < SameCandidates;
                 ++earlier) {
                const TPackTask& other = tasks[*earlier];
                if (other.Length != task.Length)
                    continue;
                compared++;
                if (std::memcmp(other.Content, task.Content, task.Length) == 0) {
                    task.Same = *earlier;
                    break;
                }
            }
            if (task.Same == SIZE_MAX)
                packedPieces.push_back(tasks.size());
            tasks.push_back(std::move(task));
        }
    }
    firstTask[blocks.size()] = tasks.size();

    std::vector<size_t> work;
    for (size_t t = 0; t < tasks.size(); t++)
        if (tasks[t].Same == SIZE_MAX)
            work.push_back(t);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto pack = [&] {
        try {
            for (size_t w = next++; w < work.size() && !failed.load(); w = next++) {
                TPackTask& task = tasks[work[w]];
                TByteBuffer& into = task.Piece ? task.Packed : blocks[task.Block].Packed;
                uint32_t stored = 0;
                if (!BzCompressAppend(task.Content, task.Length, level, into, stored))
                    failed.store(true);
            }
        } catch (const std::bad_alloc&) {
            failed.store(true);
        }
    };
    // The bytes are the same whatever the number of threads.
    uint64_t total = 0;
    for (const TDatBlock& block : blocks)
        total += block.Length;
    constexpr uint64_t ParallelPackBytes = 512 * 1024;
    const size_t workers =
        total < ParallelPackBytes ? 1 : std::min<size_t>(work.size(), static_cast<size_t>(std::min(UsableProcessors(), 8)));
    const size_t helpers = workers > 1 ? workers - 1 : 0;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < helpers; t++) {
        try {
            threads.emplace_back(pack);
        } catch (const std::system_error&) {
            break; // the calling thread packs what no helper took
        }
    }
    pack();
    for (std::thread& thread : threads)
        thread.join();
    if (failed.load())
        return false;
    for (size_t k = 0; k < blocks.size(); k++) {
        if (!tasks[firstTask[k]].Piece)
            continue;
        std::vector<TBzPiece> pieces;
        for (size_t t = firstTask[k]; t < firstTask[k + 1]; t++) {
            const TByteBuffer& packed = tasks[tasks[t].Same == SIZE_MAX ? t : tasks[t].Same].Packed;
            pieces.push_back({packed.data(), packed.size(), 1});
        }
        TDatBlock& block = blocks[k];
        if (!BzJoinStreams(pieces, level, block.Packed)) {
            // Pieces bzip2 did not cut as foreseen: one pass, as ever.
            uint32_t stored = 0;
            if (!BzCompressAppend(block.Content, block.Length, level, block.Packed, stored))
                return false;
        }
    }
    return true;
}

bool TDatFile::Save(uint8_t mode, const std::string& fileName)
{
    const TPackMode packMode = DecodePackMode(mode);
    if (!packMode.Write || (packMode.OnlyWhenModified && !Modified)) {
        CloseHandle();
        return true;
    }
    // An entry of an opened file that was never read is loaded now, while
    // the handle is open, so a rewrite never writes an entry it didn't have.
    const int32_t selected = Current;
    bool ok = true;
    for (size_t i = 0; i < Entries.size(); i++) {
        Current = static_cast<int32_t>(i);
        ok = LoadEntry() && ok;
    }
    Current = selected;
    CloseHandle();
    if (!ok)
        return false; // a damaged entry would be written as if it were whole
    if (!fileName.empty())
        FileName = fileName;

    int32_t level = packMode.Level;
    if (level == 10) {
        level = Header.Level & 0x0F;
        if (level > 9)
            level = ValidBzLevel(level);
        if (BlockSizeKB == 0)
            BlockSizeKB = Header.BlockKB;
    }
    std::memcpy(Header.Magic, DatMagic, 4);
    // The header holds 16 bits: cut the chunks the header describes.
    Header.BlockKB = static_cast<uint16_t>(std::min<uint32_t>(BlockSizeKB, 0xFFFF));
    Header.Level = static_cast<uint8_t>(level);
    Header.DirOffset = sizeof(TDatHeader);
    Header.EntryCount = static_cast<uint32_t>(Entries.size());

    const uint64_t dirBytes = uint64_t{Header.EntryCount} * sizeof(TDatEntry);
    uint64_t offset = sizeof(TDatHeader) + dirBytes;
    if (offset > UINT32_MAX)
        return false;
    TByteBuffer out;
    try {
        out.reserve(offset);
        const uint8_t* header = reinterpret_cast<const uint8_t*>(&Header);
        out.insert(out.end(), header, header + sizeof Header);
        out.resize(offset, 0); // the directory, filled in below

        std::vector<TDatEntry> directory = Entries;
        const uint64_t b = uint64_t{Header.BlockKB} * 1024;
        // Every entry's content cut into its blocks, in file order.
        std::vector<TDatBlock> blocks;
        std::vector<size_t> firstBlock(directory.size() + 1, 0);
        for (size_t i = 0; i < directory.size(); i++) {
            firstBlock[i] = blocks.size();
            TByteBuffer& bytes = EntryData[i].Bytes;
            const uint64_t s = ContentSize(directory[i]);
            if (bytes.size() < s)
                bytes.resize(s, 0);
            if (b > 0 && s > b) {
                for (uint64_t k = 0; k * b <= s; k++)
                    blocks.push_back({bytes.data() + k * b, static_cast<uint32_t>(std::min(b, s - k * b)), {}});
            } else {
                blocks.push_back({bytes.data(), static_cast<uint32_t>(s), {}});
            }
        }
        firstBlock[directory.size()] = blocks.size();
        ok = PackBlocks(blocks, level);
        for (size_t i = 0; ok && i < directory.size(); i++) {
            TDatEntry& entry = directory[i];
            entry.Offset = static_cast<uint32_t>(offset);
            uint64_t storedSize = 0;
            for (size_t k = firstBlock[i]; k < firstBlock[i + 1]; k++) {
                const TDatBlock& block = blocks[k];
                const uint32_t stored = level == 0 ? block.Length : static_cast<uint32_t>(block.Packed.size());
                const uint8_t* storedBytes = level == 0 ? block.Content : block.Packed.data();
                const uint8_t* length = reinterpret_cast<const uint8_t*>(&stored);
                out.insert(out.end(), length, length + 4);
                out.insert(out.end(), storedBytes, storedBytes + stored);
                storedSize += 4 + uint64_t{stored};
                if (OnBlockWritten)
                    OnBlockWritten();
            }
            ok = storedSize <= UINT32_MAX && offset + storedSize <= UINT32_MAX;
            entry.StoredSize = static_cast<uint32_t>(storedSize);
            offset += storedSize;
        }
        if (!ok)
            return false;
        if (dirBytes > 0)
            std::memcpy(out.data() + sizeof(TDatHeader), directory.data(), dirBytes);
        if (!OS_WriteFileAtomic(FileName, out.data(), out.size()))
            return false;
        Entries = std::move(directory);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The buffers go once the file holds them; after a failure they stay, so
    // the caller can try again.
    for (TDatEntryData& data : EntryData) {
        TByteBuffer().swap(data.Bytes);
        data.Loaded = false;
    }
    return true;
}
