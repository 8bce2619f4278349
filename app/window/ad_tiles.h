// The eight advertisement tiles above the web view: each shows the picture its record
// names and opens the record's "site" when pressed. Records and pictures are fetched
// anew every time; the window keeps only the pictures in the boxes.
#pragma once

#include "common/text.h"
#include "sandbox/sandbox.h"

#include <array>
#include <functional>

namespace kesmora {

class PictureBox;

// The boxes 图片框1 to 图片框8, tile N at index N - 1.
using AdTileBoxes = std::array<PictureBox*, 8>;

// AdHost + "/api/ad_website.php?id=" + n.
Text AdRecordAddress(int n);

// Takes a tile's decoded picture (on the worker thread).
using TileDelivery = std::function<void(int n, TilePicture picture)>;

// On the content worker (app/window/content_worker.h): for tiles 1 to 8 in order, fetches the
// record, reads its "picture", fetches that and delivers it; a failure anywhere
// delivers no frames, so the box is left without a picture (the placeholder is
// replaced in every case). Records and pictures are read in the content sandbox: one
// that crashes or hangs there costs its tile, at most two seconds, never the program.
void LoadAdTiles(const TileDelivery& deliver);

// Posts to the content worker: fetch tile n's record again, read it in the sandbox and
// hand its "site" to the browser from the window thread (an empty or non-web address
// goes nowhere). Returns at once; presses are served one after the other.
void OpenAdTile(int n);

} // namespace kesmora
