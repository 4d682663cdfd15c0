// What a module exports to its host: the data NAME and DESCRIPTION, the
// entry, the simulator's probes.
#pragma once

#if defined(_WIN32)
#define ORVANE_EXPORT __declspec(dllexport)
#else
#define ORVANE_EXPORT __attribute__((visibility("default")))
#endif
