// The head of a saved game written by the program under test, for the play
// tests that check what the save window and Continue will show.
#pragma once

#include <string>

#include "engine/QX9_System_DatFile.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "tests/support/TestSupport.h"

// The head of the save file at path, read through a copy under a plain name
// in work (the reader takes the program's path form); false when the file is
// missing or its head can't be read.
inline bool ReadSaveHeadOf(TTempFolder& work, const std::string& path, TSaveHead& head)
{
    const std::string bytes = ReadWholeFile(path);
    if (bytes.empty())
        return false;
    TDatFile save;
    if (!save.Open(OS_ToProgramPath(work.WriteFile("head.sav", bytes))))
        return false;
    head = {};
    return ReadSaveHead(save, head);
}
