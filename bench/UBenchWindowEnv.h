#pragma once

#include "tests/support/UTestFiles.h"

#include <cstdlib>

/// Sets up a process that measures the main window: offscreen, settings and cache (kept line
/// indexes) in the folder given, and a site on a refused port, so that the update check at
/// the window's creation costs nothing. Call before the QApplication is made.
inline void UsePrivateWindowEnv(const TTempDir& folder) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    setenv("XDG_CACHE_HOME", folder.Path().c_str(), 1);
    setenv("QUILLORY_SITE_URL", "http://127.0.0.1:1", 1);
}
