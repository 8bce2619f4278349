#include "app/ad_tiles.h"

#include "app/build_config.h"
#include "app/picture_box.h"
#include "app/shell_services.h"
#include "inet/inet.h"
#include "sandbox/sandbox.h"

#include <string>

namespace kesmora {
namespace {

// The record of tile n as text: the body cut at its first zero byte.
Text FetchAdRecord(int n) {
    return ToText(InetFetch(AdRecordAddress(n)));
}

// Records and pictures are read in the sandbox helper, started on first use and kept
// for the program's life.
ContentSandbox& TileSandbox() {
    static ContentSandbox sandbox;
    return sandbox;
}

} // namespace

Text AdRecordAddress(int n) {
    return Concat(
        {GetBuildConfig().adHost, "/api/ad_website.php?id=", Text(std::to_string(n).c_str())});
}

void LoadAdTiles(const AdTileBoxes& tiles) {
    ContentSandbox& sandbox = TileSandbox();
    for (int n = 1; n <= 8; ++n) {
        const AdRecordValues record = sandbox.ReadRecord(FetchAdRecord(n));
        const Bytes pictureBytes = HttpGetFile(record.picture);
        if (PictureBox* box = tiles[static_cast<std::size_t>(n - 1)])
            box->setTilePicture(sandbox.DecodePicture(pictureBytes));
    }
    PumpIfInputPending();
}

void OpenAdTile(int n) {
    OpenInBrowser(TileSandbox().ReadRecord(FetchAdRecord(n)).site);
}

} // namespace kesmora
