// Layout parameters and shader blobs written in the scenario language.
//
// Parameters (one word each, "N*" repeats one):
//   table(R;R;...)        descriptor table            pushranges(R;...)  push descriptors with ranges
//   constants(reg=13,space=50,count=13,binding=0,vis=0xdf)               push(R)  one inline push descriptor
//   stable(RS;...)        table with static samplers   spush(RS;...)     push descriptors with static samplers
// A range R is TYPE:REGISTER:SPACE:COUNT[,binding=N][,vis=MASK][,array=N], TYPE one of
// sampler sampler_view srv uav buffer_srv buffer_uav cbv ssbo accel or a number,
// COUNT a number or "unbounded"; RS adds ",samplers=N" static samplers.
// A constant range's binding is, on Vulkan, where its values start in the
// push-constant space (in 32-bit values); the transcript prints it.
// Shaders: crc:0xHASH[:SIZE] (synthesised bytes with that CRC-32), dxil:STAGE:0xHASH[:SIZE],
// dxbc:STAGE:0xHASH[:SIZE] and spirv:STAGE:0xHASH[:SIZE] (a container or module of that stage,
// ps vs ..., with that CRC-32), bytes:SIZE[:SEED], file:PATH.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/types.hpp"

namespace hostsim {

// Owns what the parameters point at, for as long as the layout lives.
struct ParsedLayout {
  std::vector<host::pipeline_layout_param> params;
  std::deque<std::vector<host::descriptor_range>> ranges;
  std::deque<std::vector<host::descriptor_range_with_static_samplers>> sampler_ranges;
  std::deque<std::vector<host::sampler_desc>> samplers;
};

// A range's TYPE: one of the names above or a number.
host::descriptor_type ParseDescriptorType(const std::string& word);
// Throws ScenarioError for a word that is not a parameter.
void ParseParams(const std::vector<std::string>& words, ParsedLayout& out);
// Bytes of a shader; the returned reference stays valid for the run.
const std::vector<std::uint8_t>& ShaderBytes(const std::string& written, const std::string& base_dir);
// size bytes (at least 4) whose CRC-32 is crc, deterministic for (crc, size).
std::vector<std::uint8_t> BytesWithCrc(std::uint32_t crc, std::size_t size);
// Makes the bytes' CRC-32 crc by rewriting their last four.
void SteerCrc(std::vector<std::uint8_t>& bytes, std::uint32_t crc);
// A DXBC container of one shader part ("DXIL" or "SHEX") of a stage (ps vs gs hs ds cs ms as), size bytes.
std::vector<std::uint8_t> ShaderContainer(const std::string& stage, const char* part, std::size_t size);
// A SPIR-V module with an entry point "main" of a stage, then OpNops to size bytes.
std::vector<std::uint8_t> SpirvModule(const std::string& stage, std::size_t size);

}  // namespace hostsim
