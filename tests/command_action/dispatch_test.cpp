// The command-action dispatch called directly: pipeline records are built by
// hand and handed to its init listener, the command-list state records the
// binds, and the handlers run against fake command lists. The test program is
// the host, so the claims it makes are visible.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_host.hpp"
#include "tests/support/fake_objects.hpp"
#include "utils/boundary.hpp"
#include "utils/command_action/command_action.hpp"
#include "utils/state/state.hpp"

// Every allocation of the program, to show that a command reuses its storage.
// GCC takes the malloc/free pair of a replaced operator new for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Atomic because the threads of EachThreadHasItsOwnSerialAndQueue allocate at the same time as one
// another.
std::atomic<long> g_allocations{0};
}
// Plain and array new both arrive here, since the default array form forwards to this one. A size
// of 0 asks malloc for 1 byte: malloc(0) may return null, while operator new has to return a
// pointer or throw.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced new comes from malloc, so both forms of delete must hand it to free.
// The compiler may choose the sized form, hence the pair.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace action = utils::command_action;
namespace pu = utils::pipeline_util;
namespace st = utils::state;
using host::device_api;

// ---- Listeners that write down what they see ------------------------------------------------

enum class mode { log, after, restore, queue, issue, skip };

// Its address is the user datum of the publication and comes back as the argument of the post
// calls, so a Listener must stay in place for as long as it is published.
struct Listener {
  std::string name;
  mode how = mode::log;
};

// One call of a listener, with the context's values copied out so that a test can compare them
// after the command has returned.
struct Seen {
  std::string what;  // "call NAME", "after NAME", "restore NAME"
  std::uint32_t kind = 0;
  std::uint32_t hash = 0;
  std::uint32_t stage = 0;
  bool has_stage = false;
  action::Binding binding;
  std::uint64_t serial = 0;
  bool compute_bound = false;
  void* post_user_data = nullptr;
};
// Where the calling thread's listeners write; null means they write nothing. Being thread_local it
// needs no lock, and each new thread starts with null until it sets its own vector.
thread_local std::vector<Seen>* t_seen = nullptr;

// The kind comes from the caller. The post calls pass 0, which leaves compute_bound false for
// them.
Seen Look(const std::string& what, const action::CommandContext* c, std::uint32_t kind) {
  Seen s;
  s.what = what;
  s.kind = kind;
  s.hash = c->shader_hash;
  s.stage = c->matched_stage;
  s.has_stage = c->has_matched_stage;
  s.binding = c->binding;
  s.serial = c->command_serial;
  // The indirect arguments are read for an indirect command alone; the && stops before them for
  // every other kind.
  s.compute_bound = kind == action::kind::draw_or_dispatch_indirect && c->arguments.indirect.compute_pipeline_bound;
  s.post_user_data = c->post_user_data;
  return s;
}

// The argument is the Listener that Called stored in the result, so the entry names the listener
// that queued the work, such as "after pixel".
void After(action::CommandContext* c, void* argument) {
  if (t_seen != nullptr) t_seen->push_back(Look("after " + static_cast<Listener*>(argument)->name, c, 0));
}
void Restore(action::CommandContext* c, void* argument) {
  if (t_seen != nullptr) t_seen->push_back(Look("restore " + static_cast<Listener*>(argument)->name, c, 0));
}

// One instantiation serves each command kind, so the kind written down shows which slot of
// kCallbacks the dispatch called. The mode then decides what the result asks for: queue sets both
// post calls, while log leaves both unset and issue and skip false.
template <std::uint32_t Kind>
void Called(action::CommandContext* c, void* user_data, action::CommandResult* result) {
  auto* l = static_cast<Listener*>(user_data);
  if (t_seen != nullptr) t_seen->push_back(Look("call " + l->name, c, Kind));
  const bool after = l->how == mode::after || l->how == mode::queue;
  const bool restore = l->how == mode::restore || l->how == mode::queue;
  if (after) result->after = &After;
  if (restore) result->restore = &Restore;
  result->argument = l;
  result->issue = l->how == mode::issue;
  result->skip = l->how == mode::skip;
}

// The numbers are the kind bits, in the order draw, draw_indexed, dispatch, indirect,
// dispatch_mesh. Tests compare Seen::kind with action::kind values, so a slot given the wrong
// number would fail them or hide a wrong call.
constexpr action::KindCallbacks kCallbacks = {&Called<1>, &Called<2>, &Called<4>, &Called<8>, &Called<16>};

std::vector<std::string> Whats(const std::vector<Seen>& seen) {
  std::vector<std::string> whats;
  for (const Seen& s : seen) whats.push_back(s.what);
  return whats;
}

// Registrations of the event in force, whichever callback.
int Registered(std::uint32_t event) {
  int n = 0;
  // The comparison adds 1 for each registration with this event number, whatever function it
  // carries.
  for (const auto& r : fake_host::Registered()) n += r.event == event;
  return n;
}

// The tests bind graphics pipelines with the mask 0x7fe. It contains kVs (0x8) and kPs (0x80) but
// not kCs (0x800), so a graphics bind and a compute bind can stand side by side.
constexpr std::uint32_t kVs = 0x8, kPs = 0x80, kCs = 0x800, kAs = 0x80000, kMs = 0x100000;

// ---- Fixture --------------------------------------------------------------------------------

class Dispatch : public testing::Test {
 protected:
  // The attach comes first because publishing needs the store, which the assertion checks before a
  // test body runs.
  void SetUp() override {
    action::Attach(1);
    ASSERT_NE(action::Store(), nullptr);
    t_seen = &seen_;
  }
  // Recording stops first, as seen_ is about to go away. Withdrawal is needed because published
  // items outlive a detach: the next test would otherwise meet listeners whose addresses lie in
  // this fixture. The lists leave the state while they still exist, and the dispatch detaches
  // last.
  void TearDown() override {
    t_seen = nullptr;
    action::WithdrawListeners(identity());
    for (auto& cmd : lists_) st::OnDestroyCommandList(cmd.get());
    action::Attach(0);
  }

  // The address alone identifies the publisher, so one WithdrawListeners call with it removes what
  // the test published.
  const void* identity() const { return &identity_; }

  // A single Listener is published under each of the hashes, so they share one user datum;
  // ListenerOfTwoBoundPipelinesOfOneDrawRunsOnce depends on that. The returned pointer lets a test
  // publish it again or compare it with post_user_data.
  Listener* Publish(std::vector<std::uint32_t> hashes, std::uint32_t mask, mode how, const std::string& name) {
    Listener* l = &listeners_.emplace_back(Listener{name, how});
    for (std::uint32_t hash : hashes) action::PublishListeners(hash, mask, identity(), l, kCallbacks);
    return l;
  }

  // A pipeline record as the pipeline tracking would hand it over.
  pu::PipelineData& Pipeline(std::uint64_t handle, std::vector<pu::ShaderEntry> entries, std::uint64_t id = 0) {
    // Held through a unique_ptr so that the record keeps its address when records_ grows: tests
    // keep the returned reference, and bindings point at its details.
    auto& r = *records_.emplace_back(std::make_unique<pu::PipelineData>());
    r.pipeline = {handle};
    for (const auto& e : entries) r.shader_entries.push_back(e);
    // Records may share a handle, and the id tells them apart. Without an explicit id the first
    // record gets 1001, the next 1002.
    r.id = id != 0 ? id : ++next_id_;
    r.details.pipeline = {handle};
    // Handed over last, once the record is filled in. The dispatch matches shaders with listeners
    // at this point, so a test must call Publish before Pipeline if the pipeline is to have
    // listeners.
    action::OnInitPipeline(r, 0, nullptr);
    return r;
  }

  // Each list gets its own device, which fixes the API it reports. OnInitCommandList gives it the
  // state record that Bind writes to and the dispatch reads; TearDown removes that record again.
  fake::CommandList& List(device_api api) {
    devices_.push_back(std::make_unique<fake::Device>(api));
    lists_.push_back(std::make_unique<fake::CommandList>(devices_.back().get()));
    st::OnInitCommandList(lists_.back().get());
    return *lists_.back();
  }

  // Tells the state about a bind without calling the fake list, so cmd.calls holds nothing but
  // commands the dispatch issued itself. Callers pass kind 1 with graphics stages and 2 with kCs.
  static void Bind(fake::CommandList& cmd, std::uint32_t stages, std::uint64_t pipeline, std::uint8_t kind) {
    st::OnPipelineBound(&cmd, stages, {pipeline}, kind);
  }

  // The result is what the host would get: true drops the game's draw, false lets the host issue
  // it.
  static bool Draw(fake::CommandList& cmd) { return action::OnDraw(&cmd, 3, 1, 0, 0); }

  std::vector<Seen> seen_;

 private:
  char identity_ = 0;
  // A deque, because emplace_back leaves existing elements where they are. In a vector, a second
  // Publish could move the Listener already published by address.
  std::deque<Listener> listeners_;
  std::vector<std::unique_ptr<pu::PipelineData>> records_;
  // Declared before lists_ so that it is destroyed after them; each list holds a pointer to its
  // device.
  std::vector<std::unique_ptr<fake::Device>> devices_;
  std::vector<std::unique_ptr<fake::CommandList>> lists_;
  // Starts well above the ids 1 and 2 that a test passes by hand, so automatic ids do not collide
  // with them.
  std::uint64_t next_id_ = 1000;
};

// ---- Matching ----------------------------------------------------------------------------------

TEST_F(Dispatch, ReplacedPixelShaderCallsItsListenerOnceWithTheMatch) {
  // The record has two shaders but only the pixel hash has a listener, so the match must name kPs
  // and not the vertex entry that comes first.
  Publish({0x6bc6b2f3}, action::kind::all, mode::log, "final");
  fake::CommandList& cmd = List(device_api::d3d12);
  pu::PipelineData& record = Pipeline(0x500, {{0, 0x11111111, kVs}, {1, 0x6bc6b2f3, kPs}});
  Bind(cmd, 0x7fe, 0x500, 1);

  EXPECT_FALSE(Draw(cmd)) << "nothing asked for: the host issues the game's draw";
  ASSERT_EQ(seen_.size(), 1u);
  const Seen& s = seen_[0];
  EXPECT_EQ(s.what, "call final");
  EXPECT_EQ(s.hash, 0x6bc6b2f3u);
  EXPECT_TRUE(s.has_stage);
  EXPECT_EQ(s.stage, kPs);
  EXPECT_TRUE(s.binding.valid);
  EXPECT_EQ(s.binding.stage, kPs);
  EXPECT_EQ(s.binding.bound_stages, 0x7feu);
  EXPECT_EQ(s.binding.pipeline.handle, 0x500u);
  // Compares addresses: the binding points at the record's own details, not at a copy.
  EXPECT_EQ(s.binding.details, &record.details);
  EXPECT_TRUE(cmd.calls.empty());
}

TEST_F(Dispatch, ListenerOfTwoBoundPipelinesOfOneDrawRunsOnce) {
  // Direct3D 11: the vertex and the pixel shader are pipelines of their own.
  Publish({0xa1, 0xa2}, action::kind::draw, mode::log, "both");
  fake::CommandList& cmd = List(device_api::d3d11);
  Pipeline(0x700, {{0, 0xa1, kVs}});
  Pipeline(0x800, {{0, 0xa2, kPs}});
  Bind(cmd, kVs, 0x700, 1);
  Bind(cmd, kPs, 0x800, 1);

  Draw(cmd);
  ASSERT_EQ(Whats(seen_), std::vector<std::string>{"call both"});
  EXPECT_EQ(seen_[0].stage, kVs) << "found through the first queried stage";
  EXPECT_EQ(seen_[0].hash, 0xa1u);
  EXPECT_EQ(seen_[0].binding.pipeline.handle, 0x700u);

  seen_.clear();
  Draw(cmd);
  EXPECT_EQ(seen_.size(), 1u) << "the set of called listeners is emptied after each command";
}

TEST_F(Dispatch, ListenersOfOnePipelineRunInPublicationOrder) {
  Publish({0xb1}, action::kind::draw, mode::log, "first");
  Publish({0xb1}, action::kind::draw, mode::log, "second");
  Publish({0xb2}, action::kind::draw, mode::log, "vertex");
  fake::CommandList& cmd = List(device_api::vulkan);
  // The vertex listener was published last yet runs first, because its shader is the earlier one
  // in the pipeline. Publication order ranks "first" and "second", which share a hash.
  Pipeline(0x510, {{0, 0xb2, kVs}, {1, 0xb1, kPs}});
  Bind(cmd, 0x7fe, 0x510, 1);
  Draw(cmd);
  EXPECT_EQ(Whats(seen_), (std::vector<std::string>{"call vertex", "call first", "call second"}));
  EXPECT_EQ(seen_[0].stage, kVs);
  EXPECT_EQ(seen_[1].stage, kPs);
}

TEST_F(Dispatch, RepublishingReplacesTheEarlierItems) {
  Listener* l = Publish({0xb3}, action::kind::draw, mode::log, "again");
  action::PublishListeners(0xb3, action::kind::draw, identity(), l, kCallbacks);
  fake::CommandList& cmd = List(device_api::d3d12);
  Pipeline(0x520, {{0, 0xb3, kPs}});
  Bind(cmd, 0x7fe, 0x520, 1);
  Draw(cmd);
  EXPECT_EQ(seen_.size(), 1u);
}

// Which stages each command queries, and what a pipeline bound there finds.
struct StageCase {
  const char* name;
  std::uint32_t kind;
  host::indirect_command type;  // indirect only
  bool bind_compute;
  std::uint32_t expected_stage;  // 0: no per-pipeline listener runs
};

// GoogleTest picks this up to print the parameter; without it a failure would show the struct's
// raw bytes.
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class Stages : public Dispatch, public testing::WithParamInterface<StageCase> {};

// The type matters to the indirect kind alone; the other kinds ignore it. The remaining arguments
// are arbitrary, as the Stages tests look at matching and not at what is issued.
bool Command(fake::CommandList& cmd, std::uint32_t kind, host::indirect_command type) {
  switch (kind) {
    case action::kind::draw: return action::OnDraw(&cmd, 3, 1, 0, 0);
    case action::kind::draw_indexed: return action::OnDrawIndexed(&cmd, 6, 1, 0, 0, 0);
    case action::kind::dispatch: return action::OnDispatch(&cmd, 1, 1, 1);
    case action::kind::draw_or_dispatch_indirect:
      return action::OnDrawOrDispatchIndirect(&cmd, type, {0x99}, 16, 1, 20);
    default: return action::OnDispatchMesh(&cmd, 1, 1, 1);
  }
}

TEST_P(Stages, QueriedPerKind) {
  const StageCase& c = GetParam();
  // One listener on the pixel (0xc1), compute (0xc2) and mesh (0xc3) hashes. 0xc0 and 0xc4 have
  // none, so the vertex and amplification entries give no match and the stage seen tells which
  // shader was found.
  Publish({0xc1, 0xc2, 0xc3}, action::kind::all, mode::log, "any");
  fake::CommandList& cmd = List(device_api::d3d12);
  Pipeline(0x600, {{0, 0xc0, kVs}, {1, 0xc1, kPs}});
  Pipeline(0x610, {{0, 0xc2, kCs}});
  Pipeline(0x620, {{0, 0xc4, kAs}, {1, 0xc3, kMs}});
  // Mesh commands need the mesh pipeline in place of the vertex one, whether they come directly or
  // through an indirect command.
  Bind(cmd, 0x7fe, c.kind == action::kind::dispatch_mesh || c.type == host::indirect_command::dispatch_mesh ? 0x620 : 0x600, 1);
  // The compute pipeline is bound beside the graphics one, so cases such as indirect_draw show
  // that a draw passes over it.
  if (c.bind_compute) Bind(cmd, kCs, 0x610, 2);

  Command(cmd, c.kind, c.type);
  if (c.expected_stage == 0) {
    EXPECT_TRUE(seen_.empty());
    return;
  }
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].stage, c.expected_stage);
  // The flag is expected for an indirect command of unknown type with a compute pipeline bound. An
  // indirect command of type dispatch leaves it false, even though compute is bound there too.
  EXPECT_EQ(seen_[0].compute_bound, c.kind == action::kind::draw_or_dispatch_indirect &&
                                        c.type == host::indirect_command::unknown && c.bind_compute);
}

using IC = host::indirect_command;
// An indirect command of unknown type is settled by what is bound: with compute it resolves to
// kCs, without it to kPs. A known type decides alone, so indirect_draw finds kPs although compute
// is bound.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Stages,
    testing::Values(StageCase{"draw", action::kind::draw, IC::unknown, true, kPs},
                    StageCase{"draw_indexed", action::kind::draw_indexed, IC::unknown, true, kPs},
                    StageCase{"dispatch", action::kind::dispatch, IC::unknown, true, kCs},
                    StageCase{"dispatch_without_compute", action::kind::dispatch, IC::unknown, false, 0},
                    StageCase{"dispatch_mesh", action::kind::dispatch_mesh, IC::unknown, false, kMs},
                    StageCase{"indirect_unknown_with_compute", action::kind::draw_or_dispatch_indirect, IC::unknown,
                              true, kCs},
                    StageCase{"indirect_unknown_without_compute", action::kind::draw_or_dispatch_indirect,
                              IC::unknown, false, kPs},
                    StageCase{"indirect_draw", action::kind::draw_or_dispatch_indirect, IC::draw, true, kPs},
                    StageCase{"indirect_draw_indexed", action::kind::draw_or_dispatch_indirect, IC::draw_indexed,
                              true, kPs},
                    StageCase{"indirect_dispatch", action::kind::draw_or_dispatch_indirect, IC::dispatch, true, kCs},
                    StageCase{"indirect_dispatch_rays", action::kind::draw_or_dispatch_indirect, IC::dispatch_rays,
                              true, kCs},
                    StageCase{"indirect_dispatch_mesh", action::kind::draw_or_dispatch_indirect, IC::dispatch_mesh,
                              false, kMs}),
    [](const testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

TEST_F(Dispatch, KindListenersRunForEveryCommandFirstAndWithoutAMatch) {
  // Published before "every" on purpose: the expected order below shows that kind listeners go
  // first whatever the order of publication.
  Publish({0xd1}, action::kind::draw, mode::log, "pixel");
  Publish({0}, action::kind::draw | action::kind::dispatch, mode::log, "every");
  fake::CommandList& cmd = List(device_api::d3d12);
  Pipeline(0x630, {{0, 0xd1, kPs}});

  Draw(cmd);  // nothing bound
  Bind(cmd, 0x7fe, 0x630, 1);
  Draw(cmd);
  action::OnDispatch(&cmd, 1, 1, 1);
  action::OnDrawIndexed(&cmd, 3, 1, 0, 0, 0);  // not a kind of "every"
  EXPECT_EQ(Whats(seen_), (std::vector<std::string>{"call every", "call every", "call pixel", "call every"}));
  // Entries 0, 1 and 3 are the calls of "every"; entry 2 is "pixel", which does have a match.
  // Entry 1 has none although a pipeline was bound, since a kind listener is not tied to a shader.
  for (const Seen& s : {seen_[0], seen_[1], seen_[3]}) {
    EXPECT_EQ(s.hash, 0u);
    EXPECT_FALSE(s.has_stage);
    EXPECT_FALSE(s.binding.valid);
  }
  EXPECT_EQ(seen_[3].kind, action::kind::dispatch);
}

TEST_F(Dispatch, WithoutARecordOnlyKindListenersRun) {
  Publish({0xd2}, action::kind::draw, mode::log, "pixel");
  Publish({0}, action::kind::draw, mode::log, "every");
  fake::Device device(device_api::d3d12);
  // Made without List, so OnInitCommandList never saw it and the state holds no record. The
  // dispatch then cannot know a bound pipeline and must still call the kind listeners.
  fake::CommandList untracked(&device);
  Pipeline(0x640, {{0, 0xd2, kPs}});
  Draw(untracked);
  EXPECT_EQ(Whats(seen_), std::vector<std::string>{"call every"});
}

TEST_F(Dispatch, CommandSerialCountsEveryCommandOfTheThread) {
  Publish({0}, action::kind::all, mode::log, "every");
  fake::CommandList& cmd = List(device_api::d3d12);
  Draw(cmd);
  action::OnDispatch(&cmd, 1, 1, 1);
  Draw(cmd);
  ASSERT_EQ(seen_.size(), 3u);
  // Compared relative to the first serial, because this thread's count has already advanced
  // through the commands of earlier tests.
  EXPECT_EQ(seen_[1].serial, seen_[0].serial + 1);
  EXPECT_EQ(seen_[2].serial, seen_[0].serial + 2);
}

// ---- Post work -----------------------------------------------------------------------------------

struct IssueCase {
  // The issued text is the call as the fake command list writes it down.
  const char* name;
  std::uint32_t kind;
  std::string issued;
};

void PrintTo(const IssueCase& c, std::ostream* os) { *os << c.name; }

class Issues : public Dispatch, public testing::WithParamInterface<IssueCase> {};

TEST_P(Issues, AfterMakesTheDispatchIssueTheCommandItselfOnce) {
  const IssueCase& c = GetParam();
  // Hash 0 needs no pipeline, so the case is about issuing alone.
  Listener* l = Publish({0}, c.kind, mode::after, "later");
  fake::CommandList& cmd = List(device_api::d3d12);
  bool dropped = false;
  switch (c.kind) {
    // The arguments differ from one another so that a swapped or lost one shows in the issued
    // text: draw must give "draw 4 2 1 7", and the negative vertex offset -3 must keep its sign.
    case action::kind::draw: dropped = action::OnDraw(&cmd, 4, 2, 1, 7); break;
    case action::kind::draw_indexed: dropped = action::OnDrawIndexed(&cmd, 6, 1, 2, -3, 5); break;
    case action::kind::dispatch: dropped = action::OnDispatch(&cmd, 8, 4, 2); break;
    case action::kind::draw_or_dispatch_indirect:
      dropped = action::OnDrawOrDispatchIndirect(&cmd, IC::draw_indexed, {0x99}, 64, 3, 20);
      break;
    default: dropped = action::OnDispatchMesh(&cmd, 3, 2, 1); break;
  }
  EXPECT_TRUE(dropped) << "the host drops the game's call";
  // Exactly one entry: a missing or a second issue of the command would both fail here.
  EXPECT_EQ(cmd.calls, std::vector<std::string>{c.issued});
  EXPECT_EQ(Whats(seen_), (std::vector<std::string>{"call later", "after later"}));
  EXPECT_EQ(seen_[1].post_user_data, l);
}

// The indirect text starts with the command type as a number, 2 for draw_indexed, followed by
// buffer, offset, count and stride.
INSTANTIATE_TEST_SUITE_P(Kinds, Issues,
                         testing::Values(IssueCase{"draw", action::kind::draw, "draw 4 2 1 7"},
                                         IssueCase{"draw_indexed", action::kind::draw_indexed,
                                                   "draw_indexed 6 1 2 -3 5"},
                                         IssueCase{"dispatch", action::kind::dispatch, "dispatch 8 4 2"},
                                         IssueCase{"indirect", action::kind::draw_or_dispatch_indirect,
                                                   "indirect 2 0x99 64 3 20"},
                                         IssueCase{"dispatch_mesh", action::kind::dispatch_mesh,
                                                   "dispatch_mesh 3 2 1"}),
                         [](const testing::TestParamInfo<IssueCase>& info) { return std::string(info.param.name); });

// "every" queues a restore without a match, then "pixel" queues an after and a restore with one.
// By the time the post calls run, the context has moved on to "pixel", so the last restore must
// get back hash 0 and an invalid binding.
TEST_F(Dispatch, PostCallsSeeTheContextOfTheirListenerCall) {
  Publish({0xe1}, action::kind::draw, mode::queue, "pixel");
  Publish({0}, action::kind::draw, mode::restore, "every");
  fake::CommandList& cmd = List(device_api::d3d12);
  Pipeline(0x650, {{0, 0xe1, kPs}});
  Bind(cmd, 0x7fe, 0x650, 1);

  EXPECT_TRUE(Draw(cmd));
  EXPECT_EQ(cmd.calls, std::vector<std::string>{"draw 3 1 0 0"});
  // after in queue order, then restore from the newest to the oldest.
  ASSERT_EQ(Whats(seen_), (std::vector<std::string>{"call every", "call pixel", "after pixel", "restore pixel",
                                                    "restore every"}));
  for (int i : {2, 3}) {
    EXPECT_EQ(seen_[i].hash, 0xe1u);
    EXPECT_EQ(seen_[i].stage, kPs);
    EXPECT_EQ(seen_[i].binding.pipeline.handle, 0x650u);
  }
  EXPECT_EQ(seen_[4].hash, 0u);
  EXPECT_FALSE(seen_[4].binding.valid);
}

TEST_F(Dispatch, IssueAloneAlsoReissues) {
  // Issue queues no post work; it alone makes the dispatch issue the command and report the game's
  // call as dropped.
  Publish({0}, action::kind::dispatch, mode::issue, "issue");
  fake::CommandList& cmd = List(device_api::d3d12);
  EXPECT_TRUE(action::OnDispatch(&cmd, 1, 2, 3));
  EXPECT_EQ(cmd.calls, std::vector<std::string>{"dispatch 1 2 3"});
}

// "one" queues an after and a restore, "two" a restore, and "three" cancels, so "four" is not
// called. The restores then undo in reverse, two before one. The after of "one" is dropped because
// no draw took place.
TEST_F(Dispatch, CancelRunsTheQueuedRestoresNewestFirstAndNoAfter) {
  Publish({0xf1}, action::kind::draw, mode::queue, "one");
  Publish({0xf1}, action::kind::draw, mode::restore, "two");
  Publish({0xf1}, action::kind::draw, mode::skip, "three");
  Publish({0xf1}, action::kind::draw, mode::log, "four");
  fake::CommandList& cmd = List(device_api::d3d12);
  Pipeline(0x660, {{0, 0xf1, kPs}});
  Bind(cmd, 0x7fe, 0x660, 1);

  EXPECT_TRUE(Draw(cmd)) << "the game's call is dropped";
  EXPECT_TRUE(cmd.calls.empty()) << "the draw is not executed";
  EXPECT_EQ(Whats(seen_), (std::vector<std::string>{"call one", "call two", "call three", "restore two",
                                                    "restore one"}));

  // The next command starts with an empty queue.
  seen_.clear();
  // A fresh list with nothing bound: no listener runs, so a leftover entry in the thread's queue
  // would show as a call or as a true result.
  fake::CommandList& other = List(device_api::d3d12);
  EXPECT_FALSE(Draw(other));
  EXPECT_TRUE(seen_.empty());
}

// "pixel" would queue work if called. The gate cancels before the bound pipelines are looked at,
// so there is no restore to run either.
TEST_F(Dispatch, KindListenerThatCancelsStopsBeforePipelineListeners) {
  Publish({0xf2}, action::kind::draw, mode::queue, "pixel");
  Publish({0}, action::kind::draw, mode::skip, "gate");
  fake::CommandList& cmd = List(device_api::d3d12);
  Pipeline(0x670, {{0, 0xf2, kPs}});
  Bind(cmd, 0x7fe, 0x670, 1);
  EXPECT_TRUE(Draw(cmd));
  EXPECT_EQ(Whats(seen_), std::vector<std::string>{"call gate"});
  EXPECT_TRUE(cmd.calls.empty());
}

// ---- Tables ------------------------------------------------------------------------------------

TEST_F(Dispatch, DestroyedRecordOfAReusedHandleLeavesTheNewerTable) {
  Publish({0x71}, action::kind::draw, mode::log, "old");
  Publish({0x72}, action::kind::draw, mode::log, "new");
  fake::CommandList& cmd = List(device_api::d3d12);
  // Both records use handle 0x900 and differ by id, 1 and 2. The table under the handle belongs to
  // the later one, so destroying id 1 must not remove it.
  pu::PipelineData& older = Pipeline(0x900, {{0, 0x71, kPs}}, 1);
  pu::PipelineData& newer = Pipeline(0x900, {{0, 0x72, kPs}}, 2);
  Bind(cmd, 0x7fe, 0x900, 1);

  action::OnDestroyPipeline(older);  // the older record's destroy arrives late
  Draw(cmd);
  EXPECT_EQ(Whats(seen_), std::vector<std::string>{"call new"});

  action::OnDestroyPipeline(newer);
  seen_.clear();
  Draw(cmd);
  EXPECT_TRUE(seen_.empty());
}

TEST_F(Dispatch, LaterPublicationsDoNotReachExistingPipelines) {
  fake::CommandList& cmd = List(device_api::d3d12);
  // The listeners of a pipeline are settled when it is initialised. Binding it after the
  // publication does not look the hash up again.
  Pipeline(0x910, {{0, 0x73, kPs}});
  Publish({0x73}, action::kind::draw, mode::log, "late");
  Bind(cmd, 0x7fe, 0x910, 1);
  Draw(cmd);
  EXPECT_TRUE(seen_.empty());
}

TEST_F(Dispatch, WithdrawRemovesItemsAndTables) {
  Publish({0x74}, action::kind::draw | action::kind::dispatch, mode::log, "gone");
  Publish({0}, action::kind::draw, mode::log, "every");
  fake::CommandList& cmd = List(device_api::d3d12);
  Pipeline(0x920, {{0, 0x74, kPs}});
  Bind(cmd, 0x7fe, 0x920, 1);
  // Taken once and read again after the withdrawal, which empties the store's tables but leaves
  // the store itself in place.
  action::CommandStore* store = action::Store();
  EXPECT_NE(store->kinds_in_use & action::kind::dispatch, 0u);
  EXPECT_TRUE(store->pipeline_tables.contains({0x920}));

  action::WithdrawListeners(identity());
  EXPECT_FALSE(store->pipeline_tables.contains({0x920}));
  EXPECT_FALSE(store->listeners_by_hash.contains(0x74));
  EXPECT_FALSE(store->listeners_by_kind.contains(action::kind::draw));
  // The bits of both listeners must go: dispatch came from 0x74 alone, draw from 0x74 and from the
  // kind listener.
  EXPECT_EQ(store->kinds_in_use, 0u);
  Draw(cmd);
  EXPECT_TRUE(seen_.empty());
}

// A thread keeps what it found for a pipeline (utils/thread_memo.hpp): every
// change of the tables reaches its next command.
TEST_F(Dispatch, WhatAThreadKeptFollowsTheTables) {
  Publish({0x78}, action::kind::draw, mode::log, "kept");
  fake::CommandList& cmd = List(device_api::d3d12);
  Pipeline(0x960, {{0, 0x78, kPs}});
  Pipeline(0x970, {{0, 0x79, kPs}});
  Bind(cmd, 0x7fe, 0x960, 1);
  Draw(cmd);
  Draw(cmd);
  EXPECT_EQ(Whats(seen_), (std::vector<std::string>{"call kept", "call kept"}));

  action::WithdrawListeners(identity());
  seen_.clear();
  // The list still has 0x960 bound and this thread has already found its listeners twice, so a
  // remembered result would call "kept" here.
  Draw(cmd);
  EXPECT_TRUE(seen_.empty()) << "withdrawn";

  Publish({0x79}, action::kind::draw, mode::log, "other");
  // No new bind follows. The state names the pipeline by handle, so the next draw must look up the
  // table just built for 0x960.
  Pipeline(0x960, {{0, 0x79, kPs}});  // the handle initialised again
  Draw(cmd);
  EXPECT_EQ(Whats(seen_), std::vector<std::string>{"call other"});

  // A pipeline without listeners, then one initialised with them.
  Bind(cmd, 0x7fe, 0x970, 1);
  seen_.clear();
  Draw(cmd);
  EXPECT_TRUE(seen_.empty());
  // The draw before found nothing for 0x970, because it was initialised before 0x79 had a
  // listener. That empty result may be remembered too and must give way to the new table.
  Pipeline(0x970, {{0, 0x79, kPs}});
  Draw(cmd);
  EXPECT_EQ(Whats(seen_), std::vector<std::string>{"call other"});
}

// Valid kinds fill the bits 1 to 16, which add up to 31. 0x3f is 63: it contains every valid bit
// and one beyond, and the whole mask is refused instead of being cut down to 31. Both the hash and
// the kind publication are tried.
TEST_F(Dispatch, MasksOutsideOneToThirtyOnePublishNothing) {
  for (std::uint32_t mask : {0u, 32u, 0x3fu}) {
    SCOPED_TRACE(mask);
    Publish({0x75}, mask, mode::log, "none");
    Publish({0}, mask, mode::log, "none");
  }
  EXPECT_FALSE(action::Store()->listeners_by_hash.contains(0x75));
  EXPECT_EQ(action::Store()->listeners_by_kind.size(), 0u);
}

// ---- Claims -------------------------------------------------------------------------------------

TEST(DispatchAttach, KindsOfPublishedItemsAreWantedAtTheNextAttach) {
  // Stands outside the fixture because it attaches several times itself. The identity and the
  // listener are static since both are published by address.
  static char identity;
  static Listener l{"claims", mode::log};
  action::Attach(1);
  // Nothing is published yet, so the attach claims none of the command events. This also relies on
  // the fixture's TearDown having withdrawn the listeners of earlier tests.
  for (std::uint32_t event : {52u, 53u, 54u, 55u, 89u}) EXPECT_EQ(Registered(event), 0);

  action::PublishListeners(0x76, action::kind::draw, &identity, &l, kCallbacks);
  action::Attach(1);
  // Handlers are registered through the Guarded wrapper, so the address to look for is that of the
  // instantiation and not of OnDraw itself.
  EXPECT_EQ(fake_host::CountRegistered(52, reinterpret_cast<void*>(utils::boundary::Guarded<&action::OnDraw>)), 1);
  EXPECT_EQ(fake_host::CountRegistered(53, reinterpret_cast<void*>(utils::boundary::Guarded<&action::OnDrawIndexed>)), 0);

  action::PublishListeners(0x77, action::kind::all, &identity, &l, kCallbacks);
  action::Attach(1);
  // Still 1 after a further attach: a claim already in force is not registered twice.
  EXPECT_EQ(fake_host::CountRegistered(52, reinterpret_cast<void*>(utils::boundary::Guarded<&action::OnDraw>)), 1);
  EXPECT_EQ(fake_host::CountRegistered(53, reinterpret_cast<void*>(utils::boundary::Guarded<&action::OnDrawIndexed>)), 1);
  EXPECT_EQ(fake_host::CountRegistered(54, reinterpret_cast<void*>(utils::boundary::Guarded<&action::OnDispatch>)), 1);
  EXPECT_EQ(fake_host::CountRegistered(55, reinterpret_cast<void*>(utils::boundary::Guarded<&action::OnDrawOrDispatchIndirect>)), 1);
  EXPECT_EQ(fake_host::CountRegistered(89, reinterpret_cast<void*>(utils::boundary::Guarded<&action::OnDispatchMesh>)), 1);

  action::Attach(0);
  for (std::uint32_t event : {52u, 53u, 54u, 55u, 89u}) {
    EXPECT_EQ(Registered(event), 0);
  }
  // Published items stay until their publisher withdraws them.
  EXPECT_TRUE(action::Store()->listeners_by_hash.contains(0x77));
  action::WithdrawListeners(&identity);
  EXPECT_FALSE(action::Store()->listeners_by_hash.contains(0x77));
}

// ---- Per-thread storage ---------------------------------------------------------------------------

TEST_F(Dispatch, CommandsReuseTheThreadsStorage) {
  Publish({0x81}, action::kind::draw, mode::queue, "pixel");
  Publish({0x82}, action::kind::draw, mode::restore, "vertex");
  // On Direct3D 11 the two shaders are separate pipelines, so each draw goes through two matches
  // and queues one after and two restores, enough to need the thread's lists.
  fake::CommandList& cmd = List(device_api::d3d11);
  Pipeline(0x930, {{0, 0x82, kVs}});
  Pipeline(0x940, {{0, 0x81, kPs}});
  Bind(cmd, kVs, 0x930, 1);
  Bind(cmd, kPs, 0x940, 1);
  // Building a Seen and its text would allocate and hide what the dispatch does.
  t_seen = nullptr;  // the listeners write nothing down here
  Draw(cmd);  // the lists grow once
  // Keeps the fake list's own vector from growing while allocations are counted. Each entry, "draw
  // 3 1 0 0", has 12 characters and fits the inline buffer of common std::string implementations.
  cmd.calls.reserve(64);
  const long before = g_allocations;
  for (int i = 0; i < 20; ++i) Draw(cmd);
  EXPECT_EQ(g_allocations - before, 0);
  // The warm-up draw plus the 20 counted ones; each was issued by the dispatch because post work
  // was queued.
  EXPECT_EQ(cmd.calls.size(), 21u);
}

TEST_F(Dispatch, EachThreadHasItsOwnSerialAndQueue) {
  Publish({0x83}, action::kind::draw, mode::queue, "pixel");
  Pipeline(0x950, {{0, 0x83, kPs}});
  constexpr int kThreads = 4, kDraws = 50;
  std::vector<fake::CommandList*> lists;
  for (int i = 0; i < kThreads; ++i) {
    // Lists and binds are made on this thread before the others start, so each worker merely draws
    // on a list of its own, while the pipeline's table is shared by all four.
    fake::CommandList& cmd = List(device_api::d3d12);
    Bind(cmd, 0x7fe, 0x950, 1);
    lists.push_back(&cmd);
  }
  // Sized up front, so the address each thread takes of its element stays valid.
  std::vector<std::vector<Seen>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      t_seen = &seen[i];
      for (int d = 0; d < kDraws; ++d) Draw(*lists[i]);
      t_seen = nullptr;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    // Each draw writes three entries, so 50 draws give 150. Entry 3 * d is the call, followed by
    // its after and its restore; work leaking between threads would break this pattern.
    ASSERT_EQ(seen[i].size(), 3u * kDraws);
    for (int d = 0; d < kDraws; ++d) {
      EXPECT_EQ(seen[i][3 * d].what, "call pixel");
      EXPECT_EQ(seen[i][3 * d + 1].what, "after pixel");
      EXPECT_EQ(seen[i][3 * d + 2].what, "restore pixel");
      // A new thread counts from the start, so its first draw has serial 1 whatever the other
      // threads do.
      EXPECT_EQ(seen[i][3 * d].serial, static_cast<std::uint64_t>(d + 1));
    }
    EXPECT_EQ(lists[i]->calls.size(), static_cast<std::size_t>(kDraws));
  }
}

}  // namespace
