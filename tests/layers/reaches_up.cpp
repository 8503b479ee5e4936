// Compiled only by the layer test: the store must not see the engine.
#include "engine/PushEngine.h"
