// Whether the run is already on its way out, shared by the fault report and
// endProgram so that a fault raised while reporting or ending terminates at
// once (status 2) instead of reporting again.
#pragma once

namespace ringsift {

struct EndGuard {
  bool reporting = false;  // reportFault has begun
  bool ending = false;     // endProgram has begun
};

EndGuard& endGuard();

}  // namespace ringsift
