// Duskmarch_MiniMap: the small top-down map drawn from the map scene's
// mini-map texture. It shows in the map's scroll (fixed mode: following the
// player's army, 200 world units across) and in the journal (free mode:
// zoom 1 to 3.5 and dragging), with the icons of the armies and buildings
// the player may see, their names and coats, the tracked quests' markers,
// the hero's marker and the outline of the camera's view.
// What only the map's own files use is in Duskmarch_MiniMap_Private.h.
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

void JournalScreen_CreateMiniMap();
void BuildMiniMapIcons();
// The icons' name labels go; they are made again when next drawn. Main
// thread.
void FreeMiniMapNames();
