#include "base/screen.h"

namespace intro {

const char* FrameSourceName(FrameSource source) {
  switch (source) {
    case FrameSource::Mode: return "mode";
    case FrameSource::Clear: return "clear";
    case FrameSource::Title: return "title";
    case FrameSource::TransitionStripes: return "transition-stripes";
    case FrameSource::TransitionBlur: return "transition-blur";
    case FrameSource::Object: return "object";
    case FrameSource::Landscape: return "landscape";
    case FrameSource::Tunnel: return "tunnel";
  }
  return "unknown";
}

}  // namespace intro
