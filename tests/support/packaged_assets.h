// The packaged files as the tests find them: in the source tree's assets
// folder, so that a test target needs no copy step before it runs.
#pragma once

#include <string>

#include "core/app_paths.h"
#include "guard/exit_cleanup.h"

namespace zorv::test {

inline PackageDirs source_asset_dirs() { return PackageDirs{ZORV_SOURCE_DIR "/assets", ""}; }

// The packaged exit clean-up script; empty when it cannot be read (the
// caller's check then fails on it).
inline std::string exit_cleanup_body() {
    Result<std::string> r = read_exit_cleanup_body(source_asset_dirs());
    return r ? *r : std::string();
}

}  // namespace zorv::test
