#include "sandbox/sandbox.h"

#include <climits>
#include <string>
#include <unistd.h>

namespace kesmora {
namespace {

std::string OwnFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    const std::string exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

bool IsExecutable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string SandboxHelperPath() {
    const std::string folder = OwnFolder();
    if (!folder.empty()) {
        const std::string installed = folder + "/../libexec/kesmora/kesmora-sandbox";
        if (IsExecutable(installed))
            return installed;
    }
#ifdef KESMORA_SANDBOX_BUILD_PATH
    // Programs and tests run from the build tree, where the build puts the helper.
    if (IsExecutable(KESMORA_SANDBOX_BUILD_PATH))
        return KESMORA_SANDBOX_BUILD_PATH;
#endif
    return std::string();
}

} // namespace kesmora
