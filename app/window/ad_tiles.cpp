/*
 * Builds each tile's record address from the configured host. Each record and picture is fetched
 * and read through the content worker's sandbox, and the result is handed to a delivery callback
 * or to the browser.
 */
#include "app/window/ad_tiles.h"

#include "app/core/build_config.h"
#include "app/platform_hooks/desktop_opener.h"
#include "app/window/content_worker.h"
#include "inet/inet.h"
#include "sandbox/sandbox.h"

#include <string>

namespace kesmora {
namespace {

// The record of tile n as text: the body cut at its first zero byte.
Text FetchAdRecord(int n) {
    return ToText(InetFetch(AdRecordAddress(n)));
}

} // namespace

Text AdRecordAddress(int n) {
    return Concat(
        {GetBuildConfig().adHost, "/api/ad_website.php?id=", Text(std::to_string(n).c_str())});
}

void LoadAdTiles(const TileDelivery& deliver) {
    ContentSandbox& sandbox = ContentWorker::Instance().Sandbox();
    // The tiles are handled one after another on the calling thread, so a slow tile delays every
    // tile after it.
    for (int n = 1; n <= 8; ++n) {
        const AdRecordValues record = sandbox.ReadRecord(FetchAdRecord(n));
        const Bytes pictureBytes = HttpGetFile(record.picture);
        deliver(n, sandbox.DecodePicture(pictureBytes));
    }
}

void OpenAdTile(int n) {
    ContentWorker& worker = ContentWorker::Instance();
    // Capturing worker by reference holds because the instance is created by new and never
    // deleted.
    worker.Post([n, &worker] {
        const Text site = worker.Sandbox().ReadRecord(FetchAdRecord(n)).site;
        // site is copied into the delivery, so the window thread opens it after this job has
        // finished.
        worker.Deliver([site] { OpenInBrowser(site); });
    });
}

} // namespace kesmora
