// render_check's map scene modes:
//   map        the sample scenario built as a new game's loading builds it,
//              over the town at the daylight of a minute, through the whole
//              "MAP" pipeline (1280 x 1024 unless a size is given); with a
//              close-up file also the hero's army from near by; each further
//              minute draws the same view again and reports its brightness
//              and colour
//   minimap    the mini-map's picture of the sample scenario as the game
//              loading renders it, with probes of open water and open land
//   minimap-cull  the mini-map at a size below the screen's, compared with
//              the same picture drawn with every instance's culling off
//   map-cover  the cover of library models on a small generated map
//   daylight   a 24-hour strip of the map's clear colour and the sun's height
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs the mode named scene and writes its picture to out (when given);
// false when scene is none of these modes. minutes: the map's times of day,
// the first one's frame the picture; moreOuts: the pictures of the map's
// further minutes, in their order.
bool RenderCheckMap(const std::string& scene, const std::string& out, const std::vector<int32_t>& minutes,
                    const std::string& closeUp, const std::vector<std::string>& moreOuts);

// The map mode (RenderCheck_SampleMap.cpp); false when a picture cannot be
// written.
bool SampleMap(const std::string& out, const std::vector<int32_t>& minutes, const std::string& closeUp,
               const std::vector<std::string>& moreOuts);
// The minimap mode (RenderCheck_SampleMap.cpp).
bool SampleMiniMap(const std::string& out);
// The minimap-cull mode (RenderCheck_SampleMap.cpp).
bool SampleMiniMapCulling(const std::string& out);
// Pixels 0xRRGGBB from the top row as a TGA file.
bool WriteMapPicture(const std::string& file, int width, int height, const std::vector<uint32_t>& pixels);
