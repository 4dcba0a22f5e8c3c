// Running text on the pictures: DejaVu glyphs drawn with FreeType (from the
// build's DejaVu folder; a missing font stops the generator), words
// wrapped to a width, in any script the fonts hold (the tutorial pages carry
// their explanations in English and in Russian). The block font of ArtFont
// stays for titles and captions.
#pragma once

#include <string>

#include "tools/artgen/canvas/ArtCanvas.h"

namespace ArtText {

enum class TFace { Regular, Bold };

// The width in pixels of one line of UTF-8 text at the given pixel size.
float LineWidth(const std::string& utf8, int pixels, TFace face = TFace::Regular);

// Draws the UTF-8 text from (x, y) (the top of its first line), wrapped at
// blanks to lines no wider than width; "\n" starts a new paragraph. Returns
// the height the lines took (line spacing 1.3 of the size, 0.4 of a line
// more between paragraphs).
float DrawWrapped(TArtCanvas& canvas, const std::string& utf8, float x, float y, float width, int pixels,
                  TArtColour colour, TFace face = TFace::Regular);

} // namespace ArtText
