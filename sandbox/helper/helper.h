// The sandbox helper's parts: what it reads (records, pictures), how it warms up, how
// it confines itself and how it serves the program.
//
// The order is fixed by the kernel: namespaces (and Landlock, where they are missing)
// need a process with one thread, so they come first; the engine and the picture
// readers then load what they need from files; the resource limits, the empty root
// and the system-call filter (synchronised onto every thread) come last.
#pragma once

#include "common/text.h"
#include "sandbox/sandbox.h"

#include <sys/types.h>

#include <string>
#include <vector>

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

// Says it is ready, with the layers that hold besides the filter (kConfined* bits), then
// answers requests on the channel (stdin and stdout) until it closes; the exit status.
int Serve(char layers);

// Processor time a helper may use in its life; it ends itself between items after
// half of it, so that the hard limit strikes only an item that runs away.
inline constexpr int kHelperCpuSeconds = 60;

// Which confinement layers hold, as the self-check reports them.
struct Layers {
    bool namespaces = false;   // own user, network, IPC and mount namespaces
    bool pidNamespace = false; // the serving process is alone in a PID namespace
    bool emptyRoot = false;    // the file system is an empty read-only folder
    bool landlock = false;     // no file rights (where namespaces are missing)
    bool limits = false;       // address space, CPU time, descriptors, file size, no core
    bool filter = false;       // the system-call allow-list on every thread
};

// Namespaces: new user (this user as root in it, for the mount steps below), network,
// IPC, mount and PID namespaces. False where the kernel refuses: then at most a user
// namespace without a map was entered, which leaves the process as able to start
// threads and as confined by Landlock as before. The process must have one thread.
bool EnterNamespaces();

// After EnterNamespaces: forks once so that the serving process is the first of its
// PID namespace. Returns in the child. The parent becomes the keeper: it drops the
// channel, confines itself to waiting and ends with the child's status (128 + signal
// when the child was killed), and its end kills the child. False when fork failed.
bool ForkIntoPidNamespace();

// Inside our mount namespace: an empty read-only folder becomes the root of every
// thread, so that no path leads anywhere. False when it could not be done.
bool EmptyRoot();

// Where namespaces are missing: Landlock, thread by thread. Before any thread starts,
// `readOnly`: nothing may be written, made or removed anywhere (the engine still reads
// its files while warming up); after warming up, on the calling thread, no file rights
// at all. False where the kernel has no Landlock.
bool RestrictFiles(bool readOnly);

// The resource limits: address space over what is in use, CPU time, descriptors, file
// size, no core. False when one could not be set.
bool SetLimits();

// The allow-list (see syscall_policy.cpp), loaded on every thread of the process. Calls
// that code is known to try and cope without (or that the self-check probes) fail with
// EPERM; every other call, and any call through another architecture's entry, kills
// the process. False when it could not be loaded on every thread.
bool LoadSyscallPolicy();

// The keeper's filter: it may only wait for its child and end.
bool LoadKeeperPolicy();

// The parent's death ends this process from now on. False when the parent is gone
// already, as told by `parentEnd` (a descriptor whose other end only the parent holds;
// -1: not looked at).
bool DieWithParent(int parentEnd);

// `kesmora-sandbox --self-check`: which layers hold, then each call of a table made on
// every thread of the process with its outcome ("name=refused" or "name=allowed"),
// one line per thread; then, on the serving thread, a call that kills the process: an
// unknown call number, or with `x32` a call through the x32 entry point. `threads` were
// listed before confinement; `parent` is the process that started the helper, as it
// saw it before any namespace.
struct OwnThread {
    pid_t tid = 0;
    // False for a thread that blocks every signal (a sanitizer runtime's own): no probe
    // can run on it, and the self-check says so ("not probed").
    bool takesProbes = true;
};
void SelfCheck(const Layers& layers, const std::vector<OwnThread>& threads, pid_t parent, bool x32);

// This process's threads, read from /proc (before the files are shut).
std::vector<OwnThread> OwnThreads();

} // namespace kesmora::sandbox
