// The subsystems the entry point attaches, in the order it attaches them.
// Each takes the host's reason code: 1 attach, 0 detach, anything else ignored.
#pragma once

namespace addon {

// Swap-chain utility (it attaches the resource utility first).
void AttachSwapChainUtility(unsigned long reason);
// The shader mod's fixed configuration for this game.
void ConfigureShaderMod();
// The display-peak callback on init_swapchain.
void RegisterPeakCallback();
void UnregisterPeakCallback();
// Settings and overlay: load the stored values, register the panel.
void AttachSettings(unsigned long reason);
// The shader mod with the game's custom shaders and injected block.
void AttachShaderMod(unsigned long reason);
// Developer mode, when the configuration switches it on.
void AttachDeveloper(unsigned long reason);
// The status section's present handler.
void AttachStatus(unsigned long reason);

}  // namespace addon
