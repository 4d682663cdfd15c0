// Developer mode's shader survey: every shader the game created, once per
// CRC-32, with its stage, kind and size, how many live pipelines hold it,
// and how many draws and dispatches used it in the last complete frame (a
// frame ends at a present). Copies of the bytecode are kept for dumps up to
// a bound; past it the copies of the least used shaders go. Pure: no host
// calls, one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mods/developer_files.hpp"

namespace mods::developer {

// Bytecode copies kept for dumps, all shaders together.
inline constexpr std::size_t kKeptBytesLimit = std::size_t{64} << 20;  // 64 MiB

using KeptBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct ShaderFacts {
  std::uint32_t hash = 0;
  std::uint32_t stage = 0;  // the host's stage bit
  ShaderKind kind = ShaderKind::unknown;
  std::uint64_t size = 0;
  std::uint32_t pipelines = 0;   // live pipelines holding it
  std::uint32_t draws = 0;       // in the last complete frame
  std::uint32_t dispatches = 0;  // likewise
  bool kept = false;             // its bytes are kept for a dump
  std::uint64_t order = 0;       // first seen: 1, 2, ...
};

class Survey {
 public:
  explicit Survey(std::size_t kept_limit = kKeptBytesLimit) : kept_limit_(kept_limit) {}

  // A pipeline holds the shader. code may be null (bytes not the game's, such
  // as a shader replaced at creation): its bytes are then not kept. True
  // when the hash is new.
  bool NotePipeline(std::uint32_t hash, std::uint32_t stage, ShaderKind kind, const void* code, std::size_t size);
  // A pipeline holding it went.
  void NotePipelineGone(std::uint32_t hash);
  // A draw or dispatch of this frame used it.
  void NoteUse(std::uint32_t hash, bool dispatch);
  // A present: this frame's counts become the last frame's.
  void EndFrame();

  std::vector<ShaderFacts> Facts() const;
  std::size_t Count() const;
  // The kept copy of a shader's bytes, or null ("not kept").
  KeptBytes Bytes(std::uint32_t hash) const;
  std::size_t KeptTotal() const;
  void Clear();

 private:
  struct Entry {
    ShaderFacts facts;
    std::uint32_t draws_now = 0;
    std::uint32_t dispatches_now = 0;
    std::uint64_t last_used = 0;  // frame of the last use
    KeptBytes bytes;
  };
  void MakeRoom(std::size_t size);

  mutable std::mutex lock_;
  std::unordered_map<std::uint32_t, Entry> entries_;
  std::size_t kept_limit_;
  std::size_t kept_total_ = 0;
  std::uint64_t frame_ = 0;
  std::uint64_t next_order_ = 0;
};

// The module's survey.
Survey& TheSurvey();

}  // namespace mods::developer
