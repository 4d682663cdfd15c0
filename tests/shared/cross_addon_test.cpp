// The registry with simulated modules: each has its own identity object and
// module-side handle, and its "host" register functions write to a journal.
#include "utils/shared/cross_addon.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace {

namespace ca = utils::cross_addon;

// Handlers are fake addresses naming their module and event: 'A' and 29 -> "A29".
void* Handler(char module, std::uint32_t event) {
  // The module letter sits above bit 16 and the event below it, so an event must stay under
  // 0x10000 or it would alter the letter. 'A' (0x41) with event 29 (0x1d) gives 0x41001d. The
  // address is only named and compared, never called.
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(module) << 16 | event);
}
// Reverses Handler: 0x41001d shifted right by 16 is 'A', and its low 16 bits are 29, giving "A29".
std::string Name(void* handler) {
  const auto v = reinterpret_cast<std::uintptr_t>(handler);
  return std::string(1, static_cast<char>(v >> 16)) + std::to_string(v & 0xffff);
}

std::vector<std::string> g_journal;
// A multiset, so a handler registered twice without an unregister in between shows up as two
// entries instead of hiding in one.
std::multiset<std::string> g_registered;
void Register(void* handler) {
  g_journal.push_back("+" + Name(handler));
  g_registered.insert(Name(handler));
}
void Unregister(void* handler) {
  g_journal.push_back("-" + Name(handler));
  // Erasing through the iterator removes one entry; erasing by name would drop duplicates too and
  // hide a double registration. A call without a matching registration still appears in the
  // journal.
  if (auto it = g_registered.find(Name(handler)); it != g_registered.end()) g_registered.erase(it);
}

struct Payload {
  // Nonzero, so a payload that was merely allocated and zeroed can be told from one that was
  // constructed.
  std::uint32_t built = 0xb111d;
  std::uint8_t rest[60] = {};
};

// Types live as long as the process: each test gets one of its own.
host::guid FreshTypeId() {
  static std::uint32_t counter = 0;
  // The counter is raised first, so the ids start at 0x7e570001 and differ with each call in the
  // process.
  return {0x7e570000u + ++counter, 0x1234, static_cast<std::uint16_t>(GetCurrentProcessId()),
          {1, 2, 3, 4, 5, 6, 7, 8}};
}

// Don't copy or move a Module: the copied handle would still point at the identity of the
// original. There is no destructor that leaves, so a test that ends without Leave keeps its
// participants in the registry. The fresh type per test stops them from matching a later module at
// the same stack address.
struct Module {
  char name;
  char identity = 0;  // its address is the module's identity
  ca::Handle handle;
  Module(char n, const ca::TypeInfo* type) : name(n) {
    handle.type = type;
    handle.identity = &identity;
  }
  bool Join() { return ca::Join(handle); }
  void Claim(std::uint32_t event, bool wanted) {
    ca::Claim(handle, event, Handler(name, event), &Register, &Unregister, wanted);
  }
  void Withdraw(std::uint32_t event) { ca::Withdraw(handle, event, Handler(name, event)); }
  void Leave() { ca::Leave(handle); }
  // Participant ids start at 1, so 0 can only mean that the handle has no participant.
  std::uint64_t Id() const { return handle.participant ? handle.participant->id : 0; }
};

class Registry : public ::testing::Test {
 protected:
  // The fixture is built anew for each test, but the journal and the registered set are globals
  // and must be emptied here.
  Registry() : type_(ca::MakeType<Payload>(FreshTypeId())) {
    g_journal.clear();
    g_registered.clear();
  }
  const ca::TypeInfo* Type() const { return &type_; }
  // Empties the journal as it reads it, so each expectation covers only the calls made since the
  // previous one.
  std::vector<std::string> TakeJournal() { return std::exchange(g_journal, {}); }
  std::multiset<std::string> Registered() const { return g_registered; }
  // Compares identity addresses, since the registry knows no names. '-' means either no leader or
  // a leader that is not in the given list.
  char LeaderName(const Module& any, const std::vector<const Module*>& modules) const {
    const ca::Participant* leader = ca::Leader(any.handle);
    for (const Module* m : modules) {
      if (leader != nullptr && leader->identity == &m->identity) return m->name;
    }
    return '-';
  }

 private:
  ca::TypeInfo type_;
};

using Journal = std::vector<std::string>;
using Set = std::multiset<std::string>;

TEST_F(Registry, AModuleAloneCreatesTheTypeLeadsAndRegistersEachWantedEventOnce) {
  Module a('A', Type());
  EXPECT_TRUE(a.Join());
  ASSERT_NE(a.handle.header, nullptr);
  ASSERT_NE(a.handle.payload, nullptr);
  EXPECT_EQ(static_cast<Payload*>(a.handle.payload)->built, 0xb111du) << "payload built by its creator";
  EXPECT_EQ(a.Id(), 1u);
  EXPECT_EQ(a.handle.header->next_id, 2u);
  a.Claim(0, true);
  a.Claim(1, true);
  // A claim with wanted false offers a handler without asking for the event, so no "+A33" follows.
  a.Claim(33, false);
  a.Claim(0, true);  // the same claim again changes nothing
  EXPECT_FALSE(a.Join()) << "a repeated join only reconciles";
  EXPECT_EQ(TakeJournal(), (Journal{"+A0", "+A1"}));
  EXPECT_EQ(LeaderName(a, {&a}), 'A');
  // Two joins by an active module still count as one.
  EXPECT_EQ(a.handle.participant->join_count, 1u);
}

TEST_F(Registry, TheLeaderServesTheWishesOfLaterModules) {
  Module a('A', Type()), b('B', Type());
  a.Join();
  a.Claim(29, true);
  a.Claim(31, true);
  EXPECT_TRUE(b.Join());
  // A already has both events registered, so B's equal wishes add nothing to the journal.
  b.Claim(29, true);
  b.Claim(31, true);
  EXPECT_EQ(b.Id(), 2u);
  EXPECT_EQ(b.handle.payload, a.handle.payload) << "one store for the process";
  EXPECT_EQ(LeaderName(a, {&a, &b}), 'A');
  EXPECT_EQ(TakeJournal(), (Journal{"+A29", "+A31"}));
}

TEST_F(Registry, WhenTheLeaderLeavesTheNextRegistersWhatItStillWants) {
  Module a('A', Type()), b('B', Type());
  a.Join();
  a.Claim(0, true);
  a.Claim(1, true);
  a.Claim(32, false);
  b.Join();
  b.Claim(0, true);
  b.Claim(1, false);
  // A offered 32 without wanting it. B's wish is what makes A, as leader, register its own
  // handler.
  b.Claim(32, true);
  EXPECT_EQ(TakeJournal(), (Journal{"+A0", "+A1", "+A32"}));
  // The old leader must unregister before the new one registers, or both handlers would be live
  // for event 0 at once. Events are handled from the last claimed to the first: 32, 1, 0 off, then
  // 32, 0 on.
  a.Leave();
  // A's handlers go first; then B, leader now, registers 0 and 32 (nobody wants 1).
  EXPECT_EQ(TakeJournal(), (Journal{"-A32", "-A1", "-A0", "+B32", "+B0"}));
  EXPECT_EQ(LeaderName(b, {&a, &b}), 'B');
  EXPECT_EQ(Registered(), (Set{"B0", "B32"}));
  EXPECT_EQ(a.handle.participant, nullptr);
  b.Leave();
  EXPECT_EQ(Registered(), Set{});
  EXPECT_EQ(ca::Leader(b.handle), nullptr);
}

TEST_F(Registry, AnOfferedHandlerIsRegisteredWhileAnotherModuleWantsItsEvent) {
  Module a('A', Type()), b('B', Type());
  a.Join();
  a.Claim(33, false);
  EXPECT_EQ(TakeJournal(), Journal{});
  b.Join();
  b.Claim(33, true);
  EXPECT_EQ(TakeJournal(), Journal{"+A33"});
  // A's offer outlives the withdrawal, which is why B's next claim brings A33 back without a new
  // claim by A.
  b.Withdraw(33);
  EXPECT_EQ(TakeJournal(), Journal{"-A33"});
  b.Claim(33, true);
  EXPECT_EQ(TakeJournal(), Journal{"+A33"});
  b.Leave();  // B's wishes go with it
  EXPECT_EQ(TakeJournal(), Journal{"-A33"});
}

TEST_F(Registry, AnEventStaysRegisteredUntilTheLastModuleWithdraws) {
  Module a('A', Type()), b('B', Type()), c('C', Type());
  for (Module* m : {&a, &b, &c}) {
    m->Join();
    m->Claim(29, true);
  }
  EXPECT_EQ(TakeJournal(), Journal{"+A29"});
  // The leader gives up its own wish here, yet A29 stays: Withdraw drops the wish but not the
  // offered handler, which B and C still rely on.
  a.Withdraw(29);
  b.Withdraw(29);
  EXPECT_EQ(TakeJournal(), Journal{});
  c.Withdraw(29);
  EXPECT_EQ(TakeJournal(), Journal{"-A29"});
}

TEST_F(Registry, TheLeaderRegistersOnlyEventsItHoldsAClaimFor) {
  Module a('A', Type()), b('B', Type());
  a.Join();
  a.Claim(0, true);
  b.Join();
  // B's wish waits unserved, because B has the handler but does not lead. It takes effect once A
  // leaves.
  b.Claim(2, true);  // A offers no handler for 2
  EXPECT_EQ(TakeJournal(), Journal{"+A0"});
  a.Leave();
  EXPECT_EQ(TakeJournal(), (Journal{"-A0", "+B2"}));
}

TEST_F(Registry, ARejoinFindsItsParticipantByIdentity) {
  Module a('A', Type()), b('B', Type());
  a.Join();
  a.Claim(29, true);
  b.Join();
  b.Claim(29, true);
  a.Leave();
  EXPECT_EQ(TakeJournal(), (Journal{"+A29", "-A29", "+B29"}));

  // The same module loaded again at the same address: a new handle, the same
  // identity. It is participant 1 again and leads. Its old claims are gone
  // (a different module may sit at that address now, its functions at other
  // offsets): the handler B still wants is registered once it claims again.
  Module again('A', Type());
  again.handle.identity = &a.identity;
  EXPECT_TRUE(again.Join());
  EXPECT_EQ(again.Id(), 1u);
  EXPECT_EQ(again.handle.participant->claims, nullptr);
  EXPECT_EQ(TakeJournal(), (Journal{"-B29"}));
  again.Claim(29, true);
  EXPECT_EQ(TakeJournal(), (Journal{"+A29"}));
  EXPECT_EQ(again.handle.participant->join_count, 1u);

  // Loaded elsewhere: a stranger with the next id, which does not lead.
  Module elsewhere('C', Type());
  elsewhere.Join();
  elsewhere.Claim(29, true);
  EXPECT_EQ(elsewhere.Id(), 3u);
  EXPECT_EQ(TakeJournal(), Journal{});
  EXPECT_EQ(LeaderName(a, {&a, &b, &elsewhere}), 'A');
}

TEST_F(Registry, OneLeaveDeactivatesAModuleHoweverOftenItJoined) {
  Module a('A', Type()), b('B', Type());
  a.Join();
  a.Join();
  a.Claim(0, true);
  b.Join();
  b.Claim(0, true);
  // Joins are not counted against leaves: one Leave undoes both and hands event 0 to B.
  a.Leave();
  EXPECT_EQ(LeaderName(b, {&a, &b}), 'B');
  EXPECT_EQ(TakeJournal(), (Journal{"+A0", "-A0", "+B0"}));
  a.Leave();  // already forgotten: nothing happens
  EXPECT_EQ(TakeJournal(), Journal{});
}

TEST_F(Registry, WithoutAnActiveParticipantNothingIsClaimedOrLeft) {
  Module a('A', Type()), b('B', Type());
  a.Claim(0, true);  // never joined
  a.Withdraw(0);
  a.Leave();
  // Claim, Withdraw and Leave do not create the registry for a handle that never joined.
  EXPECT_EQ(a.handle.header, nullptr);
  b.Join();
  b.Claim(0, true);
  b.Leave();
  b.Claim(1, true);  // after leaving
  EXPECT_EQ(TakeJournal(), (Journal{"+B0", "-B0"}));
}

TEST_F(Registry, ATypeWithoutPayloadCannotBeJoined) {
  // A payload the heap cannot give: the header exists, the payload does not.
  ca::TypeInfo huge{FreshTypeId(), SIZE_MAX / 2, nullptr};
  Module a('A', &huge);
  EXPECT_FALSE(a.Join());
  ASSERT_NE(a.handle.header, nullptr);
  EXPECT_EQ(a.handle.header->payload, nullptr);
  EXPECT_EQ(a.handle.participant, nullptr);
  // The handle now has a header but no participant, and a claim needs the participant.
  a.Claim(0, true);
  EXPECT_EQ(TakeJournal(), Journal{});
}

TEST_F(Registry, TheMappingIsNamedByProcessAndTypeAndHoldsTheHeader) {
  Module a('A', Type());
  a.Join();
  const std::wstring name = ca::ObjectNameW(GetCurrentProcessId(), "Mapping", Type()->id);
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  ASSERT_NE(mapping, nullptr);
  // The mapping holds the address of the header, not the header itself, so 8 bytes cover one
  // 64-bit pointer and the view is read as a pointer to a pointer.
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 8);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(*static_cast<ca::RegistryHeader* const*>(view), a.handle.header);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  // The mutex lives only while a module creates or connects.
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, ca::ObjectNameW(GetCurrentProcessId(), "Mutex", Type()->id).c_str()),
            nullptr);
}

// Modules find each other by these exact names, so a module with a changed format would open
// different objects. The process id is decimal and the type id is 32 uppercase hex digits without
// dashes.
TEST(RegistryNames, WideNamesOfTheSwapChainTypeForProcess1234) {
  EXPECT_EQ(ca::ObjectNameW(1234, "Mapping", ca::type_id::swapchain),
            L"Local\\Orvane.CrossAddon.1234.Mapping.852928F53C734C9D9D1AF572B35FBF80");
  EXPECT_EQ(ca::ObjectNameW(1234, "Mutex", ca::type_id::swapchain),
            L"Local\\Orvane.CrossAddon.1234.Mutex.852928F53C734C9D9D1AF572B35FBF80");
}

}  // namespace
