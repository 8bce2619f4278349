// The content sandbox: advertisement records and pictures from the network are read in
// a helper process of ours (kesmora-sandbox), never in the program's own. The helper
// runs every thread under a system-call allow-list, in namespaces of its own (no
// network, no other process, an empty root) or under Landlock where the kernel has no
// user namespaces, with hard resource limits, its own session and nothing of the
// program's environment but the locale and time zone; a crash, hang or takeover there
// costs one item, never the program.
//
// ContentSandbox starts the helper once and reuses it; a helper never outlives the
// object (or the program). Every item has a deadline; when
// it passes, or when the helper dies or answers out of bounds, the helper is killed and
// reaped, the item gives the empty result, and the next item starts a fresh helper.
// The calls block for at most the deadline (plus the start of a helper) and are meant
// for a worker thread; one object serves one item at a time (calls are serialised).
// Nothing throws.
#pragma once

#include "common/text.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kesmora {
namespace sandbox {
class HelperSpawner;
}

// What a tile shows: its top-left 345 x 100 pixels.
inline constexpr int kTileWidth = 345;
inline constexpr int kTileHeight = 100;
// An animation keeps at most this many frames (the rest of it is not shown); a delay
// is at most what a GIF can state (65535 hundredths of a second).
inline constexpr int kMaxTileFrames = 100;
inline constexpr int kMaxFrameDelayMs = 655350;
// Largest record text or picture handed to the helper: the largest response body.
inline constexpr std::size_t kMaxSandboxItem = std::size_t{64} << 20;
// Largest "picture" or "site" text taken back; a longer one reads as empty.
inline constexpr std::size_t kMaxRecordValue = std::size_t{1} << 20;

// The two values the tiles take from a record: GetText("picture") and GetText("site")
// after Parse, as JsonObject gives them. Empty on any failure.
struct AdRecordValues {
    Text picture;
    Text site;
};

// One frame, clipped to the tile: width 1..345, height 1..100, pixels as 32-bit
// 0xAARRGGBB values (not premultiplied), rows top to bottom without padding.
struct TileFrame {
    int width = 0;
    int height = 0;
    int delayMs = 0; // time until the next frame; 0 for a still picture
    std::vector<std::uint32_t> pixels;
};

// A decoded picture: no frames when it did not decode (the tile shows its background).
// More than one frame is an animation played `loopCount` more times after the first
// run (-1: for ever), as the GIF states.
struct TilePicture {
    std::vector<TileFrame> frames;
    int loopCount = 0;
    bool empty() const { return frames.empty(); }
};

// Where the helper lives: beside the program's own install (<dir of the executable>
// /../libexec/kesmora/kesmora-sandbox) or, for a program that runs from its build tree,
// the folder the build puts it in. Empty when neither exists.
std::string SandboxHelperPath();

class ContentSandbox {
public:
    // Deadlines sized to the work (bench/sandbox): an honest record takes 4 ms in a warm
    // helper on a quiet machine and 12 ms on a loaded one, the slowest picture of the demo
    // site 45 ms on a loaded one. Each kind gets some twenty times its slowest, which
    // leaves room for sanitizer builds, and five hostile records in a row still cost the
    // tiles after them little more than a second.
    static constexpr std::chrono::milliseconds kRecordDeadline{250};
    static constexpr std::chrono::milliseconds kPictureDeadline{1000};
    // A fresh helper gets this long to start (load Qt, warm the engine, confine itself);
    // it does not count against the item's deadline.
    static constexpr std::chrono::milliseconds kStartDeadline{10000};
    // After a helper was killed for an item, a spare is kept warm for this long, so that
    // a run of hostile items costs each one its deadline and no helper's start.
    static constexpr std::chrono::seconds kSpareFor{60};

    explicit ContentSandbox(std::string helperPath = SandboxHelperPath());
    // Every item under the one deadline given.
    ContentSandbox(std::string helperPath, std::chrono::milliseconds itemDeadline);
    // Kills and reaps the running helper and the spare.
    ~ContentSandbox();
    ContentSandbox(const ContentSandbox&) = delete;
    ContentSandbox& operator=(const ContentSandbox&) = delete;

    // Starts the helper now, if none runs, so that the first item does not wait for it.
    // False when it could not be started.
    bool Start();
    // Starts the helper, if none runs, and returns without waiting for it to be ready:
    // it warms up and confines itself while the caller goes on (the program fetches
    // meanwhile), and the first item waits for what is left of that. False when no
    // process could be started.
    bool Spawn();

    // Ends the running helper and the spare, if any; the next item starts a fresh one.
    // For a sandbox about to idle: a helper holds its memory for as long as it runs.
    void Stop();

    // `record` is the record body cut at its first zero byte.
    AdRecordValues ReadRecord(const Text& record);
    // `bytes` is a picture file in any format a tile shows.
    TilePicture DecodePicture(const Bytes& bytes);

    // The running helper's process id (its first process, which leads its process group
    // and whose end ends the rest); -1 when none runs. For tests and diagnostics.
    pid_t HelperPid();
    // Helpers started so far (the first and the spares included).
    int HelpersStarted();

private:
    struct Helper {
        pid_t pid = -1;
        int pidfd = -1; // what it is killed and reaped through
        int channel = -1;
        bool ready = false; // its ready message was read
    };
    // One request and its reply under `limit`; false (helper gone) on any failure.
    bool Exchange(const std::string& request, std::chrono::milliseconds limit, std::string* reply);
    bool SpawnLocked();
    bool StartLocked();
    void StopLocked();
    // A helper killed for an item: the spare starts warming at once.
    void FailedLocked();
    bool Launch(Helper* helper);
    bool AwaitReady(Helper* helper);
    void LaunchSpareIfHostile();

    std::mutex lock_;
    std::unique_ptr<sandbox::HelperSpawner> spawner_; // made with the first helper
    std::string helperPath_;
    std::chrono::milliseconds recordDeadline_;
    std::chrono::milliseconds pictureDeadline_;
    Helper current_;
    Helper spare_; // started, warming or warm; not yet sent anything
    std::chrono::steady_clock::time_point lastFailure_{};
    bool failed_ = false;
    int started_ = 0;
};

} // namespace kesmora
