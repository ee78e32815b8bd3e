/*
 * Sets up and gives back the State's page memory; ReleaseState is also PrepareState's cleanup when
 * one of the allocations fails partway.
 */
#include "show/state.h"

namespace intro {

bool PrepareState(State& s, const PageAllocator& allocate) {
  const bool allocated = s.Page1.Allocate(allocate, kPageBytes) &&
                         s.Page2.Allocate(allocate, kPage2Bytes) &&
                         s.Page3.Allocate(allocate, kPageBytes) &&
                         s.Page4.Allocate(allocate, kPageBytes) &&
                         s.Page5.Allocate(allocate, kPageBytes);
  if (!allocated) {
    ReleaseState(s);
    return false;
  }
  ClearScreen(s);  // still text mode: no frame
  ClearPage(s.Page1.span());
  ClearPage(s.Page2.span());
  ClearPage(s.Page3.span());
  ClearPage(s.Page4.span());
  ClearPage(s.Page5.span());
  // Must follow the clears: the angle and depth maps go into Page3 and Page4, and clearing those
  // afterwards would wipe them.
  BuildTables(s.tables, s.Page3.span(), s.Page4.span());
  return true;
}

void ReleaseState(State& s) {
  s.Page1.Release();
  s.Page2.Release();
  s.Page3.Release();
  s.Page4.Release();
  s.Page5.Release();
}

}  // namespace intro
