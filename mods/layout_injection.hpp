// The per-thread storage of the layout handlers: opened by attach before the
// handlers are registered, closed at detach (every thread's storage is freed
// then, apart from descriptions live layouts may still point at).
#pragma once

namespace mods::shader {

void OpenLayoutStorage();
void CloseLayoutStorage();

}  // namespace mods::shader
