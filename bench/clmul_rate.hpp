// How fast this machine issues the carry-less multiplication that every
// folding CRC-32 spends most of its time in: a bound to read the CRC-32
// figures against (512-bit folding needs two VPCLMULQDQ per 64 bytes).
#pragma once

namespace bench {

// Seconds per VPCLMULQDQ on 512-bit registers, many independent ones in
// flight (the issue rate, not the latency); 0 where the machine or the
// system cannot run it.
double ClmulSeconds();

}  // namespace bench
