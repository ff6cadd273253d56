#include "fuzz/script_mutator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kovra::fuzz {
namespace {

// A byte mutator that changes nothing: what changes is the line mutator's doing.
size_t KeepBytes(uint8_t*, size_t size, size_t) { return size; }

// A byte mutator that fills the whole buffer, as a growing mutation may.
size_t FillBytes(uint8_t* data, size_t, size_t max_size) {
  std::memset(data, 'x', max_size);
  return max_size;
}

std::string Mutate(const std::vector<Dialect>& sections, const std::string& input, size_t max_size,
                   unsigned int seed, ByteMutator bytes = KeepBytes) {
  std::vector<uint8_t> buf(input.begin(), input.end());
  buf.resize(std::max(max_size, input.size()));
  const size_t size = MutateScript(sections, buf.data(), input.size(), max_size, seed, bytes);
  EXPECT_LE(size, max_size);
  return std::string(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(size));
}

TEST(ScriptMutatorTest, ChangesOnlyTheTextOfItsDialect) {
  const std::string ini = "[windows]\r\nload=\r\n";
  const std::string input = "+[windows]load=x\r\n" + std::string(1, '\0') + ini;
  for (unsigned int seed = 0; seed < 500; ++seed) {
    const std::string out = Mutate({Dialect::kCmd, Dialect::kBytes}, input, 4096, seed);
    const size_t nul = out.find('\0');
    ASSERT_NE(nul, std::string::npos) << seed;
    EXPECT_EQ(out.substr(nul + 1), ini) << seed;
  }
}

TEST(ScriptMutatorTest, StaysWithinTheBuffer) {
  const std::string input = "IF EXIST FILE C:\\WIN.INI\r\n+[a]b=c\r\nENDIF\r\n";
  for (unsigned int seed = 0; seed < 500; ++seed) {
    Mutate({Dialect::kCmd}, input, input.size() + 3, seed);
    Mutate({Dialect::kIcm}, input, input.size() + 3, seed, FillBytes);
  }
}

TEST(ScriptMutatorTest, SameSeedSameResult) {
  const std::string input = "+[a]b=c\n-[a]d\n";
  for (unsigned int seed = 0; seed < 50; ++seed) {
    EXPECT_EQ(Mutate({Dialect::kCmd}, input, 4096, seed),
              Mutate({Dialect::kCmd}, input, 4096, seed));
  }
}

// Over many seeds every kind of line of the dialect turns up, and a text with bare LF line ends
// keeps them.
TEST(ScriptMutatorTest, BuildsEveryKindOfLine) {
  struct Case {
    Dialect dialect;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {Dialect::kCmd,
       {"\nIF ", "\nELSE\n", "\nENDIF\n", " := ", "\nO ", "\nW ", "\nEA ", "\nIFEXISTENV ", "\n?",
        "\nS[", "\nr[", " AND ", " OR ", "NOT ", "ININI ", "INFILE ", "$(_INIVALUE", "%USER%"}},
      {Dialect::kIcm,
       {"/g C:\\MAIN.GRP", "/d C:\\MAIN.GRP", "/c C:\\OTHER.ICM", "/c C:\\MAIN.GRI", "/n=", "/b",
        "\nIF ", "\nENDIF\n", " := "}},
  };
  for (const Case& c : cases) {
    std::string seen;
    for (unsigned int seed = 0; seed < 3000; ++seed) {
      const std::string out = Mutate({c.dialect}, "; start\n; end\n", 4096, seed);
      EXPECT_EQ(out.find("\r\n"), std::string::npos) << out;
      seen += "\n" + out;
    }
    for (const std::string& text : c.expected) {
      EXPECT_NE(seen.find(text), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace kovra::fuzz
