#include "addon/subsystems.hpp"

// Slots the entry point calls; each subsystem fills its own as it lands.
namespace addon {

void AttachSwapChainUtility(unsigned long /*reason*/) {}
void ConfigureShaderMod() {}
void RegisterPeakCallback() {}
void UnregisterPeakCallback() {}
void AttachSettings(unsigned long /*reason*/) {}
void AttachShaderMod(unsigned long /*reason*/) {}

}  // namespace addon
