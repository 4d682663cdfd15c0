// The pipeline tracking driven directly, as the leading module's handlers
// would be by the host: records and their ids, the hashes from before a
// creation-time replacement, the bind-replacement protocol, reused handles
// and kept destroyed records. The program is the host (tests/shared/fake_host.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fake_objects.hpp"
#include "utils/crc32/crc32.hpp"
#include "utils/pipeline/pipeline_util.hpp"

namespace {

namespace pu = utils::pipeline_util;
using host::pipeline_subobject_type;

// A description of shaders with their own bytes.
struct Description {
  // Three parallel lists: shaders point into the byte buffers of code, and subobjects point into
  // shaders.
  std::vector<std::vector<unsigned char>> code;
  std::vector<host::shader_desc> shaders;
  std::vector<host::pipeline_subobject> subobjects;

  // Reserving shaders keeps its elements in place while the loop runs. Without it, a growing
  // vector would move the descriptions and leave the addresses already stored in subobjects
  // dangling.
  explicit Description(std::vector<pipeline_subobject_type> types) {
    code.reserve(types.size());
    shaders.reserve(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
      // Length and fill both follow the index, so shaders of one description hash differently:
      // index 0 is 64 bytes of 0x40, index 1 is 65 bytes of 0x41. Two descriptions share their
      // bytes at equal indices.
      code.emplace_back(64 + i, static_cast<unsigned char>(0x40 + i));
      host::shader_desc& d = shaders.emplace_back();
      d.code = code.back().data();
      d.code_size = code.back().size();
      // The subobject refers to this object's own shader, so a creation listener that writes
      // through the pointer changes the description that a later Init passes on. A copy would
      // still point into the original.
      subobjects.push_back({types[i], 1, &d});
    }
  }
  std::uint32_t count() const { return static_cast<std::uint32_t>(subobjects.size()); }
  // Hashes the owned bytes and not what the shader description points to, so it still gives the
  // original hash after ReplacePixelShader has redirected the description.
  std::uint32_t Hash(std::size_t i) const { return utils::crc32(code[i].data(), code[i].size()); }
};

// What the listeners saw, for the test that installed them.
struct Seen {
  std::vector<std::uint64_t> destroyed_ids;
  int changes = 0;
  std::vector<std::string> calls;
  std::vector<std::uint8_t> plain_kinds;
  host::pipeline answer_a{}, answer_b{};
  // Turns ListenerA around: by default it answers only when it gets a record, with this set only
  // when it gets none.
  bool a_answers_without_record = false;
  // A hook for OnDestroyed to run once, in the middle of a destruction. It is a plain function
  // pointer, so what it needs must be global.
  void (*during_destroy)() = nullptr;
};
Seen g_seen;

// Notes the id at once, as the record may be gone when the destruction returns, then gives the
// test a chance to act while the destruction is still under way.
void OnDestroyed(const pu::PipelineData& r) {
  g_seen.destroyed_ids.push_back(r.id);
  if (auto hook = g_seen.during_destroy) {
    // Cleared before the call, so that a destruction set off by the hook itself comes back here
    // without running it again.
    g_seen.during_destroy = nullptr;
    hook();
  }
}
void OnChanged() { ++g_seen.changes; }
// Handles are written in decimal, so 0x1201 appears in the expected lists as "plain 4609".
void OnPlain(host::command_list*, std::uint32_t, host::pipeline p, std::uint8_t kind) {
  g_seen.calls.push_back("plain " + std::to_string(p.handle));
  g_seen.plain_kinds.push_back(kind);
}
// Notes each question with the kind it was asked for, before deciding whether to answer, so the
// list also shows the questions left unanswered.
void ListenerA(pu::BindAnswer* answer, host::command_list*, std::uint32_t, host::pipeline, std::uint8_t kind,
               const pu::PipelineData* record) {
  g_seen.calls.push_back(std::string("A ") + (record != nullptr ? "record" : "none") + " kind " + std::to_string(kind));
  if (record == nullptr && !g_seen.a_answers_without_record) return;
  if (record != nullptr && g_seen.a_answers_without_record) return;  // no answer: asked again
  answer->answered = true;
  // The answer counts as given even when the pipeline is zero; answered and pipeline are separate
  // statements.
  answer->pipeline = g_seen.answer_a;
}
// Answers whether or not there is a record. With answer_b left at zero it is a listener that
// answers without naming a pipeline.
void ListenerB(pu::BindAnswer* answer, host::command_list*, std::uint32_t, host::pipeline, std::uint8_t,
               const pu::PipelineData* record) {
  g_seen.calls.push_back(std::string("B ") + (record != nullptr ? "record" : "none"));
  answer->answered = true;
  answer->pipeline = g_seen.answer_b;
}

// Swaps the pixel shader's code, as a creation-time replacement does.
const unsigned char kReplacement[32] = {1, 2, 3};
// Writes through the data pointers into the caller's descriptions. The new code is a static array,
// so it stays valid for the init that follows. Returns true only if there was a pixel shader to
// swap.
bool ReplacePixelShader(host::device*, host::pipeline_layout, std::uint32_t count, const host::pipeline_subobject* s) {
  bool changed = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (s[i].type != pipeline_subobject_type::pixel_shader) continue;
    auto* desc = static_cast<host::shader_desc*>(s[i].data);
    desc->code = kReplacement;
    desc->code_size = sizeof kReplacement;
    changed = true;
  }
  return changed;
}

// Keeps a (shallow, test-owned) description in the record, as the shader
// utility's init listener does while descriptions are kept.
host::pipeline_subobject g_kept{pipeline_subobject_type::blend_state, 0, nullptr};
// One entry is enough to make the kept description non-empty, which is what separates 0x1702 from
// 0x1701 in the test of kept records.
void KeepDescription(pu::PipelineData& r, std::uint32_t, const host::pipeline_subobject*) {
  r.details.subobjects.assign(1, g_kept);
}

// A bind the tracking made on the command list, as the fake writes it down.
std::string Bound(std::uint32_t stages, std::uint64_t pipeline) {
  // The fake command list writes mask and handle through fake::Hex, so the expected text is built
  // the same way.
  return "bind_pipeline " + fake::Hex(stages) + " " + fake::Hex(pipeline);
}

// Attaches the tracking once for the suite and gives each test a device and command list of its
// own. The tracking's state is shared by the process, so TearDown has to undo what a test left in
// it.
class PipelineTracking : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Hashing is asked for before the attach, so it is on for every record the suite makes.
    pu::TurnOnHashShaders();
    pu::Attach(1);
    ASSERT_NE(pu::Store(), nullptr);
  }
  void SetUp() override {
    // Reset before the listeners go in, so nothing of an earlier test's answers or hook is left.
    g_seen = {};
    pu::SetDestroyListener(&OnDestroyed, true);
    pu::SetChangeListener(&OnChanged, true);
  }
  // Takes off listeners whether or not the test installed them. NoteHashed is not among them; its
  // test removes it itself.
  void TearDown() override {
    pu::SetDestroyListener(&OnDestroyed, false);
    pu::SetChangeListener(&OnChanged, false);
    pu::SetBindListener(&OnPlain, false);
    pu::SetCreationListener(&ReplacePixelShader, false);
    pu::SetInitListener(&KeepDescription, false);
    pu::SetBindReplacementListener(&ListenerA, false);
    pu::SetBindReplacementListener(&ListenerB, false);
    // Drops the records of this test's device, so that the next test may use the same handles. The
    // listeners are gone by now and g_seen stays as it was.
    pu::OnDestroyDevice(&device_);
  }
  // Reports an init alone. A test that wants a creation before it calls OnCreatePipeline with the
  // same description first.
  void Init(const Description& d, std::uint64_t handle) {
    pu::OnInitPipeline(&device_, {0x50}, d.count(), d.subobjects.data(), {handle});
  }
  const pu::PipelineData& Record(std::uint64_t handle) {
    const pu::PipelineData* r = pu::FindPipeline({handle});
    EXPECT_NE(r, nullptr);
    // An empty record stands in for a missing one: the expectation above marks the failure and the
    // test can go on reading fields without a null pointer.
    static const pu::PipelineData none;
    return r != nullptr ? *r : none;
  }

  fake::Device device_;
  fake::CommandList cmd_;
};

TEST_F(PipelineTracking, RecordsShadersKindStageSlotsAndIds) {
  using T = pipeline_subobject_type;
  const Description vs_ps({T::vertex_shader, T::pixel_shader});
  Init(vs_ps, 0x1001);
  // The id is copied before the second init, to be compared with the one that init hands out.
  const std::uint64_t first_id = Record(0x1001).id;
  const Description cs({T::compute_shader});
  Init(cs, 0x1002);

  const pu::PipelineData& g = Record(0x1001);
  EXPECT_EQ(g.kind, pu::kind::graphics);
  EXPECT_EQ(g.device, &device_);
  EXPECT_EQ(g.layout.handle, 0x50u);
  ASSERT_EQ(g.shader_entries.size(), 2u);
  EXPECT_EQ(g.shader_entries[0].hash, vs_ps.Hash(0));
  // Each shader type maps to one stage bit and one slot: vertex to 0x8 and slot 0, pixel to 0x80
  // and slot 4, compute to slot 5.
  EXPECT_EQ(g.shader_entries[0].stage, 0x8u);
  EXPECT_EQ(g.shader_entries[1].index, 1u);
  EXPECT_EQ(g.shader_entries[1].hash, vs_ps.Hash(1));
  EXPECT_EQ(g.shader_entries[1].stage, 0x80u);
  EXPECT_TRUE(g.stage_slots[0].present);
  // The slot leads back to the shader: slot 4 holds index 1, the pixel shader's place in the
  // description.
  EXPECT_EQ(g.stage_slots[4].index, 1u);
  EXPECT_TRUE(g.stage_slots[4].present);
  EXPECT_FALSE(g.stage_slots[5].present);
  EXPECT_TRUE(g.initialized);
  EXPECT_TRUE(g.replaced_at_creation.empty());

  const pu::PipelineData& c = Record(0x1002);
  EXPECT_EQ(c.kind, pu::kind::compute);
  // Ids count up by one across kinds; the handle's value plays no part.
  EXPECT_EQ(c.id, first_id + 1);
  EXPECT_TRUE(c.stage_slots[5].present);
}

TEST_F(PipelineTracking, AShaderReplacedAtCreationKeepsTheGamesHash) {
  using T = pipeline_subobject_type;
  pu::SetCreationListener(&ReplacePixelShader, true);
  Description d({T::vertex_shader, T::pixel_shader});
  const std::uint32_t game_hash = d.Hash(1);
  // True tells the host that the description was changed. The hash must be taken before the
  // listener runs, as afterwards the description points to the replacement.
  EXPECT_TRUE(pu::OnCreatePipeline(&device_, {}, d.count(), d.subobjects.data()));
  Init(d, 0x1101);
  const pu::PipelineData& r = Record(0x1101);
  ASSERT_EQ(r.shader_entries.size(), 2u);
  EXPECT_EQ(r.shader_entries[1].hash, game_hash);
  // The list names subobject indices: the vertex shader at 0 was left alone, the pixel shader at 1
  // was swapped.
  EXPECT_EQ(r.replaced_at_creation, (utils::heap_list<std::uint32_t>{1}));

  // A creation that no init took is discarded by the next creation on the
  // thread: the init of another description hashes what it is given.
  Description first({T::pixel_shader});
  Description second({T::pixel_shader});
  pu::OnCreatePipeline(&device_, {}, first.count(), first.subobjects.data());
  pu::OnCreatePipeline(&device_, {}, second.count(), second.subobjects.data());
  pu::SetCreationListener(&ReplacePixelShader, false);
  // The pending creation is now that of second, so first is hashed as it stands. Its description
  // already points to the 32 replacement bytes, and those give the recorded hash.
  Init(first, 0x1102);
  EXPECT_TRUE(Record(0x1102).replaced_at_creation.empty());
  EXPECT_EQ(Record(0x1102).shader_entries[0].hash, utils::crc32(kReplacement, sizeof kReplacement));
  // Without listeners nothing changes and the host is told so.
  Description plain({T::pixel_shader});
  EXPECT_FALSE(pu::OnCreatePipeline(&device_, {}, plain.count(), plain.subobjects.data()));
}

// What HashedAtCreation tells each creation listener, per subobject.
std::vector<std::string> g_hashed_seen;
// Reads every subobject's data as a shader description, so it may only be installed for
// descriptions made of shaders. Returning false says that it changed nothing.
bool NoteHashed(host::device*, host::pipeline_layout, std::uint32_t count, const host::pipeline_subobject* s) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t hash = 0;
    const bool known = pu::HashedAtCreation(i, *static_cast<const host::shader_desc*>(s[i].data), &hash);
    g_hashed_seen.push_back(known ? std::to_string(hash) : "none");
  }
  return false;
}

TEST_F(PipelineTracking, CreationListenersShareTheHandlersHashesWhileTheCodeIsTheGames) {
  using T = pipeline_subobject_type;
  Description d({T::vertex_shader, T::pixel_shader});
  const std::vector<std::string> both = {std::to_string(d.Hash(0)), std::to_string(d.Hash(1))};
  g_hashed_seen.clear();
  // The order matters: NoteHashed has to run after the swap to see the pixel shader with code that
  // was not hashed.
  pu::SetCreationListener(&ReplacePixelShader, true);
  pu::SetCreationListener(&NoteHashed, true);
  pu::OnCreatePipeline(&device_, {}, d.count(), d.subobjects.data());
  // After the replacement the pixel shader's code is no longer the hashed one.
  EXPECT_EQ(g_hashed_seen, (std::vector<std::string>{both[0], "none"}));
  pu::SetCreationListener(&ReplacePixelShader, false);

  g_hashed_seen.clear();
  Description plain({T::vertex_shader, T::pixel_shader});
  pu::OnCreatePipeline(&device_, {}, plain.count(), plain.subobjects.data());
  EXPECT_EQ(g_hashed_seen, (std::vector<std::string>{std::to_string(plain.Hash(0)), std::to_string(plain.Hash(1))}));
  // The init after a creation that changed nothing records the same hashes.
  Init(plain, 0x1201);
  const pu::PipelineData& r = Record(0x1201);
  ASSERT_EQ(r.shader_entries.size(), 2u);
  EXPECT_EQ(r.shader_entries[0].hash, plain.Hash(0));
  EXPECT_EQ(r.shader_entries[1].hash, plain.Hash(1));
  EXPECT_TRUE(r.replaced_at_creation.empty());
  // TearDown does not know this listener, so it must come off here or it would run in later tests.
  pu::SetCreationListener(&NoteHashed, false);

  // Outside a creation nothing is known.
  std::uint32_t hash = 0;
  EXPECT_FALSE(pu::HashedAtCreation(0, plain.shaders[0], &hash));
}

// Both listeners are asked, in the order they were added, yet the command list gets a single bind:
// 0xb from B and not 0xa from A.
TEST_F(PipelineTracking, TheLaterBindReplacementListenerWins) {
  using T = pipeline_subobject_type;
  const Description d({T::pixel_shader});
  Init(d, 0x1201);
  pu::SetBindReplacementListener(&ListenerA, true);
  pu::SetBindReplacementListener(&ListenerB, true);
  pu::SetBindListener(&OnPlain, true);
  g_seen.answer_a = {0xa};
  g_seen.answer_b = {0xb};
  pu::OnBindPipeline(&cmd_, host::pipeline_stage::all, {0x1201});
  EXPECT_EQ(cmd_.calls, (std::vector<std::string>{Bound(host::pipeline_stage::all, 0xb)}));
  // The mask "all" takes the record's kind, for every listener.
  EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"A record kind 1", "B record", "plain 4609"}));
  EXPECT_EQ(g_seen.plain_kinds, (std::vector<std::uint8_t>{pu::kind::graphics}));

  // A zero answer keeps the earlier listener's pipeline.
  g_seen = {};
  g_seen.answer_a = {0xa};
  cmd_.calls.clear();
  // The mask differs from that of the first bind, so the answer kept for it does not apply and
  // both listeners are asked again. B now answers with zero, and A's 0xa stands.
  pu::OnBindPipeline(&cmd_, 0x80, {0x1201});
  EXPECT_EQ(cmd_.calls, (std::vector<std::string>{Bound(0x80, 0xa)}));
}

// The number of entries in g_seen.calls counts the questions, while cmd_.calls shows that a bind
// is made each time, asked or not.
TEST_F(PipelineTracking, AThreadBindsAgainWithoutAskingUntilTheRecordOrTheListenersChange) {
  using T = pipeline_subobject_type;
  const Description d({T::pixel_shader});
  Init(d, 0x1251);
  pu::SetBindReplacementListener(&ListenerA, true);
  g_seen.answer_a = {0xa};
  pu::OnBindPipeline(&cmd_, 0x80, {0x1251});
  pu::OnBindPipeline(&cmd_, 0x80, {0x1251});
  EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"A record kind 1"})) << "the second bind took the kept answer";
  EXPECT_EQ(cmd_.calls, (std::vector<std::string>{Bound(0x80, 0xa), Bound(0x80, 0xa)}));

  // Another mask is another question.
  pu::OnBindPipeline(&cmd_, 0x7fe, {0x1251});
  EXPECT_EQ(g_seen.calls.size(), 2u);

  // A new record of the handle is asked about again.
  Init(d, 0x1251);
  // The new answer shows only because the record is new; with the old one the kept 0xa would have
  // been bound.
  g_seen.answer_a = {0xc};
  cmd_.calls.clear();
  pu::OnBindPipeline(&cmd_, 0x80, {0x1251});
  EXPECT_EQ(g_seen.calls.size(), 3u);
  EXPECT_EQ(cmd_.calls, (std::vector<std::string>{Bound(0x80, 0xc)}));

  // So is every record after a change of the listener lists.
  pu::SetBindReplacementListener(&ListenerB, true);
  g_seen.answer_b = {0xb};
  cmd_.calls.clear();
  pu::OnBindPipeline(&cmd_, 0x80, {0x1251});
  // Three questions so far, and this bind asks both A and B: 3 + 2 = 5.
  EXPECT_EQ(g_seen.calls.size(), 5u);
  EXPECT_EQ(cmd_.calls, (std::vector<std::string>{Bound(0x80, 0xb)}));

  // An unknown pipeline stays unknown until it is recorded.
  pu::OnBindPipeline(&cmd_, 0x80, {0x1252});
  // The bind before this one found no record. Had that result been kept past the init, the next
  // bind would not reach the listeners and nothing would be bound.
  Init(d, 0x1252);
  cmd_.calls.clear();
  pu::OnBindPipeline(&cmd_, 0x80, {0x1252});
  EXPECT_EQ(cmd_.calls, (std::vector<std::string>{Bound(0x80, 0xb)}));
}

TEST_F(PipelineTracking, AListenerWithoutAnAnswerIsAskedAgainWithoutTheRecord) {
  using T = pipeline_subobject_type;
  const Description d({T::pixel_shader});
  Init(d, 0x1301);
  pu::SetBindReplacementListener(&ListenerA, true);
  pu::SetBindListener(&OnPlain, true);
  g_seen.a_answers_without_record = true;
  g_seen.answer_a = {0xc};
  pu::OnBindPipeline(&cmd_, 0x80, {0x1301});
  // The second question comes after the plain listeners and still carries kind 1 from the record,
  // although the record itself is withheld.
  EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"A record kind 1", "plain 4865", "A none kind 1"}));
  EXPECT_EQ(cmd_.calls, (std::vector<std::string>{Bound(0x80, 0xc)}));
}

TEST_F(PipelineTracking, UnknownAndNullPipelinesReachOnlyThePlainListeners) {
  pu::SetBindReplacementListener(&ListenerA, true);
  pu::SetBindListener(&OnPlain, true);
  pu::OnBindPipeline(&cmd_, host::pipeline_stage::all, {0x1401});  // never initialised
  pu::OnBindPipeline(&cmd_, 0x80, {});
  EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"plain 5121", "plain 0"}));
  // Without a record the kind comes from the mask: "all" says nothing and gives unknown, 0x80
  // gives graphics even for the null pipeline.
  EXPECT_EQ(g_seen.plain_kinds, (std::vector<std::uint8_t>{pu::kind::unknown, pu::kind::graphics}));
  EXPECT_TRUE(cmd_.calls.empty());
}

TEST_F(PipelineTracking, AReinitialisedHandleGetsANewRecord) {
  using T = pipeline_subobject_type;
  const Description a({T::pixel_shader});
  const Description b({T::compute_shader});
  Init(a, 0x1501);
  const std::uint64_t old_id = Record(0x1501).id;
  // No destruction was reported for the handle, so this init has to end the old record itself,
  // telling the destroy listeners its id.
  Init(b, 0x1501);
  EXPECT_EQ(g_seen.destroyed_ids, (std::vector<std::uint64_t>{old_id}));
  // One notification for the two inits together, from the record that was replaced.
  EXPECT_EQ(g_seen.changes, 1);
  EXPECT_GT(Record(0x1501).id, old_id);
  EXPECT_EQ(Record(0x1501).kind, pu::kind::compute);
}

// The host reuses the handle while the game's destruction of the old
// pipeline is still running its listeners.
const Description g_newer({pipeline_subobject_type::vertex_shader});
fake::Device* g_device = nullptr;
// Uses the same handle as the test below, with a vertex shader where the old pipeline had a pixel
// shader.
void InitNewerDuringDestroy() {
  pu::OnInitPipeline(g_device, {}, g_newer.count(), g_newer.subobjects.data(), {0x1601});
}

TEST_F(PipelineTracking, DestroyingAReusedHandleKeepsTheNewerRecord) {
  const Description old({pipeline_subobject_type::pixel_shader});
  Init(old, 0x1601);
  // Copied now, since the record is gone once the destruction has run.
  const std::uint64_t old_id = Record(0x1601).id;
  g_device = &device_;
  g_seen.during_destroy = &InitNewerDuringDestroy;
  // OnDestroyed runs inside this call and its hook records the handle anew. What the destruction
  // does after its listeners must therefore leave the newer record alone.
  pu::OnDestroyPipeline(&device_, {0x1601});
  const pu::PipelineData* r = pu::FindPipeline({0x1601});
  ASSERT_NE(r, nullptr);
  EXPECT_GT(r->id, old_id);
  EXPECT_TRUE(r->initialized);
  // One entry tells the newer record from an old one that was merely emptied, which would have
  // none.
  EXPECT_EQ(r->shader_entries.size(), 1u);
}

TEST_F(PipelineTracking, KeptDestroyedRecordsStayFindableWithoutShaders) {
  using T = pipeline_subobject_type;
  const Description d({T::vertex_shader, T::pixel_shader});
  Init(d, 0x1701);  // no description kept: erased when destroyed
  pu::SetInitListener(&KeepDescription, true);
  Init(d, 0x1702);
  pu::SetInitListener(&KeepDescription, false);
  // The fixture does not turn this off again, so it also holds for the tests that run later; their
  // records keep no description and are erased as before.
  pu::TurnOnKeepDestroyedRecords();
  pu::OnDestroyPipeline(&device_, {0x1701});
  pu::OnDestroyPipeline(&device_, {0x1702});
  EXPECT_EQ(pu::FindPipeline({0x1701}), nullptr);
  const pu::PipelineData* kept = pu::FindPipeline({0x1702});
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->shader_entries.empty());
  EXPECT_FALSE(kept->initialized);
  // Slot 4 was filled by the pixel shader. It is cleared along with the entries, so no slot is
  // left pointing into an empty list.
  EXPECT_FALSE(kept->stage_slots[4].present);
  // Both destructions reach the listeners, whether the record is erased or kept.
  EXPECT_EQ(g_seen.destroyed_ids.size(), 2u);
  EXPECT_EQ(g_seen.changes, 2);
}

TEST_F(PipelineTracking, DestroyingADeviceRemovesItsRecordsWithoutListeners) {
  const Description d({pipeline_subobject_type::pixel_shader});
  fake::Device other;
  Init(d, 0x1801);
  pu::OnInitPipeline(&other, {}, d.count(), d.subobjects.data(), {0x1802});
  pu::OnDestroyDevice(&device_);
  EXPECT_EQ(pu::FindPipeline({0x1801}), nullptr);
  EXPECT_NE(pu::FindPipeline({0x1802}), nullptr);
  // The destroy listener from SetUp is installed here, so the empty list shows that it was not
  // called.
  EXPECT_TRUE(g_seen.destroyed_ids.empty());
  // TearDown only covers device_, so the record of the second device is removed here.
  pu::OnDestroyDevice(&other);
}

// Ray tracing goes before compute and compute before graphics: 0x200800 holds the compute bit and
// is ray tracing, 0x880 holds the pixel bit and is compute. The full mask names no single kind and
// gives unknown.
TEST(PipelineKindOfStages, FollowsTheBoundStages) {
  struct Case {
    std::uint32_t stages;
    std::uint8_t kind;
  } cases[] = {
      {0x7fffffff, pu::kind::unknown}, {0x200000, pu::kind::ray_tracing}, {0x200800, pu::kind::ray_tracing},
      {0x800, pu::kind::compute},      {0x880, pu::kind::compute},       {0x80, pu::kind::graphics},
      {0x100000, pu::kind::graphics},  {0x80000, pu::kind::graphics},    {0x2, pu::kind::graphics},
      {0x1, pu::kind::unknown},        {0, pu::kind::unknown},
  };
  for (const Case& c : cases) {
    // The trace prints the mask in decimal, so a failure at 0x880 reads 2176.
    SCOPED_TRACE(c.stages);
    EXPECT_EQ(pu::KindOfStages(c.stages), c.kind);
  }
}

}  // namespace
