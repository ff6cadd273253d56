/*
 * Checks the UTF-8 test against a table of byte strings, and JsonReport by filling a RunReport,
 * parsing the document back with the JSON library and comparing fields. Names that are not UTF-8
 * are decoded with a base64 reader of the test's own, so a lost or changed byte shows up as a
 * different name.
 */
#include "shell/json_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace kovra {

namespace {

// Collects six bits per digit and gives out a byte whenever eight are there. For "QQ==" 12 bits
// give one byte, and the 4 left over are dropped. Expects only digits of the alphabet before the
// '='.
std::string Decode64(const std::string& text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    // Used bits are not cleared: the unsigned shift pushes them out in time, and count tells how
    // many of the low bits, at most 10, still wait.
    bits = bits << 6 | static_cast<uint32_t>(kDigits.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

TEST(JsonReportTest, Utf8Validity) {
  struct Case {
    const char* bytes;
    bool valid;
  };
  // "\x84" stands in a literal of its own because a hex escape takes in every hex digit that
  // follows, and 'b' and 'e' are hex digits.
  const Case kCases[] = {
      {"WIN.INI", true},
      {"\xC3\xA9t\xC3\xA9", true},         // été
      {"\xE6\x97\xA5\xE6\x9C\xAC", true},  // 日本
      {"\xF0\x9F\x98\x80", true},          // U+1F600
      {"\x84"
       "ber",
       false},                      // a code page 850 byte
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xC3", false},              // cut short
      {"\xE6\x97"
       "x",
       false},  // a continuation missing
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.valid, IsValidUtf8(c.bytes)) << c.bytes;
  }
}

TEST(JsonReportTest, BytesThatAreNoUtf8AreCarriedWhole) {
  RunReport report;
  for (const std::string& name : {std::string("\x84"
                                              "BER.INI"),
                                  std::string("A\xFF"), std::string("\x01\x02\x03\xFE\xFD")}) {
    report.Begin("ini update", ReportedPath{name, "/srv/" + name}, std::nullopt);
    report.End("");
  }
  const nlohmann::json doc = nlohmann::json::parse(JsonReport(report, ReportHeader{}));
  ASSERT_EQ(3u, doc["files"].size());
  for (size_t i = 0; i < 3; ++i) {
    const nlohmann::json& named = doc["files"][i]["path"]["named"];
    ASSERT_TRUE(named.is_object()) << named;
    // The name "A\xFF", for example, travels as "Qf8=" and must come back as the same two bytes.
    EXPECT_EQ(report.files()[i].path.named, Decode64(named["base64"].get<std::string>()));
    EXPECT_NE(std::string::npos, named["text"].get<std::string>().find("\xEF\xBF\xBD"));
  }
}

TEST(JsonReportTest, DocumentCarriesTheEntriesAndTheStatus) {
  RunReport report;
  report.Begin("ini update", ReportedPath{".\\WIN.INI", "/srv/WIN.INI"},
               ReportedPath{".\\A.CMD", "/srv/A.CMD"});
  report.NoteWritten(ReportedPath{".\\WIN.INI", "/srv/WIN.INI"});
  report.OnMessage(1, "Copy INI to BAK returns NOT OK", "", true);
  report.End("");
  // The diff reaches the entry's "diff" key through the written file with the same found path,
  // here /srv/WIN.INI.
  report.AttachDiff(ReportedPath{".\\WIN.INI", "/srv/WIN.INI"}, "@@ -1 +1 @@\n");
  ReportHeader header;
  // Entry writes "diff" only for a dry run; without this the lookup below, on a const document,
  // would have no such key to find.
  header.dry_run = true;
  header.status = 1;
  header.log_file = ReportedPath{"RUN.LOG", "/srv/RUN.LOG"};
  const nlohmann::json doc = nlohmann::json::parse(JsonReport(report, header));
  EXPECT_EQ(1, doc["status"]);
  EXPECT_EQ(true, doc["dry_run"]);
  EXPECT_EQ("/srv/RUN.LOG", doc["log_file"]["found"]);
  const nlohmann::json& entry = doc["files"][0];
  EXPECT_EQ("ini update", entry["action"]);
  EXPECT_EQ("/srv/A.CMD", entry["source"]["found"]);
  EXPECT_EQ(true, entry["changed"]);
  EXPECT_EQ(nullptr, entry["backup"]);
  EXPECT_EQ("@@ -1 +1 @@\n", entry["diff"]);
  EXPECT_EQ("Copy INI to BAK returns NOT OK", entry["messages"][0]["label"]);
  EXPECT_EQ(true, entry["messages"][0]["error"]);
}

}  // namespace

}  // namespace kovra
