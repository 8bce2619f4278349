/*
 * Finds the sandbox helper from where the running executable lives. OwnFolder reads /proc/self/exe
 * and drops the file name; ChooseHelperPath prefers the installed helper under ../libexec and
 * falls back to the build tree's helper only when the program itself runs inside that resolved
 * tree. SandboxHelperPath passes the build paths in only when both build macros are defined.
 */
#include "sandbox/helper_path.h"

#include "sandbox/sandbox.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kesmora {
namespace {

std::string OwnFolder() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length n.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    const std::string exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    // Resolves to empty when the path does not exist, which makes IsWithin fail below.
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool IsExecutable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

bool IsWithin(const std::string& path, const std::string& folder) {
    // The prefix must end at a separator: "/a/build" contains "/a/build/bin" but not "/a/build2".
    // An empty or root folder never matches.
    return !folder.empty() && folder != "/" && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

} // namespace

namespace sandbox {

std::string ChooseHelperPath(const std::string& ownFolder, const std::string& buildTree,
                             const std::string& buildHelper) {
    if (ownFolder.empty())
        return std::string();
    const std::string installed = ownFolder + "/../libexec/kesmora/kesmora-sandbox";
    if (IsExecutable(installed))
        return installed;
    if (IsWithin(ownFolder, Resolved(buildTree)) && IsExecutable(buildHelper))
        return buildHelper;
    return std::string();
}

} // namespace sandbox

std::string SandboxHelperPath() {
#if defined(KESMORA_SANDBOX_BUILD_TREE) && defined(KESMORA_SANDBOX_BUILD_PATH)
    return sandbox::ChooseHelperPath(OwnFolder(), KESMORA_SANDBOX_BUILD_TREE,
                                     KESMORA_SANDBOX_BUILD_PATH);
#else
    // Without the build macros, only the installed helper can qualify.
    return sandbox::ChooseHelperPath(OwnFolder(), std::string(), std::string());
#endif
}

} // namespace kesmora
