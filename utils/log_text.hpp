// Text forms shared by every log line: handles in 16 hex digits, shader
// hashes in 8, counts and addresses as unsigned decimals.
#pragma once

#include <cstdint>
#include <string>

namespace utils::log_text {

// "0x" + 16 lower-case hex digits, for layout, pipeline and device handles.
std::string Handle(std::uint64_t handle);
// "0x" + 8 lower-case hex digits, for CRC-32 shader hashes.
std::string Hash(std::uint32_t hash);
// Unsigned decimal, for counts and addresses.
std::string Decimal(std::uint64_t value);
std::string Address(const void* address);

}  // namespace utils::log_text
