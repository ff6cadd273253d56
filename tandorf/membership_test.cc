/*
 * Runs CheckMembership against a fake NetWare client and checks its exit code, its messages and,
 * where it matters, how many calls it made. Each check starts from a fresh GuestClient, whose
 * state an edit or AddGroup then changes before the call, so no groups, failures or call counts
 * carry over. A table of cases covers lookups and failing calls, and two separate tests cover the
 * hex dump and the limit on name length.
 */
#include "tandorf/membership.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netware/fake_client.h"

namespace tandorf {
namespace {

using netware::Call;
using netware::ClientState;
using netware::ItemProperty;
using netware::SetProperty;

constexpr uint32_t kGuest = 0x12AB;
constexpr uint32_t kSupervisor = 0x1;
// No object in these tests gets this ID, so looking up its name fails.
constexpr uint32_t kNoSuchId = 0x9999;
constexpr uint16_t kUser = 1;
constexpr uint16_t kGroup = 2;

// Keeps the two streams apart and gathers the text in call order. The order between an Out and an
// Err call is not recorded.
class StringConsole : public Console {
 public:
  void Out(std::string_view text) override { out.append(text); }
  void Err(std::string_view text) override { err.append(text); }
  std::string out, err;
};

// GUEST logged in on handle 3, connection 5; ADMINS holds GUEST, STAFF does not.
netware::FakeClient GuestClient() {
  netware::FakeClient client;
  ClientState& s = client.state;
  // The name has to match the object's spelling below. LoginNameCaseCounted changes only this name
  // to "guest", leaves the ID alone and gets 0, so membership is decided by name, with case
  // counted.
  s.connection = netware::Connection{5, 3, "GUEST", kUser, kGuest};
  s.objects.push_back({kSupervisor, "SUPERVISOR", kUser, {}});
  s.objects.push_back({kGuest, "GUEST", kUser, {ItemProperty("IDENTIFICATION", "Guest User")}});
  // The second member, 1, is the ID of SUPERVISOR.
  s.objects.push_back({0x500, "ADMINS", kGroup, {SetProperty("GROUP_MEMBERS", {kGuest, 1})}});
  s.objects.push_back({0x501, "STAFF", kGroup, {SetProperty("GROUP_MEMBERS", {kSupervisor})}});
  return client;
}

// The ID follows from the number of objects already present. After the four of GuestClient the
// first added group gets 0x604 and the next 0x605, so IDs stay distinct as long as objects are
// only added.
void AddGroup(ClientState* s, const char* name, std::vector<netware::Property> properties) {
  s->objects.push_back(
      {0x600 + static_cast<uint32_t>(s->objects.size()), name, kGroup, std::move(properties)});
}

// count IDs of users that exist (and are not GUEST), with GUEST at index guest_at (if below count).
std::vector<uint32_t> Members(size_t count, size_t guest_at) {
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < count; ++i) ids.push_back(i == guest_at ? kGuest : kSupervisor);
  return ids;
}

struct Case {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything. It runs after
  // the GuestClient setup and before the check.
  void (*edit)(ClientState*);
  const char* group;
  int exit_code;
  // The whole expected error text, newline included. An empty string demands that nothing was
  // written.
  const char* err;
};

class CheckMembershipTest : public testing::TestWithParam<Case> {};

TEST_P(CheckMembershipTest, ExitCodeAndMessages) {
  netware::FakeClient client = GuestClient();
  GetParam().edit(&client.state);
  StringConsole console;
  EXPECT_EQ(GetParam().exit_code, CheckMembership(client, GetParam().group, console));
  EXPECT_EQ(GetParam().err, console.err);
  EXPECT_EQ("", console.out);
}

// nth counts the calls of one function from 1, so 2 lets the first call pass. The cases give 0
// where no particular call is meant.
void Fail(ClientState* s, Call call, uint32_t nth) { s->fails.push_back({call, nth, 0x8801}); }

// Failures in setting up or querying the connection give 2 and a message, while failures in
// scanning, reading or looking up names give 0 and no message. The first and second init have
// different texts ("fails" and "failed"), which shows which of them went wrong. The names become
// part of the test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Membership, CheckMembershipTest,
    testing::Values(
        Case{"Member", [](ClientState*) {}, "ADMINS", 1, ""},
        Case{"GroupNameUpperCased", [](ClientState*) {}, "admins", 1, ""},
        Case{"NotMember", [](ClientState*) {}, "STAFF", 0, ""},
        Case{"NoSuchGroup", [](ClientState*) {}, "NOBODY", 0, ""},
        Case{"UserIsNoGroup", [](ClientState*) {}, "GUEST", 0, ""},
        Case{"NoClient", [](ClientState* s) { s->usable = false; }, "ADMINS", 2,
             "NW calls init fails\n"},
        Case{"NoConnection", [](ClientState* s) { s->connection.reset(); }, "ADMINS", 2,
             "Can't get default connection\n"},
        Case{"InitFails", [](ClientState* s) { Fail(s, Call::NWCallsInit, 0); }, "ADMINS", 2,
             "NW calls init fails\n"},
        Case{"DefaultConnectionFails",
             [](ClientState* s) { Fail(s, Call::NWGetDefaultConnectionID, 1); }, "ADMINS", 2,
             "Can't get default connection\n"},
        Case{"ConnectionNumberFails",
             [](ClientState* s) { Fail(s, Call::NWGetConnectionNumber, 0); }, "ADMINS", 2,
             "Can't get connection number\n"},
        Case{"ConnectionInformationFails",
             [](ClientState* s) { Fail(s, Call::NWGetConnectionInformation, 0); }, "ADMINS", 2,
             "Can't get connection information\n"},
        Case{"SecondInitFails", [](ClientState* s) { Fail(s, Call::NWCallsInit, 2); }, "ADMINS", 2,
             "NW calls init failed\n"},
        Case{"SecondDefaultConnectionFails",
             [](ClientState* s) { Fail(s, Call::NWGetDefaultConnectionID, 2); }, "ADMINS", 2,
             "Can't get default connection number\n"},
        // A failed scan ends that scan, a failed read its property, a failed look-up its entry.
        Case{"ObjectScanFails", [](ClientState* s) { Fail(s, Call::NWScanObject, 0); }, "ADMINS", 0,
             ""},
        Case{"PropertyScanFails", [](ClientState* s) { Fail(s, Call::NWScanProperty, 0); },
             "ADMINS", 0, ""},
        Case{"ReadFails", [](ClientState* s) { Fail(s, Call::NWReadPropertyValue, 0); }, "ADMINS",
             0, ""},
        Case{"LookUpFails", [](ClientState* s) { Fail(s, Call::NWGetObjectName, 0); }, "ADMINS", 0,
             ""},
        Case{"LoginNameCaseCounted", [](ClientState* s) { s->connection->object_name = "guest"; },
             "ADMINS", 0, ""},
        Case{"FortyMembersInTwoSegments",
             [](ClientState* s) {
               // A segment is 128 bytes, or 32 IDs of 4 bytes. Index 35 is therefore the fourth
               // entry of segment 2, and GUEST is found only if reading goes on past the first
               // segment.
               AddGroup(s, "BIG", {SetProperty("GROUP_MEMBERS", Members(40, 35))});
             },
             "BIG", 1, ""},
        Case{"SecondSegmentUnreadable",
             [](ClientState* s) {
               AddGroup(s, "BIG", {SetProperty("GROUP_MEMBERS", Members(40, 35))});
               // Read 1 delivers segment 1, which holds only SUPERVISOR. Read 2, with GUEST in it,
               // fails, so the result is 0 and not 2.
               Fail(s, Call::NWReadPropertyValue, 2);
             },
             "BIG", 0, ""},
        Case{"UnreadableMemberPassedOver",
             [](ClientState* s) {
               // The unknown ID stands first, so the result is 1 only if the loop goes on after a
               // failed look-up.
               AddGroup(s, "OLD", {SetProperty("GROUP_MEMBERS", {kNoSuchId, kGuest})});
             },
             "OLD", 1, ""},
        // The look-up of the last entry of segment 1 fails; segment 2 is read all the same.
        Case{"UnreadableLastEntryBeforeNextSegment",
             [](ClientState* s) {
               // Indexes 0 to 31 fill segment 1 exactly, which leaves GUEST at index 32 as the
               // only real entry of segment 2.
               std::vector<uint32_t> ids = Members(33, 32);
               ids[31] = kNoSuchId;
               AddGroup(s, "OLD", {SetProperty("GROUP_MEMBERS", ids)});
             },
             "OLD", 1, ""},
        Case{"GroupsExaminedInScanOrder",
             [](ClientState* s) {
               AddGroup(s, "TEAM1", {SetProperty("GROUP_MEMBERS", {kSupervisor})});
               // A group with no properties at all, placed between the other two. It must not end
               // the scan, since only TEAM3 holds GUEST.
               AddGroup(s, "TEAM2", {});
               AddGroup(s, "TEAM3", {SetProperty("GROUP_MEMBERS", {kGuest})});
             },
             "TEAM*", 1, ""},
        Case{"GroupWithoutGroupMembers",
             [](ClientState* s) { AddGroup(s, "EMPTY", {ItemProperty("IDENTIFICATION", "x")}); },
             "EMPTY", 0, ""},
        Case{"GroupMembersWithoutValue",
             [](ClientState* s) { AddGroup(s, "EMPTY", {SetProperty("GROUP_MEMBERS", {})}); },
             "EMPTY", 0, ""}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

std::string Repeat(const std::string& s, size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i) r += s;
  return r;
}

TEST(IsGroupMemberTest, DumpsPropertyThatIsNoSet) {
  netware::FakeClient client = GuestClient();
  // One byte more than a 128-byte segment, so a second, nearly empty segment has to be dumped too.
  AddGroup(&client.state, "ODD", {ItemProperty("GROUP_MEMBERS", std::string(129, 'A'))});
  StringConsole console;
  EXPECT_EQ(0, CheckMembership(client, "ODD", console));
  // Each row is 16 bytes in hex, each followed by a space, and ends with a newline and two tabs.
  // The last row has them as well.
  const std::string a_line = Repeat("41 ", 16) + "\n\t\t";
  const std::string zero_line = Repeat("00 ", 16) + "\n\t\t";
  // Segment 1 gives 8 full rows of 41, the code of 'A'. Segment 2 gives the last 41 with 15 zeros
  // and then 7 zero rows: the dump shows whole segments, 16 rows or 256 bytes, not just the 129
  // that were set.
  EXPECT_EQ(Repeat(a_line, 8) + "41 " + Repeat("00 ", 15) + "\n\t\t" + Repeat(zero_line, 7),
            console.out);
  EXPECT_EQ("", console.err);
}

TEST(IsGroupMemberTest, NameOver47CharactersIsNoGroup) {
  // The group holds GUEST; a name cut to 47 characters would find it.
  const std::string name47(47, 'g');
  struct Limit {
    std::string group;
    int exit_code;
    const char* err;
    // Expected number of NWScanObject calls: 1 when the group is found, as the scan stops at the
    // first hit, and 0 when the name is refused before any scan.
    uint32_t scans;
  };
  const Limit kLimits[] = {
      {name47, 1, "", 1},
      {name47 + "g", 0, "Group name too long: more than 47 characters\n", 0},
      {name47 + name47, 0, "Group name too long: more than 47 characters\n", 0},
  };
  for (const Limit& c : kLimits) {
    // Names the failing round by its length: 47, 48 or 94.
    SCOPED_TRACE(c.group.size());
    netware::FakeClient client = GuestClient();
    // The stored name is in upper case and the argument in lower case, so the 47-character round
    // also relies on the name being upper-cased.
    AddGroup(&client.state, std::string(47, 'G').c_str(), {SetProperty("GROUP_MEMBERS", {kGuest})});
    StringConsole console;
    EXPECT_EQ(c.exit_code, CheckMembership(client, c.group, console));
    EXPECT_EQ(c.err, console.err);
    EXPECT_EQ(c.scans, client.CallCount(Call::NWScanObject));
    // The first init comes before the length check and the second after it. A refused name thus
    // makes 1 init call, an accepted one 2.
    EXPECT_EQ(c.scans + 1, client.CallCount(Call::NWCallsInit));
  }
}

}  // namespace
}  // namespace tandorf
