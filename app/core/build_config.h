// The configuration fixed when the program is built: the sites it talks to and what the
// title banner names. main.cpp sets it once, before any window exists, from the values
// the executable was built with (BuiltInConfig); tests set their own.
#pragma once

#include "common/text.h"

namespace kesmora {

struct BuildConfig {
    Text serviceHost;   // scheme and host of the customer-service site
    Text adHost;        // scheme and host of the advertisement and update site
    Text exitPage1;     // first page opened when the window goes away
    Text exitPage2;     // second page opened when the window goes away
    Text contactNumber; // shown in the title banner; UTF-8 as configured (the banner
    Text homePage;      // turns both into GBK)
};

// Replaces the configuration; call before the first window is made.
void SetBuildConfig(const BuildConfig& config);

// The configuration last set (all empty before the first SetBuildConfig).
const BuildConfig& GetBuildConfig();

// The values the executable was built with. Defined by the executable's own generated
// source (app/core/build_config_values.cpp.in), so that no library sees the CMake values.
BuildConfig BuiltInConfig();

} // namespace kesmora
