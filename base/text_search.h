// base/text_search.h -- a search text made ready to be looked for in many lines.
//
// The replace rules look for their text in every line they meet, and a rule of the whole file
// in the whole file, so the search must be quick where the text is not. A place is taken for a
// closer look only when it holds three chosen bytes of the text (the bytes that are no letters
// preferred, being rarer in the files we edit, then the first and the last), which sixteen or
// thirty-two places are tested for at once.
//
//   const TextSearch search("fs999", /*match_case=*/false);
//   size_t at = search.Find(line, 0);  // as UpperCase(line).find("FS999"); npos when none
#ifndef KOVRA_BASE_TEXT_SEARCH_H_
#define KOVRA_BASE_TEXT_SEARCH_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kovra {

class TextSearch {
 public:
  // Without match_case, a-z and A-Z are one letter (nothing else is folded).
  TextSearch(std::string_view text, bool match_case);

  // The first place at or after from where text holds the search text; npos when it does not
  // (an empty search text is found nowhere).
  size_t Find(std::string_view text, size_t from) const;

  // The search text, upper-cased without match_case.
  const std::string& needle() const { return needle_; }
  size_t size() const { return needle_.size(); }

  // A byte that every place of the text holds at offset from it: (byte | fold) == value.
  struct Probe {
    size_t offset;
    unsigned char value;
    unsigned char fold;  // 0x20 for a letter without match_case, else 0
  };
  static constexpr size_t kProbes = 3;

 private:
  // Whether the needle stands at p (needle_.size() bytes may be read).
  bool MatchesAt(const char* p) const;

  std::string needle_;
  bool match_case_;
  // Fewer distinct bytes than kProbes repeat the last, which tests nothing more.
  Probe probes_[kProbes];
};

// The first place i in [from, last] where p[i + probe.offset] passes every probe; npos when none.
// The vector searches are exposed so that their tests run on every machine, whichever Find takes.
// REQUIRES: p[last + offset] may be read for each probe's offset.
size_t FindProbedPlaceScalar(const char* p, size_t from, size_t last,
                             const TextSearch::Probe* probes);
size_t FindProbedPlaceSse2(const char* p, size_t from, size_t last,
                           const TextSearch::Probe* probes);
size_t FindProbedPlaceAvx2(const char* p, size_t from, size_t last,
                           const TextSearch::Probe* probes);
// Whether this processor runs FindProbedPlaceAvx2 (and the build has it).
bool HasAvx2();

}  // namespace kovra

#endif  // KOVRA_BASE_TEXT_SEARCH_H_
