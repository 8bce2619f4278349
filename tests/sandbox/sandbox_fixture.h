// What the sandbox tests share: pictures made with ImageMagick or by hand, and a look
// at this process's descriptors and child processes.
#pragma once

#include "common/text.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace kesmora::test {

// Runs `convert` with `arguments` (the last one the output file, in `folder`) and gives
// the file's bytes; empty when it failed.
Bytes Convert(const std::string& folder, const std::vector<std::string>& arguments);

// A real decompression bomb: a 1-bit grey PNG of width x height whose every row is
// zeros, a few hundred KiB compressed.
Bytes MakeZeroPng(int width, int height);

// An animated GIF of `frames` frames, width x height each, alternately red and blue,
// `delayCs` hundredths of a second apart, looping for ever. Written here: ImageMagick
// takes minutes over hundreds of frames.
Bytes MakeAnimatedGif(int width, int height, int frames, int delayCs);

// The open descriptors of this process.
int OpenDescriptors();
// The processes whose parent is this one, zombies included.
std::vector<pid_t> ChildProcesses();
// True once process `pid` is a zombie or gone (at most `limitMs`).
bool WaitUntilEnded(pid_t pid, int limitMs);

} // namespace kesmora::test
