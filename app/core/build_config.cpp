/*
 * Holds one process-wide BuildConfig in a function-local static, empty until SetBuildConfig
 * replaces it.
 */
#include "app/core/build_config.h"

namespace kesmora {
namespace {

BuildConfig& Current() {
    static BuildConfig config;
    return config;
}

} // namespace

void SetBuildConfig(const BuildConfig& config) {
    Current() = config;
}

const BuildConfig& GetBuildConfig() {
    return Current();
}

} // namespace kesmora
