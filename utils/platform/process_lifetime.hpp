// Blocks that live for the process by design, whoever allocated them and
// whether or not any module still points at them: the cross-add-on registry
// (its header, participants and event claims) and the payloads of the shared
// types, which outlive every module so that a module loaded later finds the
// stores as the others left them. Named here so that a leak checker does not
// count them, nor what they hold; nothing else is.
#pragma once

namespace utils::platform {

void KeepForProcess(const void* block);

}  // namespace utils::platform
