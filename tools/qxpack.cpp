// qxpack: packs and unpacks "QXpf" files and looks into "GBDF" containers,
// for people building data and for tests.
//
//   qxpack pack <in> <out> [level 1..9] [block KB]   any file to a QXpf file
//   qxpack unpack <in> <out>                          a QXpf (or raw) file to raw bytes
//   qxpack list <container>                           entries of a GBDF file with their sizes
//   qxpack dump <container> <entry> [out]             an entry's bytes (to stdout without out)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/QX9_System_DatFile.h"
#include "engine/files/QX9_System_ZipFile.h"
#include "tools/ToolArgs.h"

namespace {

// Runs one of four commands on the full argument list, so args[1] is the command and its operands
// start at args[2]. Pack and Unpack both open the input as a TZipFile and let Close write the
// output, its first argument choosing the form. List and Dump read a container through TDatFile
// and finish with Save(0). Exit codes are 0 for success, 1 for a failed or damaged file, and 2 for
// bad arguments.
constexpr const char* Tool = "qxpack";

// A failed write through the pack file, with the reason when one is known.
int CantWrite(const std::string& path)
{
    // Meaningful only if the caller cleared errno just before the write; otherwise an older error
    // would be given as the reason.
    if (errno != 0)
        std::fprintf(stderr, "qxpack: can't write %s: %s\n", path.c_str(), std::strerror(errno));
    else
        std::fprintf(stderr, "qxpack: can't write %s\n", path.c_str());
    return 1;
}

int Usage()
{
    std::fprintf(stderr, "usage:\n"
                         "  qxpack pack <in> <out> [level 1..9] [block KB]\n"
                         "  qxpack unpack <in> <out>\n"
                         "  qxpack list <container>\n"
                         "  qxpack dump <container> <entry> [out]\n");
    return 2;
}

// Opens a file that must exist (Open would take a missing one as new).
bool OpenExisting(TZipFile& zip, const std::string& path)
{
    zip.Open(path, 0);
    // Damage is not tested here because callers treat it differently: Pack warns and carries on,
    // while Unpack writes its output and then exits with 1.
    if (!zip.NewFile)
        return true;
    std::fprintf(stderr, "qxpack: can't read %s\n", path.c_str());
    zip.Close(0);
    return false;
}

bool OpenContainer(TDatFile& dat, const std::string& path)
{
    if (dat.Open(path))
        return true;
    std::fprintf(stderr, "qxpack: %s is not a readable GBDF file\n", path.c_str());
    return false;
}

int Pack(const std::vector<std::string>& args)
{
    uint64_t level = 9;
    uint64_t blockKB = 0;
    if (args.size() < 4 || args.size() > 6)
        return Usage();
    // Arguments are positional, so a block size can be given only after a level. The size tests
    // come first and keep args[4] and args[5] from being read when absent.
    if ((args.size() >= 5 && !ToolArgs::ParseArgument(Tool, "the level", args[4], 1, 9, level)) ||
        (args.size() == 6 && !ToolArgs::ParseArgument(Tool, "the block size in KB", args[5], 0, 0xFFFF, blockKB)))
        return 2;
    TZipFile zip;
    if (!OpenExisting(zip, args[2]))
        return 1;
    if (zip.Damaged)
        std::fprintf(stderr, "qxpack: %s is damaged; packing what could be read\n", args[2].c_str());
    // Set between Open and Close, since Close does the packing.
    zip.BlockSizeKB = static_cast<uint32_t>(blockKB);
    const uint32_t size = zip.Size;
    errno = 0;
    // The level, at most 9, stays below the 0x40 bit it is combined with: level 9 gives 0x49.
    if (!zip.Close(static_cast<uint8_t>(0x40 | level), args[3]))
        return CantWrite(args[3]);
    // Cleared again so that an error left over from the file write is not taken for one of stdout.
    errno = 0;
    std::printf("%u bytes packed at level %u, block %u KB\n", size, static_cast<unsigned>(level),
                static_cast<unsigned>(blockKB));
    return ToolArgs::FinishStdout(Tool) ? 0 : 1;
}

int Unpack(const std::vector<std::string>& args)
{
    if (args.size() != 4)
        return Usage();
    TZipFile zip;
    if (!OpenExisting(zip, args[2]))
        return 1;
    // The flags and size are copied while the file is still open, because Close comes before they
    // are reported.
    const bool damaged = zip.Damaged;
    const bool packed = zip.Packed;
    const uint32_t size = zip.Size;
    errno = 0;
    if (!zip.Close(16, args[3]))
        return CantWrite(args[3]);
    errno = 0;
    std::printf("%u bytes%s\n", size, packed ? "" : " (the file was not packed)");
    if (!ToolArgs::FinishStdout(Tool))
        return 1;
    // Reported last, once the readable part has been written, and still an exit code of 1 so that
    // scripts notice.
    if (damaged) {
        std::fprintf(stderr, "qxpack: %s is damaged; wrote what could be unpacked\n", args[2].c_str());
        return 1;
    }
    return 0;
}

int List(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return Usage();
    TDatFile dat;
    if (!OpenContainer(dat, args[2]))
        return 1;
    errno = 0;
    std::printf("level %u, block %u KB, %u entries\n", unsigned{dat.Header.Level}, unsigned{dat.Header.BlockKB},
                unsigned{dat.Header.EntryCount});
    std::printf("%-40s %12s %12s %16s %12s\n", "entry", "element", "count", "bytes", "stored");
    for (const TDatEntry& entry : dat.Entries) {
        const uint32_t elementSize = entry.ElementSize;
        const uint32_t elementCount = entry.ElementCount;
        // The product is formed in 64 bits: 70000 elements of 70000 bytes make 4900000000, more
        // than 32 bits hold.
        std::printf("%-40s %12u %12u %16llu %12u\n", DatEntryName(entry).c_str(), elementSize, elementCount,
                    static_cast<unsigned long long>(uint64_t{elementSize} * elementCount),
                    static_cast<uint32_t>(entry.StoredSize));
    }
    dat.Save(0);
    return ToolArgs::FinishStdout(Tool) ? 0 : 1;
}

int Dump(const std::vector<std::string>& args)
{
    if (args.size() != 4 && args.size() != 5)
        return Usage();
    TDatFile dat;
    if (!OpenContainer(dat, args[2]))
        return 1;
    if (!dat.SelectEntry(args[3])) {
        std::fprintf(stderr, "qxpack: no entry %s\n", args[3].c_str());
        return 1;
    }
    // A false result does not stop the command; the bytes that were recovered are still written
    // and the damage is reported at the end.
    const bool whole = dat.LoadEntry();
    // Current is the entry chosen by SelectEntry, so the selection must come first.
    const TByteBuffer& bytes = dat.EntryData[dat.Current].Bytes;
    bool written;
    if (args.size() == 5) {
        written = ToolArgs::WriteOutput(Tool, args[4], bytes.data(), bytes.size());
    } else {
        errno = 0;
        // An empty entry writes nothing and is no error. No summary line is printed here, so
        // stdout carries just the entry's bytes and can be piped.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        written = ToolArgs::FinishStdout(Tool);
    }
    dat.Save(0);
    // A failed write is handled before the damage message, which states that the bytes were
    // written.
    if (!written)
        return 1;
    if (!whole) {
        std::fprintf(stderr, "qxpack: entry %s is damaged; wrote the %zu bytes that could be read\n", args[3].c_str(),
                     bytes.size());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    // Guards the read of args[1]; an unknown command ends in the same usage text.
    if (args.size() < 2)
        return Usage();
    const std::string& command = args[1];
    if (command == "pack")
        return Pack(args);
    if (command == "unpack")
        return Unpack(args);
    if (command == "list")
        return List(args);
    if (command == "dump")
        return Dump(args);
    return Usage();
}
