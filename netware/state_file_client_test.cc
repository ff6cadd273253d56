/*
 * Checks a client whose answers come from a text file describing one connection, its objects and
 * forced failures. Text is parsed into a state, a StateClient answers calls from that state, and
 * StateFileClient adds loading by path in front. Most tests build the state from a literal through
 * Parsed, then compare the codes and outputs of calls made in a row. Call counters and scan
 * sequences carry over between calls, so the order of calls in a test matters. Object types and
 * IDs cross the calls high byte first, while the state holds plain integers, and the Delivered
 * helpers convert between the two.
 */
#include "netware/state_file_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace netware {
namespace {

// The plain value, as in "Type=2". Calls take it as Delivered16(0, kGroup); only an object stored
// directly in the state uses it as it is.
constexpr uint16_t kGroup = 2;

// The bytes a delivered number holds in memory.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
  // Comparing bytes rather than the integer keeps an expectation the same on hosts of either byte
  // order.
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

// The integer whose bytes in memory are the given ones (how the server's order arrives).
uint16_t Delivered16(uint8_t b0, uint8_t b1) {
  // The arguments are in memory order, so Delivered16(0, 2) is 0x0200 on a little-endian host and
  // 0x0002 on a big-endian one.
  const uint8_t b[2] = {b0, b1};
  uint16_t v = 0;
  std::memcpy(&v, b, 2);
  return v;
}

// Takes the plain number, unlike Delivered16, and lays it out high byte first: 1 becomes 00 00 00
// 01, which a little-endian host reads as 0x01000000.
uint32_t Delivered32(uint32_t logical) {
  const uint8_t b[4] = {static_cast<uint8_t>(logical >> 24), static_cast<uint8_t>(logical >> 16),
                        static_cast<uint8_t>(logical >> 8), static_cast<uint8_t>(logical)};
  uint32_t v = 0;
  std::memcpy(&v, b, 4);
  return v;
}

std::string WriteFile(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + "/" + name;
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before a client opens the path. Binary mode keeps the line ends as given.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

StateClient Parsed(const std::string& text) {
  StateClient client;
  // EXPECT rather than ASSERT, because ASSERT can return only from a void function. A text that
  // does not parse fails the test, but the client is still returned.
  EXPECT_EQ(0, ParseClientState(text, &client.state)) << text;
  return client;
}

// The parser returns 0 for success, else the number of the first bad line, counted from 1.
TEST(ParseClientStateTest, ReportsFirstBadLine) {
  struct Case {
    const char* text;
    int line;
  };
  const Case kCases[] = {
      {"Number=5\n", 1},  // a key before any section
      {"[Connection]\nNumber\n", 2},
      {"[Connection]\nNumber=70000\n", 2},
      {"[Connection]\nNumber=0x5\n", 2},
      {"[Connection]\nHandle=-1\n", 2},
      {"[Connection]\nObjectID=123456789\n", 2},  // nine digits
      {"[Connection]\nNode=1234567890ABC\n", 2},
      {"[Connection]\nSocket=12G4\n", 2},
      {"[Connection]\nColour=1\n", 2},
      {"[Connection]\n=5\n", 2},
      {"[Connection]\nLoginTime=96,2,27,8,5,3\n", 2},
      {"[Connection]\nLoginTime=96,2,27,8,5,3,2,1\n", 2},
      {"[Connection]\nLoginTime=256,2,27,8,5,3,2\n", 2},
      {"[Connection]\nLoginTime=96,,27,8,5,3,2\n", 2},
      {"[Connection]\nObjectName=123456789012345678901234567890123456789012345678\n", 2},
      {"[Conection]\n", 1},
      {"[Connection\n", 1},
      {"[Object]\n", 1},
      {"[Object 12G]\n", 1},
      {"[Objects 12]\n", 1},
      {"[Object 1]\nProperty=GROUP_MEMBERS,list,1\n", 2},
      {"[Object 1]\nProperty=GROUP_MEMBERS,set,1,,2\n", 2},
      {"[Object 1]\nProperty=GROUP_MEMBERS,set,1,123456789\n", 2},
      {"[Object 1]\nProperty=SIXTEEN_CHARS_XX,item,a\n", 2},
      {"[Object 1]\nProperty=,item,a\n", 2},
      {"[Object 1]\nProperty=GROUP_MEMBERS\n", 2},
      {"[Fail]\nNWScanObjects=8801\n", 2},
      {"[Fail]\nNWCallsInit#0=8801\n", 2},
      {"[Fail]\nNWCallsInit#=8801\n", 2},
      {"[Fail]\nNWCallsInit=18801\n", 2},
      {"; comment\n\n[Connection]\r\nNumber=5\r\nbad\r\n", 5},
      {"[Fail]\nNWCallsInit=8801\n[Object 1]\nType=x", 4},  // the last line has no line end
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ClientState state;
    EXPECT_EQ(c.line, ParseClientState(c.text, &state));
    EXPECT_FALSE(state.usable);
    EXPECT_FALSE(state.connection);
    EXPECT_TRUE(state.objects.empty());
    EXPECT_TRUE(state.fails.empty());
  }
}

TEST(ParseClientStateTest, CommentsBlanksCaseAndPadding) {
  ClientState state;
  // One text mixes both kinds of line end and has none after its last line. Section names, keys,
  // property kinds and call names match in either case, and blanks around brackets, '=' and commas
  // are dropped.
  ASSERT_EQ(0, ParseClientState("; a comment line\r\n"
                                "  [ connection ]  ; blanks inside the brackets\r\n"
                                "\tnumber = 5\t; connection number\r\n"
                                "HANDLE=1\r\n"
                                "ObjectName=A;B ;the ';' after A is no comment\r\n"
                                "ObjectType=1\r\n"
                                "ObjectID=12ab\r\n"
                                "LoginTime= 96, 2,27,8,5,3 ,2\r\n"
                                "Network=1\r\n"
                                "Node=1B123456\r\n"
                                "Socket=4000\r\n"
                                "[OBJECT   500]\n"
                                "name=  Admins  \n"
                                "Type=2\n"
                                "Property = IDENTIFICATION , ITEM ,  Guest, User  ; the text\n"
                                "Property=GROUP_MEMBERS,Set, 12AB ,1\n"
                                "Property=EMPTY_ITEM,item,\n"
                                "Property=EMPTY_SET,set\n"
                                "[fail]\n"
                                "nwscanobject#3=89fc",
                                &state));
  EXPECT_TRUE(state.usable);
  // ASSERT stops the test here, since the next line dereferences the connection.
  ASSERT_TRUE(state.connection);
  const Connection& c = *state.connection;
  EXPECT_EQ(5, c.number);
  EXPECT_EQ(1, c.handle);
  EXPECT_EQ("A;B", c.object_name);
  EXPECT_EQ(1, c.object_type);
  // IDs are written in hex without a prefix and kept as plain integers; the byte order changes
  // only on delivery.
  EXPECT_EQ(0x12ABu, c.object_id);
  // The inner parentheses are needed: the preprocessor would otherwise split the braced list at
  // its commas into extra macro arguments.
  EXPECT_EQ((LoginTime{96, 2, 27, 8, 5, 3, 2}), c.login_time);
  EXPECT_EQ(1u, c.network);
  EXPECT_EQ(0x1B123456u, c.node);
  EXPECT_EQ(0x4000, c.socket);

  ASSERT_EQ(1u, state.objects.size());
  const Object& o = state.objects[0];
  // The number in an object's section header is hex too, so "500" is 0x500.
  EXPECT_EQ(0x500u, o.id);
  EXPECT_EQ("Admins", o.name);
  EXPECT_EQ(2, o.type);
  ASSERT_EQ(4u, o.properties.size());
  EXPECT_EQ("IDENTIFICATION", o.properties[0].name);
  EXPECT_EQ(0, o.properties[0].flags);
  // Only the first two commas separate fields. Later ones belong to the text, which loses its
  // outer blanks and the comment but keeps the blank inside.
  EXPECT_EQ("Guest, User", o.properties[0].value);
  EXPECT_EQ(kPropertySet, o.properties[1].flags);
  // Set members are stored as four bytes each, high byte first, so 12AB and 1 take 8 bytes. The
  // length is passed because the literal starts with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(std::string("\0\0\x12\xAB\0\0\0\x01", 8), o.properties[1].value);
  EXPECT_EQ("", o.properties[2].value);
  EXPECT_EQ(kPropertySet, o.properties[3].flags);
  EXPECT_EQ("", o.properties[3].value);

  ASSERT_EQ(1u, state.fails.size());
  EXPECT_EQ(Call::NWScanObject, state.fails[0].call);
  EXPECT_EQ(3u, state.fails[0].nth);
  EXPECT_EQ(0x89FC, state.fails[0].code);
}

TEST(StateFileClientTest, NoUsableFileFailsEveryCall) {
  // The string must outlive kCases, whose last row points into it.
  const std::string bad = WriteFile("bad_state.ini", "[Connection]\nNumber=five\n");
  const std::string good = WriteFile("good_state.ini", "[Connection]\nHandle=1\n");
  struct Case {
    const char* what;
    const char* path;
  };
  const Case kCases[] = {{"no name", nullptr},
                         {"empty name", ""},
                         {"missing file", "/nonexistent/state.ini"},
                         {"a directory", "/"},
                         {"does not parse", bad.c_str()}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    StateFileClient client(c.path);
    // A nonzero start value shows below that a failed call leaves the output alone.
    uint16_t handle = 7;
    uint32_t sequence = 0xFFFFFFFF;
    Segment data{};
    EXPECT_EQ(kNoClient, client.NWCallsInit());
    EXPECT_EQ(kNoClient, client.NWGetDefaultConnectionID(&handle));
    EXPECT_EQ(7, handle);
    EXPECT_EQ(kNoClient, client.NWScanObject(1, "*", Delivered16(0, kGroup), &sequence, nullptr,
                                             nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(kNoClient, client.NWReadPropertyValue(1, "A", 0, "B", 1, &data, nullptr, nullptr));
  }
  // The counterpart: one section with a single key is enough for a usable file, as the other keys
  // may be left out.
  StateFileClient client(good.c_str());
  uint16_t handle = 0;
  EXPECT_EQ(0, client.NWCallsInit());
  EXPECT_EQ(0, client.NWGetDefaultConnectionID(&handle));
  EXPECT_EQ(1, handle);
}

TEST(StateClientTest, DeliversServerByteOrder) {
  StateClient client = Parsed(
      "[Connection]\nNumber=5\nHandle=3\nObjectName=GUEST\nObjectType=1\nObjectID=12AB\n"
      "LoginTime=99,12,31,23,59,59,5\nNetwork=0A1B2C3D\nNode=00601B123456\nSocket=4000\n"
      "[Object 12AB]\nName=GUEST\nType=1\n");
  uint16_t handle = 0, number = 0, type = 0;
  uint32_t id = 0;
  ObjectName name;
  // Stale bytes make the check of name[47] meaningful: "GUEST" covers only the front, so a zero at
  // the end shows that the call cleared the rest.
  name.fill('x');
  LoginTime time{};
  ASSERT_EQ(0, client.NWGetDefaultConnectionID(&handle));
  // The handle and the connection number are plain integers, unlike the type and the ID checked
  // below.
  EXPECT_EQ(3, handle);
  ASSERT_EQ(0, client.NWGetConnectionNumber(handle, &number));
  EXPECT_EQ(5, number);
  ASSERT_EQ(0, client.NWGetConnectionInformation(handle, number, &name, &type, &id, &time));
  EXPECT_STREQ("GUEST", name.data());
  EXPECT_EQ(0, name[47]);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x01}), Bytes(&type, 2));
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x12, 0xAB}), Bytes(&id, 4));
  EXPECT_EQ(0x12ABu, NWLongSwap(id));  // what a little-endian caller sees
  EXPECT_EQ((LoginTime{99, 12, 31, 23, 59, 59, 5}), time);

  // The delivered ID goes back into the look-up unchanged.
  ObjectName looked_up{};
  uint16_t looked_up_type = 0;
  ASSERT_EQ(0, client.NWGetObjectName(handle, id, &looked_up, &looked_up_type));
  EXPECT_STREQ("GUEST", looked_up.data());
  EXPECT_EQ(type, looked_up_type);
  // On a little-endian host the delivered form of this ID is 0xAB120000, so the plain 0x12AB names
  // no object.
  EXPECT_EQ(kNoSuchObject, client.NWGetObjectName(handle, 0x12AB, &looked_up, nullptr));

  InternetAddress address{};
  ASSERT_EQ(0, client.NWGetInternetAddress(handle, number, &address));
  // Twelve bytes, each part high byte first: four of network, six of node, two of socket.
  EXPECT_EQ(
      (InternetAddress{0x0A, 0x1B, 0x2C, 0x3D, 0x00, 0x60, 0x1B, 0x12, 0x34, 0x56, 0x40, 0x00}),
      address);
}

TEST(StateClientTest, ConnectionMustExistAndMatch) {
  // Objects without a connection still make a usable state, so initialising succeeds and only the
  // connection calls fail.
  StateClient none = Parsed("[Object 1]\nName=GUEST\n");
  uint16_t handle = 9, number = 0;
  EXPECT_EQ(0, none.NWCallsInit());
  EXPECT_EQ(kNoDefaultConnection, none.NWGetDefaultConnectionID(&handle));
  EXPECT_EQ(9, handle);
  // With no connection at all, the answer is kNoDefaultConnection, not the kInvalidConnection of a
  // wrong handle.
  EXPECT_EQ(kNoDefaultConnection, none.NWGetConnectionNumber(0, &number));

  StateClient one = Parsed("[Connection]\nNumber=5\nHandle=1\n");
  ObjectName name{};
  InternetAddress address{};
  EXPECT_EQ(kInvalidConnection, one.NWGetConnectionNumber(2, &number));
  // The handle matches here but the number does not; both must match.
  EXPECT_EQ(kInvalidConnection,
            one.NWGetConnectionInformation(1, 6, &name, nullptr, nullptr, nullptr));
  EXPECT_EQ(kInvalidConnection, one.NWGetInternetAddress(1, 4, &address));
  // Outputs the caller does not want may be null, also when the call succeeds.
  EXPECT_EQ(0, one.NWGetConnectionInformation(1, 5, &name, nullptr, nullptr, nullptr));
}

TEST(StateClientTest, FailRulesCountCallsFromOne) {
  struct Case {
    const char* fail_section;
    std::vector<uint16_t> codes;  // of four NWCallsInit calls in a row
  };
  // Codes are hex, so "12" is 0x12. A rule with code 0 leaves the call successful, and a rule for
  // another call or for a ninth call has no effect on these four.
  const Case kCases[] = {
      {"", {0, 0, 0, 0}},
      {"NWCallsInit=8801", {0x8801, 0x8801, 0x8801, 0x8801}},
      {"NWCallsInit#2=8801", {0, 0x8801, 0, 0}},
      {"NWCallsInit#2=8801\nNWCallsInit#4=12", {0, 0x8801, 0, 0x12}},
      {"NWCallsInit=1\nNWCallsInit#3=2", {1, 1, 2, 1}},  // the Nth rule comes first
      {"NWCallsInit=0\n", {0, 0, 0, 0}},
      {"NWGetConnectionNumber=8801\nNWCallsInit#9=1", {0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fail_section);
    StateClient client = Parsed(std::string("[Fail]\n") + c.fail_section);
    std::vector<uint16_t> codes;
    for (int i = 0; i < 4; ++i) codes.push_back(client.NWCallsInit());
    EXPECT_EQ(c.codes, codes);
    // Failed calls count too: the row that fails all four still ends at 4, so "#N" means the Nth
    // attempt, not the Nth success.
    EXPECT_EQ(4u, client.CallCount(Call::NWCallsInit));
  }
}

TEST(StateClientTest, EveryCallCanBeFailedByName) {
  for (size_t i = 0; i < kCallCount; ++i) {
    const Call call = static_cast<Call>(i);
    SCOPED_TRACE(CallName(call));
    StateClient client = Parsed(
        "[Connection]\nNumber=5\nHandle=1\nObjectID=1\n"
        "[Object 1]\nName=G\nType=2\nProperty=P,item,x\n"
        "[Fail]\n" +
        std::string(CallName(call)) + "#2=1234\n");
    // The list must follow the order of the Call enumeration, because expected[i] below is matched
    // to it by index. A braced list is evaluated from left to right, so the calls also run in that
    // order.
    auto make = [&client]() {
      ObjectName name{};
      PropertyName property{};
      Segment data{};
      InternetAddress address{};
      uint16_t u16 = 0;
      // Both sequences start afresh in each round. Carried over, they would already be past the
      // only object and property, and the second round's scans would fail without any rule.
      uint32_t object_sequence = 0xFFFFFFFF, property_sequence = 0xFFFFFFFF;
      uint8_t u8 = 0;
      const uint16_t type = Delivered16(0, kGroup);
      return std::vector<uint16_t>{
          client.NWCallsInit(),
          client.NWGetDefaultConnectionID(&u16),
          client.NWGetConnectionNumber(1, &u16),
          client.NWGetConnectionInformation(1, 5, &name, &u16, nullptr, nullptr),
          client.NWGetObjectName(1, Delivered32(1), &name, &u16),
          client.NWReadPropertyValue(1, "G", type, "P", 1, &data, &u8, &u8),
          client.NWGetInternetAddress(1, 5, &address),
          client.NWScanObject(1, "G", type, &object_sequence, &name, &u16, &u8, &u8, &u8),
          client.NWScanProperty(1, "G", type, "P", &property_sequence, &property, &u8, &u8, &u8,
                                &u8)};
    };
    std::vector<uint16_t> expected(kCallCount, 0);
    // The rule names the second call, so the first round must pass untouched.
    EXPECT_EQ(expected, make());
    expected[i] = 0x1234;
    // In the second round only call i returns the code, which shows that calls are counted
    // separately for each name.
    EXPECT_EQ(expected, make());
  }
}

TEST(StateClientTest, ObjectScanFollowsSectionOrder) {
  StateClient client = Parsed(
      "[Connection]\nHandle=1\n"
      "[Object 10]\nName=ADMINS\nType=2\nProperty=GROUP_MEMBERS,set,1\n"
      "[Object 11]\nName=ADMINX\nType=1\n"
      "[Object 12]\nName=staff\nType=2\n"
      "[Object 13]\nName=ADMIN2\nType=2\nProperty=GROUP_MEMBERS,set\n"
      "[Object 14]\nName=ADM?NS\nType=2\n");
  struct Case {
    const char* search;
    std::vector<std::string> found;  // name and position
  };
  // The pattern must cover the whole name, so "ADMIN" finds nothing. '*' stands for any run, even
  // an empty one: in "*S*" the last star matches nothing after "ADMINS". Positions count all
  // object sections, so "ADM*" gives 0, 3 and 4, passing over the user at 1 and "staff" at 2.
  const Case kCases[] = {
      {"ADMINS", {"ADMINS@0"}},
      {"admins", {"ADMINS@0"}},
      {"ADM*", {"ADMINS@0", "ADMIN2@3", "ADM?NS@4"}},
      {"*", {"ADMINS@0", "staff@2", "ADMIN2@3", "ADM?NS@4"}},
      {"*S*", {"ADMINS@0", "staff@2", "ADM?NS@4"}},
      {"A*N*S", {"ADMINS@0", "ADM?NS@4"}},
      {"ADM?NS", {"ADM?NS@4"}},  // '?' is no wildcard
      {"ADMINX", {}},            // a user, not a group
      {"ADMIN", {}},
      {"", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.search);
    // This value starts a scan. Each hit stores its position here, and the next call goes on after
    // it.
    uint32_t sequence = 0xFFFFFFFF;
    ObjectName name{};
    uint16_t type = 0;
    uint8_t has_properties = 0, flags = 0, security = 0;
    std::vector<std::string> found;
    uint16_t code;
    while ((code = client.NWScanObject(1, c.search, Delivered16(0, kGroup), &sequence, &name, &type,
                                       &has_properties, &flags, &security)) == 0) {
      found.push_back(std::string(name.data()) + "@" + std::to_string(sequence));
      EXPECT_EQ(Delivered16(0, kGroup), type);
      // A set without members still counts as a property, as ADMIN2 shows.
      EXPECT_EQ(found.back() == "ADMINS@0" || found.back() == "ADMIN2@3", has_properties != 0);
    }
    // The exact code tells the normal end of a scan from another failure that would also leave the
    // loop.
    EXPECT_EQ(kNoSuchObject, code);
    EXPECT_EQ(c.found, found);
  }
}

TEST(StateClientTest, PropertyScanAndReads) {
  StateClient client = Parsed(
      "[Connection]\nHandle=1\n"
      "[Object 10]\nName=ADMINS\nType=2\n"
      "Property=IDENTIFICATION,item,Administrators\n"
      "Property=GROUP_MEMBERS,set,1,2\n"
      "Property=GROUP_MEMBERS,set,3\n"
      "Property=GROUP_EMPTY,set\n");
  const uint16_t type = Delivered16(0, kGroup);
  uint32_t sequence = 0xFFFFFFFF;
  PropertyName name{};
  uint8_t flags = 0, security = 0, has_value = 0, more = 0;
  std::vector<std::string> found;
  uint16_t code;
  while ((code = client.NWScanProperty(1, "admins", type, "GROUP_*", &sequence, &name, &flags,
                                       &security, &has_value, &more)) == 0) {
    found.push_back(std::string(name.data()) + "@" + std::to_string(sequence) + " flags " +
                    std::to_string(flags) + (has_value ? " value" : "") + (more ? " more" : ""));
  }
  EXPECT_EQ(kNoSuchProperty, code);
  // Positions count all properties of the object, so the first match is 1, after IDENTIFICATION at
  // 0. "more" is set while a further property follows and clear at the last. The empty set is
  // found but reports no value.
  EXPECT_EQ(
      (std::vector<std::string>{"GROUP_MEMBERS@1 flags 2 value more",
                                "GROUP_MEMBERS@2 flags 2 value more", "GROUP_EMPTY@3 flags 2"}),
      found);
  sequence = 0xFFFFFFFF;
  // The object name is no pattern here: "ADMIN*" would otherwise find ADMINS.
  EXPECT_EQ(kNoSuchObject, client.NWScanProperty(1, "ADMIN*", type, "*", &sequence, &name, nullptr,
                                                 nullptr, nullptr, nullptr));

  // Of two properties with one name a read finds the first; an item's flags are 0.
  Segment data{};
  // Set to nonzero so that the 0 below must have been written by the call.
  more = 7;
  ASSERT_EQ(
      0, client.NWReadPropertyValue(1, "ADMINS", type, "group_members", 1, &data, &more, &flags));
  EXPECT_EQ(kPropertySet, flags);
  EXPECT_EQ(0, more);
  // Members 1 and 2 come from the first GROUP_MEMBERS; the 3 of the second is not appended, and
  // zeros follow.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 2, 0, 0}), Bytes(data.data(), 10));
  ASSERT_EQ(
      0, client.NWReadPropertyValue(1, "ADMINS", type, "IDENTIFICATION", 1, &data, &more, &flags));
  EXPECT_EQ(0, flags);
  // A property that exists without a value lacks a segment; it is not reported as a missing
  // property.
  EXPECT_EQ(kNoSuchSegment,
            client.NWReadPropertyValue(1, "ADMINS", type, "GROUP_EMPTY", 1, &data, &more, &flags));
  EXPECT_EQ(kNoSuchProperty,
            client.NWReadPropertyValue(1, "ADMINS", type, "MISSING", 1, &data, &more, &flags));
  // The type is part of the object look-up, which comes before the property's: both would fail
  // here, and the object's code is returned.
  EXPECT_EQ(kNoSuchObject, client.NWReadPropertyValue(1, "ADMINS", Delivered16(0, 1), "MISSING", 1,
                                                      &data, &more, &flags));
}

TEST(StateClientTest, ValuesFillSegmentsOf128Bytes) {
  std::vector<uint32_t> forty;
  // Forty IDs of four bytes make 160 bytes, that is 32 members in the first segment and 8 in the
  // second.
  for (uint32_t id = 1; id <= 40; ++id) forty.push_back(0x1000 + id);
  struct Case {
    const char* what;
    Property property;
    std::vector<std::string> segments;  // as read, padding included
  };
  std::string first32, last8;
  // The expected bytes are built by hand, not with the code under test. The last 8 members fill 32
  // bytes, and the resize below adds 96 zeros.
  for (uint32_t i = 0; i < 40; ++i) {
    const char id[4] = {0, 0, 0x10, static_cast<char>(i + 1)};
    (i < 32 ? first32 : last8).append(id, 4);
  }
  last8.resize(128, '\0');
  const std::string text128(128, 'a');
  // A value of exactly 128 bytes takes one segment with no empty one after it; one byte more opens
  // a second, padded with 127 zeros.
  const Case kCases[] = {
      {"40 members", SetProperty("GROUP_MEMBERS", forty), {first32, last8}},
      {"item of 128", ItemProperty("IDENTIFICATION", text128), {text128}},
      {"item of 129",
       ItemProperty("IDENTIFICATION", text128 + "b"),
       {text128, "b" + std::string(127, '\0')}},
      {"no value", SetProperty("GROUP_MEMBERS", {}), {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    StateClient client = Parsed("[Connection]\nHandle=1\n");
    // The object goes straight into the state, past the parser, so its type is the plain kGroup
    // while the calls take the delivered form.
    client.state.objects.push_back({1, "G", kGroup, {c.property}});
    const uint16_t type = Delivered16(0, kGroup);
    Segment data{};
    uint8_t more = 0, flags = 0;
    // Segments are numbered from 1, so 0 is refused even when there is a value.
    EXPECT_EQ(kNoSuchSegment, client.NWReadPropertyValue(1, "G", type, c.property.name.c_str(), 0,
                                                         &data, &more, &flags));
    std::vector<std::string> segments;
    for (uint8_t segment = 1; segment <= c.segments.size(); ++segment) {
      // The filler shows that the zeros after a short last segment are written by the call, not
      // left over.
      data.fill(0xEE);
      ASSERT_EQ(0, client.NWReadPropertyValue(1, "G", type, c.property.name.c_str(), segment, &data,
                                              &more, &flags));
      EXPECT_EQ(c.property.flags, flags);
      EXPECT_EQ(segment < c.segments.size(), more != 0);
      // The size is passed because segments contain zero bytes.
      segments.emplace_back(reinterpret_cast<const char*>(data.data()), data.size());
    }
    EXPECT_EQ(c.segments, segments);
    // One past the last segment fails; for the property with no value, that is already segment 1.
    EXPECT_EQ(kNoSuchSegment,
              client.NWReadPropertyValue(1, "G", type, c.property.name.c_str(),
                                         static_cast<uint8_t>(c.segments.size() + 1), &data, &more,
                                         &flags));
  }
}

}  // namespace
}  // namespace netware
