/*
 * Turns words of the scenario language into layout parameters and shader bytes. Layout words go
 * from ParseParams, which unrolls repeats, through ParseOne and ParseRange, and the arrays behind
 * the finished parameters are kept in the caller's ParsedLayout. Shader words go to ShaderBytes,
 * which builds or reads the bytes once and keeps them under the word as written. Synthesised
 * shaders with a wanted hash are filled first and steered last, because SteerCrc computes its four
 * closing bytes from the ones before them. Malformed words end in a ScenarioError.
 */
#include "tools/hostsim/descriptions.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "tools/hostsim/scenario.hpp"
#include "tools/hostsim/sim_objects.hpp"

namespace hostsim {

// A word missing from the table is read as a number and cast without a range check, so a scenario
// can also pass a type value that has no name here.
host::descriptor_type ParseDescriptorType(const std::string& word) {
  static const std::map<std::string, host::descriptor_type> names = {
      {"sampler", host::descriptor_type::sampler},
      {"sampler_view", host::descriptor_type::sampler_with_resource_view},
      {"srv", host::descriptor_type::texture_shader_resource_view},
      {"uav", host::descriptor_type::texture_unordered_access_view},
      {"buffer_srv", host::descriptor_type::buffer_shader_resource_view},
      {"buffer_uav", host::descriptor_type::buffer_unordered_access_view},
      {"cbv", host::descriptor_type::constant_buffer},
      {"ssbo", host::descriptor_type::shader_storage_buffer},
      {"accel", host::descriptor_type::acceleration_structure},
  };
  const auto it = names.find(word);
  if (it != names.end()) return it->second;
  return static_cast<host::descriptor_type>(Number(word));
}

namespace {

// TYPE:REG:SPACE:COUNT[,key=value...]; returns the sampler count asked for.
std::uint32_t ParseRange(const std::string& text, host::descriptor_range& r) {
  // The first comma-separated piece is the range itself and the rest are options, so
  // "srv:3:0:2,binding=7" gives register 3, space 0, count 2 and binding 7.
  const auto options = Fields(text, ',');
  const auto fields = Fields(options[0], ':');
  if (fields.size() != 4) throw ScenarioError("a range is TYPE:REGISTER:SPACE:COUNT, not '" + text + "'");
  r.type = ParseDescriptorType(fields[0]);
  r.dx_register_index = static_cast<std::uint32_t>(Number(fields[1]));
  r.dx_register_space = static_cast<std::uint32_t>(Number(fields[2]));
  // "unbounded" becomes the largest 32-bit value, so code that adds the count to a register must
  // expect the sum to wrap.
  r.count = fields[3] == "unbounded" ? 0xffffffffu : static_cast<std::uint32_t>(Number(fields[3]));
  // The binding follows the register unless a binding option replaces it below, so these defaults
  // must be set before the option loop runs.
  r.binding = r.dx_register_index;
  r.visibility = host::shader_stage::all;
  r.array_size = 1;
  std::uint32_t samplers = 0;
  for (std::size_t i = 1; i < options.size(); ++i) {
    const auto kv = Fields(options[i], '=');
    if (kv.size() != 2) throw ScenarioError("bad range option '" + options[i] + "'");
    const auto value = static_cast<std::uint32_t>(Number(kv[1]));
    if (kv[0] == "binding") r.binding = value;
    else if (kv[0] == "vis") r.visibility = value;
    else if (kv[0] == "array") r.array_size = value;
    else if (kv[0] == "samplers") samplers = value;
    else throw ScenarioError("unknown range option '" + kv[0] + "'");
  }
  // Returned rather than stored because a plain descriptor_range has no list to put samplers in;
  // the caller that handles static samplers allocates them.
  return samplers;
}

// Appends one parameter to out.params, and its arrays to the deques beside it. The parameter holds
// raw pointers into those arrays, so a copied ParsedLayout would still point into the one it was
// copied from.
void ParseOne(const std::string& word, ParsedLayout& out) {
  const auto open = word.find('(');
  // An empty word has no '(' and is rejected by the first test, which keeps back() from being
  // called on an empty string.
  if (open == std::string::npos || word.back() != ')') throw ScenarioError("not a layout parameter: '" + word + "'");
  const std::string kind = word.substr(0, open);
  // The 2 stands for the two brackets: in "push(cbv:0:0:1)" open is 4 and the length 15, which
  // leaves the 9 characters of the range.
  const std::string body = word.substr(open + 1, word.size() - open - 2);
  host::pipeline_layout_param p;
  using T = host::pipeline_layout_param_type;
  if (kind == "constants") {
    p.type = T::push_constants;
    p.push_constants = {};
    p.push_constants.visibility = host::shader_stage::all;
    for (const auto& option : Fields(body, ',')) {
      // "constants()" is accepted and leaves the defaults in place, since an empty option is
      // skipped instead of being split at '='.
      if (option.empty()) continue;
      const auto kv = Fields(option, '=');
      if (kv.size() != 2) throw ScenarioError("bad constants option '" + option + "'");
      const auto value = static_cast<std::uint32_t>(Number(kv[1]));
      if (kv[0] == "reg") p.push_constants.dx_register_index = value;
      else if (kv[0] == "space") p.push_constants.dx_register_space = value;
      else if (kv[0] == "count") p.push_constants.count = value;
      else if (kv[0] == "binding") p.push_constants.binding = value;
      else if (kv[0] == "vis") p.push_constants.visibility = value;
      else throw ScenarioError("unknown constants option '" + kv[0] + "'");
    }
  } else if (kind == "push") {
    p.type = T::push_descriptors;
    p.push_descriptors = {};
    ParseRange(body, p.push_descriptors);
  } else if (kind == "table" || kind == "pushranges") {
    p.type = kind == "table" ? T::descriptor_table : T::push_descriptors_with_ranges;
    // Growing a deque at its end does not move the elements it already holds, so this reference
    // and the pointers stored by earlier parameters stay good.
    auto& ranges = out.ranges.emplace_back();
    if (!body.empty()) {
      for (const auto& r : Fields(body, ';')) ParseRange(r, ranges.emplace_back());
    }
    // The pointer is taken after the last range is added, because the vector may reallocate while
    // it grows. Both kinds are filled in through descriptor_table, and an empty table gets a null
    // pointer with count 0.
    p.descriptor_table = {static_cast<std::uint32_t>(ranges.size()), ranges.empty() ? nullptr : ranges.data()};
  } else if (kind == "stable" || kind == "spush") {
    p.type = kind == "stable" ? T::descriptor_table_with_static_samplers : T::push_descriptors_with_static_samplers;
    auto& ranges = out.sampler_ranges.emplace_back();
    if (!body.empty()) {
      for (const auto& r : Fields(body, ';')) {
        auto& range = ranges.emplace_back();
        // The range with static samplers is accepted as a descriptor_range, so the same parser
        // fills the shared fields and hands back how many samplers to allocate.
        const std::uint32_t samplers = ParseRange(r, range);
        if (samplers != 0) {
          // The sampler list has its own storage in out, so static_samplers still points at it
          // when the vector of ranges reallocates and moves this range.
          auto& list = out.samplers.emplace_back(samplers);
          range.static_samplers = list.data();
        }
      }
    }
    p.descriptor_table_with_static_samplers = {static_cast<std::uint32_t>(ranges.size()),
                                               ranges.empty() ? nullptr : ranges.data()};
  } else {
    throw ScenarioError("unknown layout parameter kind '" + kind + "'");
  }
  // Reached only once the whole word has parsed; a word that throws adds no parameter, though
  // ranges already begun may stay in out.
  out.params.push_back(p);
}

// The CRC-32 table, and for each top byte the entry whose top byte it is.
struct CrcTables {
  std::uint32_t table[256];
  std::uint8_t by_top[256];
  CrcTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // Eight steps of the reflected CRC-32, one per bit of the index, lowest bit first.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
      // The 256 entries have 256 different top bytes, so each slot is filled exactly once and the
      // lookup can be reversed. Entry 1 is 0x77073096, so by_top[0x77] is 1.
      by_top[c >> 24] = static_cast<std::uint8_t>(i);
    }
  }
};

}  // namespace

void ParseParams(const std::vector<std::string>& words, ParsedLayout& out) {
  for (const auto& word : words) {
    std::size_t repeat = 1;
    std::string item = word;
    const auto star = word.find('*');
    // A star counts as a repeat only when it stands before the bracket. "3*push(cbv:0:0:1)" gives
    // three parameters, and a repeat of 0 adds none and leaves the item unparsed.
    if (star != std::string::npos && star < word.find('(')) {
      repeat = Number(word.substr(0, star));
      item = word.substr(star + 1);
    }
    // Parsing again for each repeat gives each parameter its own arrays instead of sharing one.
    for (std::size_t i = 0; i < repeat; ++i) ParseOne(item, out);
  }
}

// Input shorter than four bytes is returned unchanged, as there is no room to steer. For four
// bytes and the target 0xffffffff, the wanted register is 0, the four indices are 0, and the bytes
// come out as ff ff ff ff.
void SteerCrc(std::vector<std::uint8_t>& bytes, std::uint32_t crc) {
  static const CrcTables t;
  if (bytes.size() < 4) return;
  const std::size_t size = bytes.size();
  // The last four bytes steer the CRC register to the wanted value: the table
  // indices they must select follow from the target alone, backwards.
  std::uint32_t reg = 0xffffffffu;
  // Runs the register over the bytes that stay as they are. Writing i + 4 < size avoids a
  // subtraction from an unsigned size.
  for (std::size_t i = 0; i + 4 < size; ++i) reg = (reg >> 8) ^ t.table[(reg ^ bytes[i]) & 0xff];
  std::uint8_t index[4];
  // CRC-32 inverts the register at the end, so the inversion is undone to get the raw value to aim
  // for.
  std::uint32_t target = crc ^ 0xffffffffu;
  for (int i = 3; i >= 0; --i) {
    // A forward step shifts the old register right by eight, leaving its top byte zero, so the new
    // top byte comes from the table entry alone and identifies the index.
    index[i] = t.by_top[target >> 24];
    // Undoes the step except for the old register's low byte, which is unknown and left 0. Four
    // steps are possible because those unknown bytes do not reach the top before the loop ends.
    target = (target ^ t.table[index[i]]) << 8;
  }
  for (int i = 0; i < 4; ++i) {
    // A step looks up the low byte of reg ^ byte, so XORing the wanted index with the register
    // gives the byte that selects it.
    bytes[size - 4 + i] = static_cast<std::uint8_t>((reg ^ index[i]) & 0xff);
    reg = (reg >> 8) ^ t.table[index[i]];
  }
}

std::vector<std::uint8_t> BytesWithCrc(std::uint32_t crc, std::size_t size) {
  if (size < 4) size = 4;
  std::vector<std::uint8_t> bytes(size);
  // Mixing in the size gives the same hash at two sizes different contents, while the same pair
  // repeats exactly.
  std::uint32_t seed = crc ^ static_cast<std::uint32_t>(size) * 2654435761u;
  for (std::size_t i = 0; i + 4 < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    bytes[i] = static_cast<std::uint8_t>(seed >> 24);
  }
  SteerCrc(bytes, crc);
  return bytes;
}

namespace {

// Copies with memcpy since the offset need not be aligned. The caller must leave four bytes at
// that offset, as nothing is checked here.
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Program types of the shader part's version token, and SPIR-V's execution models.
std::uint32_t ProgramType(const std::string& stage) {
  // This numbering differs from the SPIR-V one below: ps is 0 here and 4 there, so the two tables
  // cannot stand in for each other.
  static const std::map<std::string, std::uint32_t> types = {{"ps", 0}, {"vs", 1}, {"gs", 2}, {"hs", 3},
                                                             {"ds", 4}, {"cs", 5}, {"ms", 13}, {"as", 14}};
  const auto it = types.find(stage);
  if (it == types.end()) throw ScenarioError("not a shader stage: '" + stage + "'");
  return it->second;
}
std::uint32_t ExecutionModel(const std::string& stage) {
  static const std::map<std::string, std::uint32_t> models = {{"vs", 0}, {"hs", 1}, {"ds", 2}, {"gs", 3},
                                                              {"ps", 4}, {"cs", 5}};
  const auto it = models.find(stage);
  if (it == models.end()) throw ScenarioError("not a SPIR-V shader stage: '" + stage + "'");
  return it->second;
}

}  // namespace

std::vector<std::uint8_t> ShaderContainer(const std::string& stage, const char* part, std::size_t size) {
  constexpr std::size_t kHeader = 32 + 4, kPart = 8;
  // The least size is 36 + 8 + 8 = 52 bytes. The version token then sits at 44 to 47, and the last
  // four bytes, which SteerCrc rewrites, come after it.
  size = std::max(size, kHeader + kPart + 8);
  std::vector<std::uint8_t> bytes(size);
  std::memcpy(bytes.data(), "DXBC", 4);
  for (std::size_t i = 4; i < 20; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37);  // the digest
  PutWord(bytes, 20, 1);  // version 1.0
  PutWord(bytes, 24, static_cast<std::uint32_t>(size));
  PutWord(bytes, 28, 1);
  PutWord(bytes, 32, static_cast<std::uint32_t>(kHeader));
  std::memcpy(bytes.data() + kHeader, part, 4);
  // The part's size leaves out the container header and the part's own header: 1024 bytes in total
  // give 980.
  PutWord(bytes, kHeader + 4, static_cast<std::uint32_t>(size - kHeader - kPart));
  PutWord(bytes, kHeader + 8, ProgramType(stage) << 16 | 0x60);  // shader model 6.0
  for (std::size_t i = kHeader + 12; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
  return bytes;
}

std::vector<std::uint8_t> SpirvModule(const std::string& stage, std::size_t size) {
  // SPIR-V is made of 32-bit words, so the size is rounded down to a multiple of four: 1023
  // becomes 1020.
  size = std::max<std::size_t>(size, 40) / 4 * 4;
  std::vector<std::uint8_t> bytes(size);
  // Magic number, version 1.0, generator, id bound and schema. The bound is 2 because the one id
  // used is 1 and the bound must exceed it.
  const std::uint32_t header[] = {0x07230203, 0x00010000, 0, 2, 0};
  for (std::size_t i = 0; i < 5; ++i) PutWord(bytes, i * 4, header[i]);
  // OpEntryPoint: the stage's execution model, function 1, "main".
  PutWord(bytes, 20, 5u << 16 | 15);
  PutWord(bytes, 24, ExecutionModel(stage));
  PutWord(bytes, 28, 1);
  std::memcpy(bytes.data() + 32, "main", 4);
  // The zero word ends the string: "main" fills a whole word, so its terminator needs another,
  // which makes the instruction five words long.
  PutWord(bytes, 36, 0);
  for (std::size_t at = 40; at < size; at += 4) PutWord(bytes, at, 1u << 16);  // OpNop
  return bytes;
}

// The lock is held while bytes are built or read, so two threads asking for one word cannot both
// build it. Map nodes do not move on insertion and none are erased, which keeps returned
// references good.
const std::vector<std::uint8_t>& ShaderBytes(const std::string& written, const std::string& base_dir) {
  static std::mutex lock;
  static std::map<std::string, std::vector<std::uint8_t>> blobs;
  std::lock_guard guard(lock);
  const auto found = blobs.find(written);
  if (found != blobs.end()) return found->second;
  const auto parts = Fields(written, ':');
  std::vector<std::uint8_t> bytes;
  if (parts[0] == "crc" && (parts.size() == 2 || parts.size() == 3)) {
    bytes = BytesWithCrc(static_cast<std::uint32_t>(Number(parts[1])), parts.size() == 3 ? Number(parts[2]) : 1024);
  } else if ((parts[0] == "dxil" || parts[0] == "dxbc" || parts[0] == "spirv") && parts.size() >= 3 &&
             parts.size() <= 4) {
    // A container or module of that stage whose CRC-32 is HASH (its last four bytes steer it).
    const std::size_t size = parts.size() == 4 ? Number(parts[3]) : 1024;
    if (parts[0] == "spirv") bytes = SpirvModule(parts[1], size);
    else bytes = ShaderContainer(parts[1], parts[0] == "dxil" ? "DXIL" : "SHEX", size);
    // Steering comes last, since a later change to the bytes would change their hash.
    SteerCrc(bytes, static_cast<std::uint32_t>(Number(parts[2])));
  } else if (parts[0] == "bytes" && (parts.size() == 2 || parts.size() == 3)) {
    bytes.resize(Number(parts[1]));
    std::uint32_t seed = parts.size() == 3 ? static_cast<std::uint32_t>(Number(parts[2])) : 1;
    for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  } else if (parts[0] == "file" && parts.size() >= 2) {
    // Taken from the whole word, not from parts, because a path with a drive letter contains a
    // colon and would have been split.
    const std::string path = written.substr(5);
    // A path with a colon second or a slash or backslash first is used as it stands; others are
    // taken relative to base_dir.
    std::ifstream in(path.size() > 1 && (path[1] == ':' || path[0] == '/' || path[0] == '\\') ? path : base_dir + "/" + path,
                     std::ios::binary);
    if (!in) throw ScenarioError("cannot read shader file '" + path + "'");
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    throw ScenarioError("a shader is crc:0xHASH[:SIZE], dxil|dxbc|spirv:STAGE:0xHASH[:SIZE], bytes:SIZE[:SEED] or "
                        "file:PATH, not '" + written + "'");
  }
  // Words that threw never get here, so a failed one is tried afresh the next time it is asked
  // for.
  return blobs.emplace(written, std::move(bytes)).first->second;
}

}  // namespace hostsim
