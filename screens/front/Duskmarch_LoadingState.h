// The start-up loading's state: the loader's stage, the measured amounts and
// the bar, the window and its tips. Written by the loading
// (screens/front/Duskmarch_Loading.cpp) only.
//
// Threads: the loader thread writes Stage and the amounts; the window reads
// them on the main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_Loading.h"

struct TLoadingState {
    std::atomic<TLoaderThreadState> Stage{TLoaderThreadState::NotStarted};
    int64_t Baseline = 0;
    int64_t Expected = 0;
    int64_t BytesProgress = 0;
    int32_t BarSprite = -1;
    int32_t BarShown = 0; // the pixels the bar shows
    TGUI_GraphicWindow* Window = nullptr;
    TGUI_StringList* TipList = nullptr;
};
extern TLoadingState LoadingState;
