/*
 * Keeps one entry per shader hash behind a single mutex, and hands readers copies of the facts.
 * NotePipeline creates the entry; uses and pipeline ends for a hash without one are ignored. Draws
 * and dispatches gather in running counters until EndFrame publishes them, so readers see whole
 * frames. Bytecode copies share one byte budget, and MakeRoom drops copies to stay within it while
 * the entries and their facts remain.
 */
#include "mods/developer_survey.hpp"

#include <tuple>

namespace mods::developer {

bool Survey::NotePipeline(std::uint32_t hash, std::uint32_t stage, ShaderKind kind, const void* code,
                          std::size_t size) {
  const std::lock_guard<std::mutex> guard(lock_);
  auto [it, inserted] = entries_.try_emplace(hash);
  Entry& entry = it->second;
  ++entry.facts.pipelines;
  // Later pipelines with the same hash only raise the count; stage, kind and size stay as first
  // noted.
  if (inserted) {
    entry.facts.hash = hash;
    entry.facts.stage = stage;
    entry.facts.kind = kind;
    entry.facts.size = size;
    entry.facts.order = ++next_order_;
    entry.last_used = frame_;
  }
  // A copy once per shader, while the bound allows; a shader whose copy was
  // dropped gets it back when a later pipeline brings the bytes again.
  if (!entry.bytes && code != nullptr && size != 0 && size <= kept_limit_) {
    // The size was checked against the limit first, so dropping enough copies makes it fit. This
    // entry holds no bytes yet and cannot be picked.
    MakeRoom(size);
    const auto* bytes = static_cast<const std::uint8_t*>(code);
    entry.bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + size);
    entry.facts.kept = true;
    kept_total_ += size;
  }
  return inserted;
}

void Survey::NotePipelineGone(std::uint32_t hash) {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto it = entries_.find(hash);
  // Stops at 0, as an unmatched call would wrap the unsigned count.
  if (it != entries_.end() && it->second.facts.pipelines > 0) --it->second.facts.pipelines;
}

void Survey::NoteUse(std::uint32_t hash, bool dispatch) {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto it = entries_.find(hash);
  if (it == entries_.end()) return;
  ++(dispatch ? it->second.dispatches_now : it->second.draws_now);
  it->second.last_used = frame_;
}

void Survey::EndFrame() {
  const std::lock_guard<std::mutex> guard(lock_);
  ++frame_;
  for (auto& [hash, entry] : entries_) {
    entry.facts.draws = entry.draws_now;
    entry.facts.dispatches = entry.dispatches_now;
    entry.draws_now = 0;
    entry.dispatches_now = 0;
  }
}

// Drops copies until size more fits: first those of shaders no live pipeline
// holds, then the longest unused, then the oldest.
void Survey::MakeRoom(std::size_t size) {
  // The caller must hold lock_, which is not taken here.
  while (kept_total_ + size > kept_limit_) {
    Entry* victim = nullptr;
    // The smallest rank goes first and false sorts before true: a shader without pipelines last
    // used in frame 90 goes before a held one last used in frame 10.
    auto rank = [](const Entry& e) { return std::make_tuple(e.facts.pipelines > 0, e.last_used, e.facts.order); };
    for (auto& [hash, entry] : entries_) {
      if (entry.bytes && (victim == nullptr || rank(entry) < rank(*victim))) victim = &entry;
    }
    if (victim == nullptr) return;
    kept_total_ -= victim->bytes->size();
    // Releases just the survey's reference; a reader holding the pointer keeps the bytes.
    victim->bytes.reset();
    victim->facts.kept = false;
  }
}

std::vector<ShaderFacts> Survey::Facts() const {
  const std::lock_guard<std::mutex> guard(lock_);
  std::vector<ShaderFacts> out;
  out.reserve(entries_.size());
  for (const auto& [hash, entry] : entries_) out.push_back(entry.facts);
  return out;
}

std::size_t Survey::Count() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

KeptBytes Survey::Bytes(std::uint32_t hash) const {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto it = entries_.find(hash);
  return it != entries_.end() ? it->second.bytes : nullptr;
}

std::size_t Survey::KeptTotal() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return kept_total_;
}

void Survey::Clear() {
  const std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
  kept_total_ = 0;
  frame_ = 0;
  next_order_ = 0;
}

Survey& TheSurvey() {
  static Survey survey;
  return survey;
}

}  // namespace mods::developer
