// The last step of a module's process detach. The host unloads and loads
// add-ons again within one game process (on effect reload, when the player
// toggles them), so what a module's own copy of the C++ runtime keeps for the
// module's life must go back when the module goes.
#pragma once

namespace utils {

// Frees the C++ runtime's reserve for exceptions thrown while memory runs
// out, which the runtime allocates when the module loads and never frees.
// Nothing of the module may throw after this.
void ReleaseRuntimeReserves();

}  // namespace utils
