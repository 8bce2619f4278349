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

// What a program printed on stdout and how it ended (a wait status).
struct Finished {
    std::string output;
    int status = -1;
};
// What a program's kernel lets it do with user namespaces.
enum class UserNamespaces {
    kAsTheMachine,
    // Under a filter that refuses unshare, as on a kernel without user namespaces.
    kNone,
    // Run as root without CAP_SETFCAP (out of the bounding set): unshare succeeds, and
    // the kernel refuses the new namespace a map of root, as a security module that
    // restricts user namespaces refuses the map. Needs root.
    kMapRefused,
};

// Runs `argv` to its end (killed after `limitMs`).
Finished RunToEnd(const std::vector<std::string>& argv, UserNamespaces userNamespaces, int limitMs);

// Makes the rest of this process's life, and its children's, as `userNamespaces` says.
// False when it could not. Only async-signal-safe calls: for a forked child.
bool LimitUserNamespaces(UserNamespaces userNamespaces);

// Makes a root of this process's own, in a mount namespace of its own, as a container
// could give it: a file system at `scratch` (a folder) with the machine's /usr, /etc,
// /dev and /proc bound in and its links to /usr, `program` copied to /kesmora-sandbox,
// and /tmp a plain file, on which nothing can be mounted. False when it could not be
// made (it needs root). For a forked child.
bool EnterRootWithoutTmpFolder(const std::string& scratch, const std::string& program);

// Every thread of process `pid` and of its descendants, as "<pid>/task/<tid>" under /proc.
std::vector<std::string> ThreadsOfTree(pid_t pid);
// The value of `field` ("Seccomp") in /proc/<thread>/status; empty when not there.
std::string StatusField(const std::string& thread, const std::string& field);

} // namespace kesmora::test
