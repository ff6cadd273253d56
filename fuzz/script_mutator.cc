#include "fuzz/script_mutator.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kovra::fuzz {

namespace {

// The longest line the byte mutator is given on its own: the readers take lines of 1022
// characters, and a little more reaches their too-long path.
constexpr size_t kMaxLine = 1100;

template <size_t N>
const char* Pick(std::mt19937& rng, const char* const (&words)[N]) {
  return words[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

bool OneIn(std::mt19937& rng, unsigned n) {
  return std::uniform_int_distribution<unsigned>(0, n - 1)(rng) == 0;
}

size_t Below(std::mt19937& rng, size_t n) {
  return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
}

// ---- The words of the language, as the machines of the harnesses know them

constexpr const char* kSections[] = {
    "[windows]",   "[386Enh]", "[Link Driver NE2000]", "[]",     "[NEW]",  "[windows",
    "[ windows ]", "[Boot]",   "[Link Support]",       "[Desk]", "[a]b]c", "[%USER%]",
};
constexpr const char* kKeys[] = {
    "load",       "run", "Device", "network",      "PORT", "FRAME",  "Key",         "Key1",
    "EMMExclude", "k",   "",       " spaced key ", "$(N)", "%USER%", ";EMMExclude",
};
constexpr const char* kValues[] = {
    "nwpopup.exe",
    "",
    "a,b",
    "HP LaserJet,HPPCL,LPT1:",
    "*vnetbios",
    "vipx.386",
    "300",
    "Ethernet_802.2",
    "$(N)",
    "%TEMP%",
    "x=y",
    " padded ",
    "$(_INIVALUE[windows]load)",
    "$$",
};
// The command characters, with r and R (replace rules) and S (copy into the environment).
constexpr const char* kCommandChars[] = {
    "+", "-", "~", "_", "#", "@", ">", "}", "/", "<", "{", "!", "&", "*", "r", "R", "S", "s", "x",
};
constexpr const char* kVariables[] = {
    "$(N)",
    "$(X)",
    "$(%USER%)",
    "$(%TEMP)",
    "$(_INIVALUE[windows]load)",
    "$(_MAXNUMKEY[windows]Key)",
    "$(_FILEINIVALUE C:\\WIN.INI[windows]run)",
    "$(_FILEMAXNUMKEY C:\\WIN.INI[386Enh]network)",
    "$(_INIFILE)",
    "$(_INIPATH)",
    "$(_CMDFILE)",
    "$(_CMDPATH)",
    "$(_ERRORCODE)",
    "$(_VESA)",
    "$(_NW_LOGINNAME)",
    "$(_NW_FULLNAME)",
    "$(_NW_CONNECTION)",
    "$(_NW_INETADDR)",
    "$(_NW_NICADDR)",
    "$(_NW_OBJID)",
    "$(_NW_LOGINTIME)",
    "$(N",
    "$($(N))",
    "%USER%",
    "%TEMP%",
    "%NOSUCH%",
    "%",
    "$$",
};
constexpr const char* kNames[] = {"N", "X", "%USER%", "Y Z", ""};
constexpr const char* kFiles[] = {
    "C:\\WIN.INI", "C:\\LOGIN.CMD", "C:\\TEMP", "C:\\NOSUCH.INI", "WIN.INI", "C:\\MAIN.GRP",
};
constexpr const char* kConditions[] = {
    "EXIST FILE C:\\WIN.INI",
    "EXIST DIR C:\\TEMP",
    "NEXIST FILE C:\\NOSUCH.INI",
    "EXIST ENV TEMP",
    "NEXIST ENV NOSUCH",
    "EXIST DEVICE X",
    "ENV USER == JOHN",
    "ENV USER != JOHN",
    "ENV NOSUCH <> X",
    "ININI SECTION [windows]",
    "ININI KEY [windows]load",
    "ININI VALUE [windows]load nwpopup.exe",
    "ININI CONTAINS [windows]Device LPT1",
    "INFILE C:\\WIN.INI SECTION [386Enh]",
    "INFILE C:\\WIN.INI KEY [386Enh]network",
    "INFILE C:\\NOSUCH.INI VALUE [a]b c",
    "$(N) == 1",
    "$(N) != 2",
    "%USER% == JOHN",
    "A < B",
    "\"a b\" == \"a b\"",
    "VIDEO",
    "DEVICE == X",
    "MONITOR",
    "MEMBER OF STAFF",
    "VESA",
    "IPXLOADED",
    "NWNET",
    "VLMLOADED",
    "NETX",
};
constexpr const char* kOneLineConditions[] = {
    "IFENV USER JOHN ",    "IFNENV USER JOHN ",        "IFEXISTENV TEMP ",
    "IFNEXISTENV NOSUCH ", "IFEXISTFILE C:\\WIN.INI ", "IFNEXISTFILE C:\\NOSUCH ",
    "IFMEMBER STAFF ",     "IFNMEMBER STAFF ",
};
constexpr const char* kArithmetic[] = {"+", "-", "*", "/", ""};
constexpr const char* kSwitches[] = {
    "/b",
    "/o",
    "/v9",
    "/v99",
    "/v0",
    "/vx",
    "/w1",
    "/w2",
    "/w3",
    "/w9",
    "/e:",
    "/e=",
    "/e",
    "/s1",
    "/s",
    "/?",
    "/h",
    "/q",
    "/n=C:\\NEW.INI",
    "/n=",
    "/n",
    "/g",
    "/d",
    "/c",
};
// The run lines of an ICM file: every mode, with the machine's files.
constexpr const char* kRunLines[] = {
    "C:\\WIN.INI C:\\LOGIN.CMD",
    "C:\\*.INI C:\\LOGIN.CMD",
    "C:\\NOSUCH.INI C:\\LOGIN.CMD",
    "/g C:\\MAIN.GRP C:\\LOGIN.CMD",
    "/d C:\\MAIN.GRP C:\\MAIN.GRI",
    "/c C:\\MAIN.GRI C:\\NEW.GRP",
    "/c C:\\OTHER.ICM",
    "/c C:\\RUN.ICM",
    "/c",
    "C:\\WIN.INI",
    "C:\\WIN.INI C:\\LOGIN.CMD C:\\THIRD",
};

std::string Word(std::mt19937& rng) {
  switch (Below(rng, 4)) {
    case 0:
      return Pick(rng, kVariables);
    case 1:
      return Pick(rng, kValues);
    case 2:
      return Pick(rng, kKeys);
    default:
      return std::to_string(static_cast<int>(Below(rng, 40)) - 8);
  }
}

std::string EditCommand(std::mt19937& rng) {
  std::string line;
  if (OneIn(rng, 5)) line += OneIn(rng, 2) ? "?" : "=";
  line += Pick(rng, kCommandChars);
  line += Pick(rng, kSections);
  line += Pick(rng, kKeys);
  if (!OneIn(rng, 4)) {
    line += OneIn(rng, 6) ? ":" : "=";
    line += Pick(rng, kValues);
  }
  return line;
}

std::string Condition(std::mt19937& rng, int depth) {
  std::string cond;
  if (OneIn(rng, 5)) cond += "NOT ";
  if (depth < 3 && OneIn(rng, 5)) {
    cond += "(" + Condition(rng, depth + 1) + ")";
  } else {
    cond += Pick(rng, kConditions);
  }
  if (depth < 3 && OneIn(rng, 3)) {
    cond += OneIn(rng, 2) ? " AND " : " OR ";
    cond += Condition(rng, depth + 1);
  }
  return cond;
}

std::string Assignment(std::mt19937& rng) {
  std::string line = std::string("$(") + Pick(rng, kNames) + ")";
  line += OneIn(rng, 8) ? " = " : " := ";
  line += Word(rng);
  while (OneIn(rng, 3)) {
    line += std::string(" ") + Pick(rng, kArithmetic) + " " + Word(rng);
  }
  return line;
}

std::string RunLine(std::mt19937& rng) {
  std::string line;
  if (OneIn(rng, 3)) line += std::string(Pick(rng, kSwitches)) + " ";
  line += Pick(rng, kRunLines);
  while (OneIn(rng, 2)) line += std::string(" ") + Pick(rng, kSwitches);
  return line;
}

// A line of the dialect's own kinds: what a command file of that kind may hold.
std::string Statement(std::mt19937& rng, Dialect dialect) {
  if (dialect == Dialect::kIcm && OneIn(rng, 2)) return RunLine(rng);
  switch (Below(rng, 12)) {
    case 0:
      return "IF " + Condition(rng, 0);
    case 1:
      return "ELSE";
    case 2:
      return "ENDIF";
    case 3:
      return std::string(Pick(rng, kOneLineConditions)) +
             (dialect == Dialect::kIcm ? RunLine(rng) : EditCommand(rng));
    case 4:
      return Assignment(rng);
    case 5:
      return OneIn(rng, 2) ? "; " + Word(rng) : "  ; indented remark";
    case 6:
      if (dialect == Dialect::kCmd) {
        switch (Below(rng, 5)) {
          case 0:
            return std::string("O ") + (OneIn(rng, 2) ? "C:\\OUT.TXT" : Pick(rng, kFiles));
          case 1:
          case 2:
            return "W " + Word(rng) + " " + Word(rng);
          case 3:
            return "E PROG.EXE " + Word(rng);
          default:
            return "EA PROG.EXE " + Word(rng);
        }
      }
      return RunLine(rng);
    default:
      return dialect == Dialect::kIcm ? RunLine(rng) : EditCommand(rng);
  }
}

// ---- The lines of one text

struct Lines {
  std::vector<std::string> lines;  // without their line ends
  std::string end = "\r\n";        // the line end the text uses
  bool last_ended = true;          // whether the last line had its line end

  explicit Lines(const std::string& text) {
    if (text.find("\r\n") == std::string::npos && text.find('\n') != std::string::npos) {
      end = "\n";
    }
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      if (nl == std::string::npos) {
        lines.push_back(text.substr(start));
        last_ended = false;
        break;
      }
      size_t stop = nl;
      if (stop > start && text[stop - 1] == '\r') --stop;
      lines.push_back(text.substr(start, stop - start));
      start = nl + 1;
    }
  }

  std::string Join() const {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      text += lines[i];
      if (i + 1 < lines.size() || last_ended) text += end;
    }
    return text;
  }
};

// Puts a word of the language in place of one word of the line (a run of characters between
// blanks, brackets, '=' and ':'), or inserts one.
void ReplaceWord(std::mt19937& rng, std::string* line) {
  const std::string word = OneIn(rng, 3) ? Pick(rng, kVariables) : Word(rng);
  if (line->empty()) {
    *line = word;
    return;
  }
  const size_t at = Below(rng, line->size() + 1);
  if (OneIn(rng, 3)) {
    line->insert(at, word);
    return;
  }
  static const char kStops[] = " \t[]=:()";
  size_t begin = at;
  while (begin > 0 && std::strchr(kStops, (*line)[begin - 1]) == nullptr) --begin;
  size_t stop = at;
  while (stop < line->size() && std::strchr(kStops, (*line)[stop]) == nullptr) ++stop;
  line->replace(begin, stop - begin, word);
}

// One structural change of the text's lines.
void MutateLines(std::mt19937& rng, Dialect dialect, ByteMutator bytes, Lines* text) {
  std::vector<std::string>& lines = text->lines;
  const size_t n = lines.size();
  switch (n == 0 ? 0 : Below(rng, 10)) {
    case 0:
    case 1:
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(Below(rng, n + 1)),
                   Statement(rng, dialect));
      break;
    case 2:
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(Below(rng, n)));
      break;
    case 3: {
      const std::string copy = lines[Below(rng, n)];
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(Below(rng, n + 1)), copy);
      break;
    }
    case 4:
      std::swap(lines[Below(rng, n)], lines[Below(rng, n)]);
      break;
    case 5:
      lines[Below(rng, n)] = Statement(rng, dialect);
      break;
    case 6: {
      // IF around lines [first, last), with an ELSE inside it part of the time.
      size_t first = Below(rng, n + 1);
      size_t last = first + Below(rng, std::min<size_t>(n - first, 8) + 1);
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last), "ENDIF");
      if (OneIn(rng, 2)) {
        const size_t middle = first + Below(rng, last - first + 1);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(middle), "ELSE");
      }
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), "IF " + Condition(rng, 0));
      break;
    }
    case 7:
      lines[Below(rng, n)].insert(0, Pick(rng, kOneLineConditions));
      break;
    case 8:
      ReplaceWord(rng, &lines[Below(rng, n)]);
      break;
    default: {
      std::string& line = lines[Below(rng, n)];
      std::vector<uint8_t> buf(line.begin(), line.end());
      buf.resize(kMaxLine);
      const size_t size = bytes(buf.data(), std::min(line.size(), kMaxLine), kMaxLine);
      line.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(size));
      break;
    }
  }
}

}  // namespace

size_t MutateScript(const std::vector<Dialect>& sections, uint8_t* data, size_t size,
                    size_t max_size, unsigned int seed, ByteMutator bytes) {
  std::mt19937 rng(seed);
  // A quarter of the time the byte mutator has the whole input.
  if (OneIn(rng, 4)) return bytes(data, size, max_size);

  // The texts between the NUL bytes; those of a dialect the mutator knows are its choices.
  std::vector<std::string> texts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      texts.emplace_back();
    } else {
      texts.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<size_t> known;
  for (size_t i = 0; i < texts.size() && i < sections.size(); ++i) {
    if (sections[i] != Dialect::kBytes) known.push_back(i);
  }
  if (known.empty()) return bytes(data, size, max_size);
  const size_t chosen = known[Below(rng, known.size())];

  Lines lines(texts[chosen]);
  const size_t changes = 1 + Below(rng, 3);
  for (size_t i = 0; i < changes; ++i) MutateLines(rng, sections[chosen], bytes, &lines);
  // A line the byte mutator changed may hold a NUL byte, which would move the texts after it.
  std::string mutated = lines.Join();
  std::replace(mutated.begin(), mutated.end(), '\0', ' ');
  texts[chosen] = std::move(mutated);

  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += '\0';
    out += texts[i];
  }
  // Too long for the buffer: the input as it was, changed by the byte mutator.
  if (out.size() > max_size) return bytes(data, size, max_size);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

}  // namespace kovra::fuzz
