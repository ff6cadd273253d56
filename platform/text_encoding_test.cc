#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/buffered_io.h"
#include "platform/mem_host.h"

namespace platform {
namespace {

// The lines a reader gives before it stops, and the status it stops with.
std::vector<std::string> ReadUntilStop(Host& host, const std::string& path, Status* status) {
  std::unique_ptr<LineReader> in = host.OpenLineReader(path, status);
  std::vector<std::string> lines;
  // A failed open gives no lines and leaves the status that OpenLineReader set.
  if (in == nullptr) return lines;
  std::string line;
  while (in->ReadLine(&line)) lines.push_back(line);
  *status = in->status();
  return lines;
}

// Text after a UTF-16 mark that is not UTF-16 stops the reading with the offset of the first
// bad byte in the file, at every buffer boundary; lines after it are never given.
TEST(Utf16ReaderTest, BadTextStopsTheReadingWithItsOffset) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // Texts with a NUL inside carry their length, as a std::string made from a plain literal stops
  // at the first NUL. A literal is split after \xFE where a letter such as a follows, which the
  // hex escape would take as a digit. The offsets count the mark: in LowAlone it fills bytes 0 and
  // 1, a and the line end 2 to 5, and the lone DC00 starts at 6.
  const Case kCases[] = {
      {"OddLength",
       std::string("\xFF\xFE"
                   "a\0\n\0b",
                   7),
       "Not valid UTF-16 at byte 6: odd length"},
      {"MarkAndOneByte", "\xFF\xFE\n", "Not valid UTF-16 at byte 2: odd length"},
      {"BigEndianOdd", std::string("\xFE\xFF\0a\0", 5), "Not valid UTF-16 at byte 4: odd length"},
      {"HighWithoutLow",
       std::string("\xFF\xFE\x3D\xD8"
                   "a\0\n\0",
                   8),
       "Not valid UTF-16 at byte 2"},
      {"HighAtTheEnd",
       std::string("\xFF\xFE"
                   "a\0\x3D\xD8",
                   6),
       "Not valid UTF-16 at byte 4"},
      {"LowAlone",
       std::string("\xFF\xFE"
                   "a\0\n\0\x00\xDC\n\0z\0\n\0",
                   14),
       "Not valid UTF-16 at byte 6"},
      {"BigEndianLowAlone", std::string("\xFE\xFF\xDC\x00\0\n", 6), "Not valid UTF-16 at byte 2"},
  };
  // Odd sizes can cut a code unit in two, 2 can part the halves of a surrogate pair, and 4096 has
  // room for any of these files whole.
  for (size_t buffer_size : {1, 2, 3, 5, 4096}) {
    MemHost host;
    host.set_read_buffer_size(buffer_size);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(buffer_size));
      host.PutFile("C:\\T.INI", c.bytes);
      Status status;
      const std::vector<std::string> lines = ReadUntilStop(host, "C:\\T.INI", &status);
      EXPECT_TRUE(status.bad_text()) << status.ToString();
      EXPECT_EQ(c.error, status.ErrorText());
      // Lines before the bad text may be given, so their number is not checked. LowAlone has a
      // line z after its lone surrogate, which must not appear.
      for (const std::string& line : lines) EXPECT_NE("z", line);
    }
  }
}

TEST(Utf16ReaderTest, EncodingAndBytesAfterTheEndMark) {
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    uint64_t after_mark;  // file bytes after the 0x1A or U+001A
  };
  // Utf16Le leaves x, NUL and y after its end mark: three bytes, an odd number, and still no
  // error, because that tail is not decoded. HalfAMark is one byte of a two-byte mark and so
  // counts as plain bytes.
  const Case kCases[] = {
      {"Bytes",
       "a\n\x1A"
       "xyz",
       TextEncoding::kBytes, 3},
      {"Utf8",
       "\xEF\xBB\xBF"
       "a\x1A"
       "xy",
       TextEncoding::kUtf8Bom, 2},
      {"Utf16Le",
       std::string("\xFF\xFE"
                   "a\0\x1A\0"
                   "x\0y",
                   9),
       TextEncoding::kUtf16Le, 3},
      {"Utf16Be", std::string("\xFE\xFF\0a", 4), TextEncoding::kUtf16Be, 0},
      {"HalfAMark", "\xFF", TextEncoding::kBytes, 0},
      {"Empty", "", TextEncoding::kBytes, 0},
  };
  for (size_t buffer_size : {1, 4096}) {
    MemHost host;
    host.set_read_buffer_size(buffer_size);
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(buffer_size));
      host.PutFile("C:\\T.INI", c.bytes);
      Status status;
      std::unique_ptr<LineReader> in = host.OpenLineReader("C:\\T.INI", &status);
      // An ASSERT, as in is dereferenced below.
      ASSERT_NE(nullptr, in);
      std::string line;
      // The lines are not needed, but the reader must run to its stop before the status and the
      // count after the end mark are looked at.
      while (in->ReadLine(&line)) {
      }
      EXPECT_TRUE(in->status().ok()) << in->status().ToString();
      EXPECT_EQ(c.encoding, in->encoding());
      EXPECT_EQ(c.after_mark, in->BytesAfterEndMark());
    }
  }
}

// A source that gives one byte a read, as a pipe may: the mark is still found across reads,
// whatever the buffer's size.
class TricklingReader : public BufferedLineReader {
 public:
  TricklingReader(std::string bytes, size_t buffer_size)
      : BufferedLineReader(buffer_size), bytes_(std::move(bytes)) {}

 protected:
  // Gives one byte however much room there is; *got stays 0 once bytes_ is used up, which is how
  // the end of the source is told.
  Status Fill(char* buffer, size_t size, size_t* got) override {
    *got = next_ < bytes_.size() && size > 0 ? 1 : 0;
    if (*got == 1) buffer[0] = bytes_[next_++];
    return Status::Ok();
  }

 private:
  std::string bytes_;
  size_t next_ = 0;
};

TEST(Utf16ReaderTest, MarksAreFoundInASourceThatTrickles) {
  // The same two lines in three encodings, so that one expected list serves all: the UTF-16 unit
  // 00E9 must come out as the bytes C3 A9 that the other two hold already.
  const struct {
    std::string bytes;
    TextEncoding encoding;
  } kCases[] = {
      {"\xEF\xBB\xBFk=\xC3\xA9\nx", TextEncoding::kUtf8Bom},
      {std::string("\xFF\xFEk\0=\0\xE9\0\n\0x\0", 12), TextEncoding::kUtf16Le},
      {"k=\xC3\xA9\nx", TextEncoding::kBytes},
  };
  for (size_t buffer_size : {1, 2, 4096}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.encoding)) + " buffer " +
                   std::to_string(buffer_size));
      TricklingReader in(c.bytes, buffer_size);
      std::vector<std::string> lines;
      std::string line;
      while (in.ReadLine(&line)) lines.push_back(line);
      EXPECT_TRUE(in.status().ok()) << in.status().ToString();
      EXPECT_EQ(c.encoding, in.encoding());
      // The extra parentheses keep the comma between the braces from splitting the macro's
      // argument. The last line, x, has no line end and is still given.
      EXPECT_EQ((std::vector<std::string>{"k=\xC3\xA9", "x"}), lines);
    }
  }
}

TEST(EncodeUtf16Test, TakesOnlyValidUtf8) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string le;  // empty: refused
  };
  // ThreeBytes is U+65E5, so its little-endian form is E5 65. CutSequence ends after a lead byte
  // that announces two bytes, and PastTheLastCodePoint decodes to 0x110000, one above the limit.
  const Case kCases[] = {
      {"Empty", "", ""},
      {"Ascii", "a=", std::string("a\0=\0", 4)},
      {"TwoBytes", "\xC3\xA9", std::string("\xE9\0", 2)},
      {"ThreeBytes", "\xE6\x97\xA5", "\xE5\x65"},
      {"Pair", "\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},
      {"Nul", std::string(1, '\0'), std::string(2, '\0')},
      {"Latin1Byte", "caf\xE9", ""},
      {"CutSequence", "\xC3", ""},
      {"LoneContinuation", "\x80", ""},
      {"Overlong", "\xC0\xAF", ""},
      {"Surrogate", "\xED\xA0\x80", ""},
      {"PastTheLastCodePoint", "\xF4\x90\x80\x80", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Text that is there already shows both rules: a valid input is appended after it, and a
    // refused one leaves it alone.
    std::string out = "keep";
    // An empty le means refused, except for the case Empty, whose input is empty too and encodes
    // to nothing.
    const bool valid = !c.le.empty() || c.utf8.empty();
    EXPECT_EQ(valid, EncodeUtf16(c.utf8, false, &out));
    EXPECT_EQ(valid ? "keep" + c.le : "keep", out);
  }
  std::string be;
  ASSERT_TRUE(EncodeUtf16("a\xF0\x9F\x98\x80", true, &be));
  EXPECT_EQ(std::string("\0a\xD8\x3D\xDE\x00", 6), be);
}

// Code points one by one, the plain way: what the block paths of the decoder and encoder must
// agree with wherever a block starts or stops.
std::string PlainUnits(const std::vector<uint32_t>& code_points, bool big_endian) {
  std::string out;
  const auto put = [&](uint32_t unit) {
    const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  };
  for (uint32_t cp : code_points) {
    if (cp < 0x10000) {
      put(cp);
    } else {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string PlainUtf8(const std::vector<uint32_t>& code_points) {
  std::string out;
  for (uint32_t cp : code_points) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    } else if (cp < 0x10000) {
      out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
              static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    }
  }
  return out;
}

// Long ASCII runs go in blocks: one other code point at every place of a text of 150, in both
// byte orders and in chunks of several sizes, decodes and encodes as code point by code point.
TEST(Utf16BlocksTest, AgreeWithThePlainWayAtEveryPlace) {
  const uint32_t kOthers[] = {0xE9, 0x7FF, 0x800, 0x65E5, 0xFFFD, 0x1F600, 0x7F, '\n', 0};
  for (bool big_endian : {false, true}) {
    for (uint32_t other : kOthers) {
      for (size_t at = 0; at < 150; ++at) {
        std::vector<uint32_t> text(150);
        for (size_t i = 0; i < text.size(); ++i) text[i] = "k=value\n"[i % 8];
        text[at] = other;
        SCOPED_TRACE(testing::Message()
                     << big_endian << " U+" << std::hex << other << " at " << std::dec << at);
        const std::string units = PlainUnits(text, big_endian);
        const std::string utf8 = PlainUtf8(text);
        for (size_t chunk : {units.size(), size_t{33}, size_t{64}, size_t{65}}) {
          Utf16Decoder decoder(big_endian, 2);
          std::string decoded;
          for (size_t pos = 0; pos < units.size(); pos += chunk) {
            size_t used = 0;
            ASSERT_EQ(Utf16Decoder::Result::kMore,
                      decoder.Decode(std::string_view(units).substr(pos, chunk), &decoded, &used));
            ASSERT_EQ(std::min(chunk, units.size() - pos), used);
          }
          EXPECT_TRUE(decoder.Finish());
          EXPECT_EQ(utf8, decoded) << "chunks of " << chunk;
        }
        std::string encoded;
        ASSERT_TRUE(EncodeUtf16(utf8, big_endian, &encoded));
        EXPECT_EQ(units, encoded);
      }
    }
  }
}

// A U+001A or a lone surrogate inside a block is found where it stands.
TEST(Utf16BlocksTest, EndMarkAndBadUnitInsideABlock) {
  for (size_t at :
       {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{31}, size_t{32}, size_t{70}}) {
    SCOPED_TRACE(at);
    std::vector<uint32_t> text(100, 'a');
    text[at] = 0x1A;
    const std::string units = PlainUnits(text, false);
    Utf16Decoder decoder(false, 2);
    std::string decoded;
    size_t used = 0;
    EXPECT_EQ(Utf16Decoder::Result::kEndMark, decoder.Decode(units, &decoded, &used));
    EXPECT_EQ(2 * at + 2, used);
    EXPECT_EQ(std::string(at, 'a'), decoded);

    std::string bad = PlainUnits(std::vector<uint32_t>(100, 'a'), true);
    bad[2 * at] = '\xDC';
    Utf16Decoder bad_decoder(true, 2);
    EXPECT_EQ(Utf16Decoder::Result::kBad, bad_decoder.Decode(bad, &decoded, &used));
    EXPECT_EQ("Not valid UTF-16 at byte " + std::to_string(2 + 2 * at),
              bad_decoder.error().ErrorText());
  }
}

// The whole text of a UTF-16 file for showing: what follows a U+001A is kept; anything that is
// not UTF-16 with its mark is refused and leaves the output alone.
TEST(DecodeUtf16FileTest, ShowsTheWholeTextOrRefuses) {
  struct Case {
    const char* name;
    std::string file;
    const char* utf8;  // nullptr: refused
  };
  // MarkOnly is a valid file with an empty text, which is not the same as a refusal. Utf8Mark is
  // refused although it has a mark, because that mark is not a UTF-16 one.
  const Case kCases[] = {
      {"MarkOnly", "\xFF\xFE", ""},
      {"LittleEndian",
       std::string("\xFF\xFE"
                   "a\0\xE9\0\r\0\n\0",
                   10),
       "a\xC3\xA9\r\n"},
      {"BigEndian", std::string("\xFE\xFF\0a\xD8\x3D\xDE\x00", 8), "a\xF0\x9F\x98\x80"},
      {"AfterTheEndMark",
       std::string("\xFF\xFE"
                   "a\0\x1A\0"
                   "b\0",
                   8),
       "a\x1A"
       "b"},
      {"OddLength",
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       nullptr},
      {"LoneSurrogate", std::string("\xFF\xFE\x00\xDC", 4), nullptr},
      {"Utf8Mark",
       "\xEF\xBB\xBF"
       "a",
       nullptr},
      {"NoMark", "a=b", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text = "keep";
    EXPECT_EQ(c.utf8 != nullptr, DecodeUtf16File(c.file, &text));
    EXPECT_EQ(c.utf8 != nullptr ? c.utf8 : "keep", text);
  }
}

// What a writer in each encoding makes of the same lines, and that the reader gives them back.
TEST(EncodingLineWriterTest, WritesTheMarkAndEncodedLines) {
  // Plain ASCII, then sequences of two, three and four bytes, then an empty line that must still
  // get its line end.
  const std::vector<std::string> lines = {"[a]", "k=\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", ""};
  struct Case {
    const char* name;
    TextEncoding encoding;
    LineEnd end;
    std::string bytes;
  };
  // The little-endian length adds up as 2 for the mark, 6 and 4 for [a] and its line end, 12 and 4
  // for the second line, where the last character takes two units, and 4 for the empty line: 32.
  const Case kCases[] = {
      {"Utf8", TextEncoding::kUtf8Bom, LineEnd::kCrLf,
       "\xEF\xBB\xBF[a]\r\nk=\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\r\n\r\n"},
      {"Utf16Le", TextEncoding::kUtf16Le, LineEnd::kCrLf,
       std::string("\xFF\xFE[\0a\0]\0\r\0\n\0k\0=\0\xE9\0\xE5\x65\x3D\xD8\x00\xDE\r\0\n\0\r\0\n\0",
                   32)},
      {"Utf16Be", TextEncoding::kUtf16Be, LineEnd::kLf,
       std::string("\xFE\xFF\0[\0a\0]\0\n\0k\0=\0\xE9\x65\xE5\xD8\x3D\xDE\x00\0\n\0\n", 26)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MemHost host;
    Status status;
    std::unique_ptr<LineWriter> out =
        OpenTextWriter(host, "C:\\T.INI", c.end, c.encoding, CreateMode::kTruncate, &status);
    ASSERT_NE(nullptr, out);
    for (const std::string& line : lines) out->WriteLine(line);
    ASSERT_TRUE(out->Close().ok());
    EXPECT_EQ(c.bytes, host.GetFile("C:\\T.INI"));
    // No encoding is passed for reading back: the reader has to find it from the mark just
    // written.
    EXPECT_EQ(lines, ReadUntilStop(host, "C:\\T.INI", &status));
    EXPECT_TRUE(status.ok());
  }
}

TEST(EncodingLineWriterTest, EmptyOutputGetsTheMark) {
  for (TextEncoding e : {TextEncoding::kUtf8Bom, TextEncoding::kUtf16Le, TextEncoding::kUtf16Be}) {
    std::string bytes;
    {
      // The inner block ends both writers before bytes is compared. Nothing is written in it, so
      // the mark can come only from Close.
      StringLineWriter raw(LineEnd::kLf, &bytes);
      EncodingLineWriter out(raw, e, LineEnd::kLf);
      EXPECT_TRUE(out.Close().ok());
    }
    EXPECT_EQ(ByteOrderMark(e), bytes);
  }
}

// An 8-bit byte cannot go into a UTF-16 file: the line and all after it are dropped, and Close
// names the line. The UTF-8 mark holds any byte, as an 8-bit file does.
TEST(EncodingLineWriterTest, RefusesWhatUtf16CannotHold) {
  std::string bytes;
  StringLineWriter raw(LineEnd::kLf, &bytes);
  EncodingLineWriter out(raw, TextEncoding::kUtf16Le, LineEnd::kLf);
  out.WriteLine("a");
  out.WriteLine("caf\xE9");
  out.WriteLine("b");
  const Status status = out.Close();
  EXPECT_TRUE(status.bad_text());
  EXPECT_EQ("Not valid UTF-8 for UTF-16 in line 2 of the new text", status.ErrorText());
  // What was written before the refusal stays: the mark, a and its line end, six bytes. Neither a
  // part of the refused line nor its line end follows.
  EXPECT_EQ(std::string("\xFF\xFE"
                        "a\0\n\0",
                        6),
            bytes);

  std::string utf8;
  StringLineWriter raw8(LineEnd::kLf, &utf8);
  EncodingLineWriter out8(raw8, TextEncoding::kUtf8Bom, LineEnd::kLf);
  // With the UTF-8 mark the text is passed on without a check, so the lone E9 that UTF-16 refused
  // above goes through unchanged.
  out8.WriteLine("caf\xE9");
  EXPECT_TRUE(out8.Close().ok());
  EXPECT_EQ(
      "\xEF\xBB\xBF"
      "caf\xE9\n",
      utf8);
}

// Runs of whole lines come to the writer in one piece, longer than the pieces it encodes at a
// time: a code point across the end of a piece is kept whole, and a bad byte deep in the run is
// named by its line.
TEST(EncodingLineWriterTest, LongRunsKeepCodePointsAndCountLines) {
  std::string run;
  for (int i = 0; i < 3000; ++i) {
    run += "key" + std::to_string(i) + (i % 100 == 0 ? "=\xE6\x97\xA5\n" : "=a value in ASCII\n");
  }
  std::string bytes;
  {
    StringLineWriter raw(LineEnd::kLf, &bytes);
    EncodingLineWriter out(raw, TextEncoding::kUtf16Le, LineEnd::kLf);
    out.Write(run);
    ASSERT_TRUE(out.Close().ok());
  }
  std::string decoded;
  ASSERT_TRUE(DecodeUtf16File(bytes, &decoded));
  EXPECT_EQ(run, decoded);

  std::string bad = run;
  const size_t line_2500 = bad.find("key2499=");
  bad[line_2500 + 1] = '\xE9';
  StringLineWriter raw(LineEnd::kLf, &bytes);
  EncodingLineWriter out(raw, TextEncoding::kUtf16Be, LineEnd::kLf);
  out.WriteLine("first");
  out.Write(bad);
  EXPECT_EQ("Not valid UTF-8 for UTF-16 in line 2501 of the new text", out.Close().ErrorText());
}

// The safe rewrite in an encoding: the new file is whole and encoded, or the old one stays.
TEST(WriteTextFileAtomicallyTest, EncodesOrLeavesTheFile) {
  MemHost host;
  host.PutFile("C:\\T.INI", "old\n");
  Status status = WriteTextFileAtomically(host, "C:\\T.INI", LineEnd::kCrLf, TextEncoding::kUtf16Le,
                                          [](LineWriter& out) {
                                            out.WriteLine("x\xC3\x9F");
                                            return true;
                                          });
  EXPECT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(std::string("\xFF\xFE"
                        "x\0\xDF\0\r\0\n\0",
                        10),
            host.GetFile("C:\\T.INI"));

  // The old text is put back, so that the last check cannot be met by what the first write left.
  host.PutFile("C:\\T.INI", "old\n");
  status = WriteTextFileAtomically(host, "C:\\T.INI", LineEnd::kCrLf, TextEncoding::kUtf16Be,
                                   [](LineWriter& out) {
                                     // FF starts no UTF-8 sequence. The fill still returns true,
                                     // so it is the writer's own status that must stop the file
                                     // from being replaced.
                                     out.WriteLine("\xFF");
                                     return true;
                                   });
  EXPECT_TRUE(status.bad_text());
  EXPECT_EQ("old\n", host.GetFile("C:\\T.INI"));
}

}  // namespace
}  // namespace platform
