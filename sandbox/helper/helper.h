// The sandbox helper's parts: what it reads (records, pictures), how it warms up and
// how it confines itself.
#pragma once

#include "common/text.h"
#include "sandbox/sandbox.h"

#include <string>

namespace kesmora::sandbox {

// GetText("picture") and GetText("site") after Parse(record), with one JsonObject kept
// for the helper's life (every Parse starts a fresh engine).
AdRecordValues ReadRecordValues(const Text& record);

// The picture's format told by its first bytes, decoded under the allocation limit and
// clipped to the tile's top-left 345 x 100 pixels. A GIF gives its frames (at most
// kMaxTileFrames) with their delays; an icon or cursor its first image. Bytes that do
// not decode as their format give no frames.
TilePicture DecodeTilePicture(const Bytes& bytes);

// Runs the engine and every picture reader once, so that whatever they load from files
// (libraries, plugins, time-zone data) is loaded before the files are shut.
void WarmUp();

// Processor time a helper may use in its life; it ends itself between items after
// half of it, so that the hard limit strikes only an item that runs away.
inline constexpr int kHelperCpuSeconds = 60;

// Resource limits, then the system-call filter: no sockets, no file opens, no new
// processes, no programs. False when the filter could not be installed.
bool Confine();

// After Confine: what this process may still do, one "name=result" word each, for the
// self-check (`kesmora-sandbox --self-check`).
std::string DescribeConfinement();

} // namespace kesmora::sandbox
