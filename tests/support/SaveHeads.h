// A saved game written by the program under test opened for reading, and
// its head, for the play tests that check what the save window and Continue
// will show or what the world held.
#pragma once

#include <string>

#include "engine/files/QX9_System_DatFile.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "tests/support/TestSupport.h"

// The save file at path opened through a copy under a plain name in work
// (the reader takes the program's path form); false when the file is
// missing or not a container.
inline bool OpenSaveCopy(TTempFolder& work, const std::string& path, TDatFile& save)
{
    const std::string bytes = ReadWholeFile(path);
    return !bytes.empty() && save.Open(OS_ToProgramPath(work.WriteFile("copy.sav", bytes)));
}

// The head of the save file at path; false when the file is missing or its
// head can't be read.
inline bool ReadSaveHeadOf(TTempFolder& work, const std::string& path, TSaveHead& head)
{
    TDatFile save;
    if (!OpenSaveCopy(work, path, save))
        return false;
    head = {};
    return ReadSaveHead(save, head);
}
