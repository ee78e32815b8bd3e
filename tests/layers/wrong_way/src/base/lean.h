#include "gfx/page.h"  // the bottom folder leaning on a layer
