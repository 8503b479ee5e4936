// What the desktop program says when it cannot start, in the windows' language.
#pragma once

#include <QString>

#include "util/HomeLock.h"

namespace tavelo::app {

// Why the program home could not be locked: another pusher works in it, or
// the lock file could not be taken.
QString HomeLockMessage(const HomeLock& lock);

}  // namespace tavelo::app
