#include "sandbox/helper_spawner.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <vector>

extern char** environ;

namespace kesmora::sandbox {
namespace {

// What the helper takes from the program's environment: what decides how the engine
// reads a record (the locale, the time zone), so that a record reads there as it would
// here, and a sanitizer build's options. Nothing else of the program's (tokens, paths,
// proxies) reaches a process that reads hostile input.
bool PassedToHelper(const char* variable) {
    static const char* const kNames[] = {
        "LANG=",         "LANGUAGE=",     "TZ=",           "ASAN_OPTIONS=",
        "LSAN_OPTIONS=", "TSAN_OPTIONS=", "UBSAN_OPTIONS="};
    if (std::strncmp(variable, "LC_", 3) == 0)
        return true;
    for (const char* name : kNames)
        if (std::strncmp(variable, name, std::strlen(name)) == 0)
            return true;
    return false;
}

std::vector<char*> HelperEnvironment() {
    std::vector<char*> kept;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (PassedToHelper(*variable))
            kept.push_back(*variable);
    kept.push_back(nullptr);
    return kept;
}

// The helper's end of the channel becomes its stdin and stdout; stderr goes nowhere and
// no other descriptor of ours reaches it. It runs in a session of its own, with the
// default signal handling, whatever this process has set.
pid_t SpawnHelper(const std::string& path, int channel) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, channel, 0);
    posix_spawn_file_actions_adddup2(&actions, channel, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--serve"), nullptr};
    std::vector<char*> environment = HelperEnvironment();
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environment.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

HelperSpawner::HelperSpawner() : thread_([this] { Run(); }) {}

HelperSpawner::~HelperSpawner() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

pid_t HelperSpawner::Spawn(const std::string& path, int channel) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return path_ == nullptr; });
    path_ = &path;
    channel_ = channel;
    changed_.notify_all();
    changed_.wait(guard, [this] { return path_ == nullptr; });
    return pid_;
}

void HelperSpawner::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return stop_ || path_ != nullptr; });
        if (stop_)
            return;
        pid_ = SpawnHelper(*path_, channel_);
        path_ = nullptr;
        changed_.notify_all();
    }
}

} // namespace kesmora::sandbox
