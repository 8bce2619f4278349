// Arbitrary bytes as a reply of the sandbox helper, read both as a record reply and as
// a picture reply. Nothing may crash or read out of bounds; what is accepted holds
// only values a tile can show, and is exactly what the helper's own encoder would have
// sent for it (nothing unread, nothing read two ways).
#include "sandbox/protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace kesmora;

void CheckRecord(std::string_view reply) {
    AdRecordValues values;
    if (!sandbox::DecodeRecordReply(reply, &values))
        return;
    if (values.picture.size() > kMaxRecordValue || values.site.size() > kMaxRecordValue)
        std::abort();
    if (sandbox::EncodeRecordReply(values) != reply)
        std::abort();
}

void CheckFrame(const TileFrame& frame) {
    if (frame.width < 1 || frame.width > kTileWidth || frame.height < 1 ||
        frame.height > kTileHeight || frame.delayMs < 0 || frame.delayMs > kMaxFrameDelayMs)
        std::abort();
    if (frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height)
        std::abort();
}

void CheckPicture(std::string_view reply) {
    TilePicture picture;
    if (!sandbox::DecodePictureReply(reply, &picture))
        return;
    if (picture.frames.size() > static_cast<std::size_t>(kMaxTileFrames) || picture.loopCount < -1)
        std::abort();
    for (const TileFrame& frame : picture.frames)
        CheckFrame(frame);
    if (sandbox::EncodePictureReply(picture) != reply)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    CheckRecord(reply);
    CheckPicture(reply);
    return 0;
}
