/*
 * Checks the text that the connection queries return, and the messages they log, against a fake
 * NetWare client whose state each test sets. LogIn stores a connection and one matching object
 * with known values; a test then overrides a field or adds an entry to the client's fails list,
 * and only then calls the query. LogIn has to run before any line that reaches into connection or
 * objects[0]. Level checks go through TestRun::ExpectLevel, which repeats the body one verbose
 * level lower, where the message must be absent.
 */
#include "conditions/login_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conditions/test_run.h"

namespace kovra {

namespace {

using netware::Call;

using Query = std::string (*)(const Options&, LogSink&, netware::Client&);

struct NamedQuery {
  // Serves only as the SCOPED_TRACE label that tells which query failed.
  const char* name;
  Query query;
};
const NamedQuery kQueries[] = {
    {"_NW_LOGINNAME", GetNWLoginName}, {"_NW_FULLNAME", GetNWFullName},
    {"_NW_LOGINTIME", GetNWLoginTime}, {"_NW_CONNECTION", GetNWConnection},
    {"_NW_OBJID", GetNWObjID},         {"_NW_NICADDR", GetNWNicAddr},
    {"_NW_INETADDR", GetNWInetAddr},
};

// A logged-in GUEST with an IDENTIFICATION property.
void LogIn(TestRun& t) {
  netware::Connection c;
  // Differs from the handle, so RefreshFillsTheRecord notices if the two are swapped.
  c.number = 5;
  c.handle = 1;
  c.object_name = "GUEST";
  c.object_type = 1;
  // Must equal the ID of the object pushed below: the full name is read through that object.
  c.object_id = 0x12AB;
  // Year, month, day, hour, minute and second; the seventh value does not appear in the returned
  // text.
  c.login_time = {96, 2, 27, 8, 5, 3, 2};
  c.network = 0x0A1B2C3D;
  c.node = 0x00001B123456;
  c.socket = 0x4000;
  t.client.state.connection = c;
  t.client.state.objects.push_back(
      {0x12AB, "GUEST", 1, {netware::ItemProperty("IDENTIFICATION", "Guest User")}});
}

TEST(LoginQueriesTest, ValuesOfALogin) {
  TestRun t;
  LogIn(t);
  EXPECT_EQ("GUEST", GetNWLoginName(t.opt, t.log, t.client));
  EXPECT_EQ("Guest User", GetNWFullName(t.opt, t.log, t.client));
  EXPECT_EQ("96/02/27 - 08:05:03", GetNWLoginTime(t.opt, t.log, t.client));
  EXPECT_EQ("5", GetNWConnection(t.opt, t.log, t.client));
  EXPECT_EQ("12AB", GetNWObjID(t.opt, t.log, t.client));
  EXPECT_EQ("001B123456", GetNWNicAddr(t.opt, t.log, t.client));
  EXPECT_EQ("A1B2C3D", GetNWInetAddr(t.opt, t.log, t.client));
  EXPECT_TRUE(t.Logged("Login name: ", "GUEST"));
  EXPECT_TRUE(t.Logged("Full name: ", "Guest User"));
  // Every query asks the client again.
  EXPECT_EQ(7u, t.client.CallCount(Call::NWCallsInit));
  // Seven queries ran above, so a record kept between them would bring this count below 7.
  EXPECT_EQ(7u, t.client.CallCount(Call::NWGetConnectionInformation));
}

// Zeros are dropped only in front: 0x00010000 keeps its four trailing ones. Zero itself consists
// of nothing but leading zeros and so gives an empty text, not "0".
TEST(LoginQueriesTest, ObjectIdWithoutLeadingZeros) {
  struct Case {
    uint32_t id;
    const char* text;
  };
  const Case kCases[] = {{0x12AB, "12AB"},         {0, ""},
                         {0x00010000, "10000"},    {0x0000000F, "F"},
                         {0xFFFFFFFF, "FFFFFFFF"}, {0x10000001, "10000001"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    TestRun t;
    LogIn(t);
    // The object in the directory keeps 0x12AB, so the result has to come from the connection
    // alone.
    t.client.state.connection->object_id = c.id;
    EXPECT_EQ(c.text, GetNWObjID(t.opt, t.log, t.client));
  }
}

// The network number follows the same rule as the object ID: 0x0A1B2C3D loses one digit and is
// seven characters long.
TEST(LoginQueriesTest, NetworkNumberWithoutLeadingZeros) {
  struct Case {
    uint32_t network;
    const char* text;
  };
  const Case kCases[] = {{0x00000001, "1"},
                         {0x0A1B2C3D, "A1B2C3D"},
                         {0, ""},
                         {0x00010000, "10000"},
                         {0xFFFFFFFF, "FFFFFFFF"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    TestRun t;
    LogIn(t);
    t.client.state.connection->network = c.network;
    EXPECT_EQ(c.text, GetNWInetAddr(t.opt, t.log, t.client));
  }
}

// Twelve hex digits are squeezed into ten characters: the first 16-bit word gives two, the other
// two words four each with their zeros kept. For 0x080009123456 the words are 0800, 0912 and 3456,
// which give "80", "0912" and "3456". A first word of 0 still fills both places with "00".
TEST(LoginQueriesTest, NodeAddressTakesTenCharacters) {
  struct Case {
    uint64_t node;
    const char* text;
  };
  const Case kCases[] = {
      {0x00001B123456, "001B123456"},
      {0x00608C123456, "608C123456"},
      // The first word is 0x0800: its first two digits without leading zeros are "80".
      {0x080009123456, "8009123456"},
      {0x010000000000, "1000000000"},
      {0xFF00000000AB, "FF000000AB"},
      {0, "0000000000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    TestRun t;
    LogIn(t);
    t.client.state.connection->node = c.node;
    EXPECT_EQ(c.text, GetNWNicAddr(t.opt, t.log, t.client));
  }
}

TEST(LoginQueriesTest, LoginTimeFormat) {
  // One run serves all three times, because a query fetches the connection anew and sees the
  // changed value.
  TestRun t;
  LogIn(t);
  t.client.state.connection->login_time = {99, 12, 31, 23, 59, 59, 5};
  EXPECT_EQ("99/12/31 - 23:59:59", GetNWLoginTime(t.opt, t.log, t.client));
  t.client.state.connection->login_time = {0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ("00/01/02 - 03:04:05", GetNWLoginTime(t.opt, t.log, t.client));
  // Two digits are a minimum width, not a limit: 200 and 255 keep three. As signed bytes they
  // would come out as -56 and -1.
  t.client.state.connection->login_time = {200, 255, 1, 0, 0, 0, 0};  // bytes are unsigned
  EXPECT_EQ("200/255/01 - 00:00:00", GetNWLoginTime(t.opt, t.log, t.client));
}

TEST(LoginQueriesTest, FullNameIsTheFirstSegmentUpToItsNul) {
  struct Case {
    size_t length;
    // With 200 bytes, the 72 beyond the first segment are left out.
    size_t expected;
  };
  // A segment holds 128 bytes: a name of exactly 128 has no NUL and is returned whole.
  const Case kCases[] = {{128, 128}, {127, 127}, {200, 128}, {0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    TestRun t;
    LogIn(t);
    const std::string name(c.length, 'n');
    t.client.state.objects[0].properties = {netware::ItemProperty("IDENTIFICATION", name)};
    if (c.length == 0) {
      // An empty item has no value: the read fails.
      EXPECT_EQ("Read_Property failed", GetNWFullName(t.opt, t.log, t.client));
    } else {
      EXPECT_EQ(std::string(c.expected, 'n'), GetNWFullName(t.opt, t.log, t.client));
    }
  }
}

TEST(LoginQueriesTest, NoClientGivesInfoFailedEverywhere) {
  for (const NamedQuery& q : kQueries) {
    SCOPED_TRACE(q.name);
    TestRun::ExpectLevel(1, "NWCallsInit: failed ", "", [&](TestRun& t) {
      t.client.state.usable = false;
      EXPECT_EQ("GET_INFO_FAILED", q.query(t.opt, t.log, t.client));
      // The body runs at level 1, with one line logged, and at level 0, with none, hence a bound
      // and not an exact count.
      EXPECT_LE(t.log.lines.size(), 1u) << t.log.Text();  // nothing after the refresh's
    });
  }
}

TEST(LoginQueriesTest, RefreshFailures) {
  struct Case {
    Call call;
    // Appears in the message only for NWGetConnectionNumber, as four lower-case hex digits: 0x0007
    // is shown as 0007.
    uint16_t code;
    const char* label;
  };
  const Case kCases[] = {
      {Call::NWCallsInit, 0x8800, "NWCallsInit: failed "},
      {Call::NWGetDefaultConnectionID, 0x880F, "NWGetDefaultConnectionID: failed"},
      {Call::NWGetConnectionNumber, 0x8801, "NWGetConnectionNumber: failed 8801"},
      {Call::NWGetConnectionNumber, 0xABCD, "NWGetConnectionNumber: failed abcd"},
      {Call::NWGetConnectionNumber, 0x0007, "NWGetConnectionNumber: failed 0007"},
      {Call::NWGetConnectionInformation, 0x8801, "NWGetConnectionInformation: failed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    TestRun::ExpectLevel(1, c.label, "", [&](TestRun& t) {
      LogIn(t);
      // A 0 in the middle makes every call fail, so both the direct refresh and the one inside
      // GetNWObjID meet the error.
      t.client.state.fails.push_back({c.call, 0, c.code});
      NWConnInfo info;
      EXPECT_EQ(-1, RefreshNWConnInfo(t.opt, t.log, t.client, &info));
      EXPECT_EQ("GET_INFO_FAILED", GetNWObjID(t.opt, t.log, t.client));
    });
  }
}

TEST(LoginQueriesTest, RefreshFillsTheRecord) {
  TestRun t;
  LogIn(t);
  NWConnInfo info;
  ASSERT_EQ(0, RefreshNWConnInfo(t.opt, t.log, t.client, &info));
  EXPECT_EQ(5, info.connection_number);
  EXPECT_EQ(1, info.connection_handle);
  EXPECT_STREQ("GUEST", info.object_name.data());
  EXPECT_EQ(96, info.login_time[0]);
  // The run is at level 99, so a successful refresh is shown to log nothing at all.
  EXPECT_TRUE(t.log.lines.empty());
}

// Here the refresh succeeds and a later call fails, so each query returns its own error text
// instead of GET_INFO_FAILED.
TEST(LoginQueriesTest, QueryFailures) {
  struct Case {
    Call call;
    Query query;
    const char* result;
    int16_t level;
    const char* label;
    const char* text;
  };
  const Case kCases[] = {
      {Call::NWGetObjectName, GetNWFullName, "Get_Object_Name failed", 3, "NWGetObjectName failed",
       ""},
      {Call::NWReadPropertyValue, GetNWFullName, "Read_Property failed", 3, "NWReadProperty failed",
       "GUEST"},
      {Call::NWGetInternetAddress, GetNWNicAddr, "GET_INET_FAILED", 9, "GetInternetAddr failed",
       ""},
      {Call::NWGetInternetAddress, GetNWInetAddr, "GET_INET_FAILED", 9, "GetInternetAddr failed",
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.result);
    TestRun::ExpectLevel(c.level, c.label, c.text, [&](TestRun& t) {
      LogIn(t);
      t.client.state.fails.push_back({c.call, 0, 0x89FC});
      EXPECT_EQ(c.result, c.query(t.opt, t.log, t.client));
    });
  }
}

TEST(LoginQueriesTest, FullNameOfAnObjectWithoutIdentification) {
  TestRun t;
  LogIn(t);
  // The object still has its name, so the query gets past that step and fails at the property.
  // Removing the object afterwards makes the earlier step fail.
  t.client.state.objects[0].properties.clear();
  EXPECT_EQ("Read_Property failed", GetNWFullName(t.opt, t.log, t.client));
  t.client.state.objects.clear();  // the own ID names no object
  EXPECT_EQ("Get_Object_Name failed", GetNWFullName(t.opt, t.log, t.client));
}

TEST(LoginQueriesTest, EachEvaluationSeesTheClientAsItIsNow) {
  TestRun t;
  LogIn(t);
  // The 2 limits the failure to the second NWCallsInit. The third query succeeds again, so neither
  // the error nor an old value is carried over.
  t.client.state.fails.push_back({Call::NWCallsInit, 2, 0x8800});
  EXPECT_EQ("5", GetNWConnection(t.opt, t.log, t.client));
  EXPECT_EQ("GET_INFO_FAILED", GetNWConnection(t.opt, t.log, t.client));
  EXPECT_EQ("5", GetNWConnection(t.opt, t.log, t.client));
}

}  // namespace

}  // namespace kovra
