#pragma once
// What the harness's commands print: numbers, texts and checksums in one
// form for every command.

#include <cstddef>
#include <cstdint>
#include <string>

std::string Num(int64_t value);
// A wide text as UTF-8.
std::string Utf8(const std::u16string& text);
// One line on standard output.
void Print(const std::string& line);
// The CRC-32 register after the bytes (the caller starts it and inverts it
// at the end as its format says).
uint32_t Crc(uint32_t crc, const void* data, size_t size);
