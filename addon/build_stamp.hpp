#pragma once

namespace addon {
// Shown in the About block of the panel.
inline constexpr const char* kBuildStamp = "2026-11-01T03:38:13";
}
