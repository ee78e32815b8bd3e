#include <SDL.h>  // the music opening a device itself
