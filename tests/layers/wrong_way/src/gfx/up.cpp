#include "show/state.h"  // the graphics reaching up into the show
