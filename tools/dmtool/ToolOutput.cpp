/*
 * Turns numbers and wide texts into strings, writes lines to standard output and runs bytes
 * through a CRC register.
 */
#include "tools/dmtool/ToolOutput.h"

#include <cstdio>

#include "engine/QX9_System.h"
#include "platform/os/OS.h"

std::string Num(int64_t value)
{
    return std::to_string(value);
}

std::string Utf8(const std::u16string& text)
{
    return OS_WideToMultiByte(CP_UTF8, text);
}

void Print(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

uint32_t Crc(uint32_t crc, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = Crc32Update(bytes[i], crc);
    // Returned without inverting, so the next block can continue from it.
    return crc;
}
