// preview/streamed_diff.h -- the unified diff of two large texts, read piece by piece.
//
// WriteUnifiedDiff holds both texts whole; this one holds neither. Both are read together, the
// lines they share are passed over by comparing their bytes, and where they part the nearest
// place within DiffStyle::region_window lines where kResyncLines lines agree again ends the
// change; each such region goes to the diff library alone, and each hunk is written as soon as
// it closes. What stays in memory is a region's lines and the open hunk (which goes to a
// scratch file when it grows large), not the texts.
//
// When everything after the first change is at most DiffStyle::regional_span lines (and a few
// MiB) on both sides, the rest is taken whole as WriteUnifiedDiff takes it: small texts get
// the same diff from both.
#ifndef KOVRA_PREVIEW_STREAMED_DIFF_H_
#define KOVRA_PREVIEW_STREAMED_DIFF_H_

#include <string_view>

#include "platform/host.h"
#include "platform/status.h"
#include "preview/unified_diff.h"

namespace kovra {

namespace preview {

enum class StreamedDiffResult : uint8_t {
  kEqual,    // nothing written
  kChanged,  // the diff was written
  kBinary,   // the old text holds a NUL byte where it differs: what was written is no diff
  kError,    // a side could not be read (*status says which): what was written is incomplete
};

// Writes the diff of old_text into new_text to sink under the two header lines with the names.
// REQUIRES: new_text holds no NUL byte; style.whole is false.
StreamedDiffResult WriteStreamedDiff(std::string_view old_name, std::string_view new_name,
                                     platform::ByteReader& old_text, platform::ByteReader& new_text,
                                     const DiffStyle& style, const DiffSink& sink,
                                     platform::Status* status);

}  // namespace preview

}  // namespace kovra

#endif  // KOVRA_PREVIEW_STREAMED_DIFF_H_
