// Setting up the floating-point unit and turning faults into the program's error kinds.
#include "core/float_env.h"

#include <fpu_control.h>

#include <cfenv>

#include "core/errors.h"

namespace sagitor {

void InitFloatEnvironment() {
  // x87 control word: all exceptions masked (faults are detected by value, see the
  // header), precision control 64-bit significand, rounding to nearest.
  fpu_control_t cw;
  _FPU_GETCW(cw);
  cw = static_cast<fpu_control_t>((cw & ~(_FPU_EXTENDED | _FPU_RC_ZERO)) | _FPU_EXTENDED |
                                  _FPU_RC_NEAREST | 0x3F);
  _FPU_SETCW(cw);
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}

void RaiseDivByZero() {
  InitFloatEnvironment();
  throw EDivByZero();
}

void RaiseInvalidOp() {
  InitFloatEnvironment();
  throw EInvalidOp();
}

void RaiseOverflow() {
  InitFloatEnvironment();
  throw EOverflow();
}

}  // namespace sagitor
