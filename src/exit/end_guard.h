// Whether the run is already on its way out, shared by the fault report and
// endProgram. A fault raised while reporting ends the run without a second
// report (the port still closed); one raised while ending terminates at once
// with status 2. Neither can recurse.
#pragma once

namespace ringsift {

struct EndGuard {
  bool reporting = false;  // reportFault has begun
  bool ending = false;     // endProgram has begun
};

EndGuard& endGuard();

}  // namespace ringsift
