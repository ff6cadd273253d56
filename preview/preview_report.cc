// preview/preview_report.cc -- each kept change against the disk, as a diff.
#include "preview/preview_report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/limits.h"
#include "base/log_sink.h"
#include "base/run_context.h"
#include "base/run_report.h"
#include "base/text.h"
#include "groups/decompile.h"
#include "groups/grp_format.h"
#include "platform/kept_text.h"
#include "platform/mem_host.h"
#include "platform/text_encoding.h"
#include "preview/streamed_diff.h"
#include "preview/unified_diff.h"

namespace kovra {

namespace preview {
namespace {

constexpr char kNoFile[] = "/dev/null";

bool IsGroupFile(const std::string* bytes) {
  return bytes != nullptr &&
         bytes->compare(0, groups::kGroupIdentifier.size(), groups::kGroupIdentifier) == 0;
}

// Whether bytes begin with the mark of a UTF-16 text.
bool IsUtf16Text(std::string_view bytes) {
  size_t mark = 0;
  return platform::IsUtf16(platform::DetectEncoding(bytes.substr(0, 3), &mark));
}

// The two sides of one change, as texts a line diff can show: the bytes themselves, the GRI
// text of a group file, or the UTF-8 text of a UTF-16 file.
struct Sides {
  std::string old_shown, new_shown;  // the texts of group files or UTF-16 files
  std::string_view old_text, new_text;
  bool binary = false;  // no line diff: "Binary files ... differ"
};

void TextsOf(const std::string& name, const std::optional<std::string>& before,
             const std::string* after, const std::string& time, Sides* sides) {
  if (IsGroupFile(before ? &*before : nullptr) || IsGroupFile(after)) {
    // A side that is no group file (a damaged old file) cannot be shown as GRI text.
    const std::optional<std::string> old_gri =
        before ? DecompiledText(name, *before, time) : std::string();
    const std::optional<std::string> new_gri =
        after ? DecompiledText(name, *after, time) : std::string();
    if (!old_gri || !new_gri) {
      sides->binary = true;
      return;
    }
    sides->old_shown = *old_gri;
    sides->new_shown = *new_gri;
    sides->old_text = sides->old_shown;
    sides->new_text = sides->new_shown;
    return;
  }
  if (before) sides->old_text = *before;
  if (after != nullptr) sides->new_text = *after;
  // UTF-16 bytes hold NULs; their text is what a reader of the file sees.
  bool undecodable = false;
  const auto decode = [&undecodable](std::string_view* text, std::string* decoded) {
    size_t mark = 0;
    if (!platform::IsUtf16(platform::DetectEncoding(text->substr(0, 3), &mark))) return;
    if (platform::DecodeUtf16File(*text, decoded)) {
      *text = *decoded;
    } else {
      undecodable = true;
    }
  };
  decode(&sides->old_text, &sides->old_shown);
  decode(&sides->new_text, &sides->new_shown);
  sides->binary = undecodable || LooksBinary(sides->old_text) || LooksBinary(sides->new_text);
}

std::string CantCompare(const std::string& path, const platform::Status& status) {
  return "Can't read <" + kovra::ShownName(path) + "> to compare: " + status.ErrorText();
}

// The lines of one file's diff, each ended by LF, kept until the file is done: the console
// gets them in large writes, a report as one text; a long diff goes to a scratch file.
class ShownDiff {
 public:
  DiffSink Sink() {
    return [this](std::string_view line) {
      (void)lines_->Append(line);
      (void)lines_->Append("\n");
    };
  }
  void Clear() { lines_ = std::make_unique<platform::KeptText>(); }
  std::string Text() const { return lines_->Bytes(); }
  void WriteTo(platform::Host& console) const {
    std::string chunk(static_cast<size_t>(std::min<uint64_t>(lines_->size(), kConsoleChunk)), '\0');
    std::string partial;  // a line across two chunks
    for (uint64_t offset = 0; offset < lines_->size();) {
      size_t got = 0;
      if (!lines_->ReadAt(offset, &chunk[0], chunk.size(), &got).ok() || got == 0) return;
      offset += got;
      std::string_view piece(chunk.data(), got);
      const size_t last_lf = piece.rfind('\n');
      if (last_lf == std::string_view::npos) {
        partial.append(piece);
        continue;
      }
      partial.append(piece.substr(0, last_lf + 1));
      console.ResultOutLines(partial);
      partial.assign(piece.substr(last_lf + 1));
    }
    if (!partial.empty()) console.ResultOutLines(partial + "\n");
  }

 private:
  static constexpr uint64_t kConsoleChunk = 64 * 1024;
  std::unique_ptr<platform::KeptText> lines_ = std::make_unique<platform::KeptText>();
};

enum class Shown : uint8_t { kNothing, kChanged, kOutput, kError };

// The bytes left in reader, after prefix; an error past kMaxTextLine bytes, so that a sparse
// file or a device held whole cannot take all memory (the preview then cannot compare).
platform::Status ReadRest(platform::ByteReader& in, std::string* bytes) {
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    size_t got = 0;
    platform::Status status = in.Read(&buffer[0], buffer.size(), &got);
    if (!status.ok()) return status;
    if (got == 0) return platform::Status::Ok();
    bytes->append(buffer.data(), got);
    if (bytes->size() > kMaxTextLine) {
      return platform::Status::Error(
          EFBIG, "more than " + std::to_string(kMaxTextLine) + " bytes to compare");
    }
  }
}

// A reader of prefix and then of what rest still has.
class PrefixedReader : public platform::ByteReader {
 public:
  PrefixedReader(std::string prefix, platform::ByteReader* rest)
      : prefix_(std::move(prefix)), rest_(rest) {}
  platform::Status Read(char* buffer, size_t size, size_t* got) override {
    if (offset_ < prefix_.size()) {
      *got = std::min(size, prefix_.size() - offset_);
      std::memcpy(buffer, prefix_.data() + offset_, *got);
      offset_ += *got;
      return platform::Status::Ok();
    }
    if (rest_ == nullptr) {
      *got = 0;
      return platform::Status::Ok();
    }
    return rest_->Read(buffer, size, got);
  }

 private:
  std::string prefix_;
  size_t offset_ = 0;
  platform::ByteReader* rest_;
};

// The first bytes of a reader, enough to tell a group file.
platform::Status ReadPrefix(platform::ByteReader& in, std::string* prefix) {
  char buffer[64];
  while (prefix->size() < groups::kGroupIdentifier.size()) {
    size_t got = 0;
    platform::Status status = in.Read(buffer, sizeof buffer, &got);
    if (!status.ok()) return status;
    if (got == 0) break;
    prefix->append(buffer, got);
  }
  return platform::Status::Ok();
}

// Writes what the run would do to one file: its diff (streamed for a text, whole for a group
// file's GRI text and an output file), "Binary files ... differ", or nothing.
Shown ShowChange(const platform::CapturedFile& file, const std::string& name,
                 const std::string& time, platform::ByteReader* old_in, ShownDiff& shown,
                 platform::Status* status) {
  const bool existed = old_in != nullptr;
  const platform::KeptText* after = file.bytes.get();
  std::string old_prefix;
  if (existed) {
    *status = ReadPrefix(*old_in, &old_prefix);
    if (!status->ok()) return Shown::kError;
  }
  char head[8] = {};
  size_t head_size = 0;
  if (after != nullptr) (void)after->ReadAt(0, head, sizeof head, &head_size);
  const std::string new_prefix(head, head_size);
  const bool group = (existed && IsGroupFile(&old_prefix)) || (after && IsGroupFile(&new_prefix));
  // A UTF-16 text is shown as what it decodes to, which only the whole texts give.
  const bool utf16 = (existed && IsUtf16Text(old_prefix)) || (after && IsUtf16Text(new_prefix));
  const DiffSink out = shown.Sink();
  if (!file.output && !group && !utf16 && !(after != nullptr && after->has_nul())) {
    PrefixedReader old_text(old_prefix, old_in);
    std::unique_ptr<platform::ByteReader> new_text =
        after != nullptr ? platform::KeptText::OpenReader(file.bytes)
                         : std::make_unique<platform::StringByteReader>(std::string());
    DiffStyle style;
    const StreamedDiffResult result = WriteStreamedDiff(
        existed ? name : kNoFile, after ? name : kNoFile, old_text, *new_text, style, out, status);
    if (result == StreamedDiffResult::kError) return Shown::kError;
    if (result == StreamedDiffResult::kChanged) return Shown::kChanged;
    // Equal texts: a temporary file made and removed again, or a file given its own text; but
    // an empty file removed or made, and a text with a NUL, show as binary files.
    if (result == StreamedDiffResult::kEqual && existed == (after != nullptr)) {
      return Shown::kNothing;
    }
    shown.Clear();
    out("Binary files " + name + " and " + name + " differ");
    return Shown::kChanged;
  }
  // Small texts, held whole.
  std::optional<std::string> before;
  if (existed) {
    before = old_prefix;
    *status = ReadRest(*old_in, &*before);
    if (!status->ok()) return Shown::kError;
  }
  const std::optional<std::string> after_text = file.Text();
  const std::string* after_bytes = after_text ? &*after_text : nullptr;
  const bool changed = before.has_value() != (after_bytes != nullptr) ||
                       (after_bytes != nullptr && *before != *after_bytes);
  // A temporary file made and removed again, or a file given its own text.
  if (!changed && !(file.output && after_bytes)) return Shown::kNothing;
  Sides sides;
  TextsOf(file.name, before, after_bytes, time, &sides);
  DiffStyle style;
  style.whole = file.output;
  // Bytes the GRI text does not show (a group file's checksum, its icon data) are no lines.
  if (sides.binary || !WriteUnifiedDiff(before ? name : kNoFile, after_bytes ? name : kNoFile,
                                        sides.old_text, sides.new_text, style, out)) {
    out("Binary files " + name + " and " + name + " differ");
  }
  return changed ? Shown::kChanged : Shown::kOutput;
}

}  // namespace

std::string ShownName(const std::string& path) {
  std::string name = path;
  std::replace(name.begin(), name.end(), '\\', '/');
  // A control byte (a line feed a wildcard reached) would split the header line: escaped, after
  // the '\' became '/', so that the escapes keep their backslash.
  return kovra::ShownName(name);
}

std::optional<std::string> DecompiledText(const std::string& name, const std::string& bytes,
                                          const std::string& time) {
  // The real decompiler on a machine of its own: its messages and console lines stay there.
  platform::MemHost scratch;
  scratch.set_local_time(time);
  scratch.PutFile(name, bytes);
  MemoryLog log;
  Options opt;
  opt.Verbose = 0;
  const std::string gri = "C:\\PREVIEW.GRI";
  if (groups::DecompileGrpFile(opt, scratch, log, name, gri, platform::CreateMode::kTruncate) !=
      groups::DecompileResult::kOk) {
    return std::nullopt;
  }
  return scratch.GetFile(gri);
}

int ReportPreview(const Options& /*opt*/, RunContext& run, const platform::PreviewHost& preview) {
  platform::Host& disk = preview.base();
  const std::string time = disk.LocalTime();
  int code = 0;
  for (const platform::CapturedFile& file : preview.Captured()) {
    std::unique_ptr<platform::ByteReader> old_in;
    // A name that the run would not write through (a backup name that is another user's link,
    // which the run replaces) shows no old text: what the link leads to is not the run's to show.
    if (disk.CheckWrite(file.name, true).ok() && disk.FileExists(file.name)) {
      platform::Status status;
      old_in = disk.OpenByteReader(file.name, &status);
      if (old_in == nullptr) {
        disk.ConsoleErr(CantCompare(file.name, status));
        code = 2;
        continue;
      }
    }
    const std::string name = ShownName(file.name);
    ShownDiff shown;
    platform::Status status;
    const Shown result = ShowChange(file, name, time, old_in.get(), shown, &status);
    if (result == Shown::kError) {
      disk.ConsoleErr(CantCompare(file.name, status));
      code = 2;
      continue;
    }
    if (result == Shown::kNothing) continue;
    if (result == Shown::kChanged && code == 0) code = 1;
    if (run.report != nullptr) {
      run.report->AttachDiff(ReportedPath{file.name, disk.FoundPath(file.name)}, shown.Text());
    } else {
      shown.WriteTo(disk);
    }
  }
  return code;
}

}  // namespace preview

}  // namespace kovra
