// preview/unified_diff.h -- the unified diff of two texts, in the form `diff -u` prints.
//
//   --- NAME
//   +++ NAME
//   @@ -1,4 +1,4 @@
//    [windows]
//   -load=
//   +load=nwpopup.exe
//    run=
//
// Texts are bytes. A line is what ends in LF, the LF included, so a CR before it is part of the
// line and a last line without LF differs from the same line with one (it gets the line
// "\ No newline at end of file", and `patch` restores the bytes exactly). The edit script comes
// from a diff library (Wu's O(NP) algorithm); lines both texts share at their start and end are
// passed over before it runs, and a long span between them is cut into regions first, which
// keeps the edits of a large file cheap.
#ifndef KOVRA_PREVIEW_UNIFIED_DIFF_H_
#define KOVRA_PREVIEW_UNIFIED_DIFF_H_

#include <cstddef>
#include <functional>
#include <string_view>

namespace kovra {

namespace preview {

// Receives the lines of a diff, each without a line end.
using DiffSink = std::function<void(std::string_view line)>;

// How a long span is cut into regions: the two texts are walked together, and where they part,
// the nearest place at most this many lines further on each side where kResyncLines lines agree
// again ends the region (or the window's end, when there is none). Each region goes to the
// library on its own, so a large file with many scattered edits gives a hunk for each, at a cost
// that grows with the length of the file, not with its square.
inline constexpr size_t kRegionWindow = 1000;
inline constexpr size_t kResyncLines = 3;

struct DiffStyle {
  // Unchanged lines shown around each change; changes closer than twice this share a hunk.
  size_t context = 3;
  // One hunk over the whole of both texts, every unchanged line shown: for a text written anew,
  // so that all of it can be read. Equal texts then still give their one hunk (unless empty).
  bool whole = false;
  // A changed span longer than this many lines (on either side) is taken region by region: see
  // kRegionWindow. Shorter spans go to the library whole, for the shortest edit script.
  size_t regional_span = 20000;
  // The most lines a side of one region.
  size_t region_window = kRegionWindow;
};

// Above this product of the changed span's length and the least number of lines it must lose,
// the edit script is not searched: the span is shown as its old lines removed and its new
// lines added. The diff is still exact, only not the shortest.
inline constexpr double kMaxDiffWork = 2e8;

// Writes the unified diff of old_text into new_text to sink, under the two header lines with
// the names. Returns false, writing nothing, when the texts are equal (and style.whole does not
// ask for them, or both are empty).
bool WriteUnifiedDiff(std::string_view old_name, std::string_view new_name,
                      std::string_view old_text, std::string_view new_text, const DiffStyle& style,
                      const DiffSink& sink);

// True when text holds a NUL byte: it is no text a line diff can show.
[[nodiscard]] bool LooksBinary(std::string_view text);

}  // namespace preview

}  // namespace kovra

#endif  // KOVRA_PREVIEW_UNIFIED_DIFF_H_
