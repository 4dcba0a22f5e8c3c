// A resource compiled into the program, as the generated resource files
// declare it. Kept apart from zorTools.h so that the many generated files
// (one per resource and program) compile without the reporter's headers.
#pragma once

#include <cstddef>
#include <cstdint>

struct TZorResource {
    const char16_t* Type;
    const char16_t* Name;
    const uint8_t* Data;
    size_t Size;
    const TZorResource* Next = nullptr;
};
// Links the resource into the table; its storage must live for the program.
void RegisterZorResource(TZorResource& resource);
