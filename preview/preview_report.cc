// preview/preview_report.cc -- each kept change against the disk, as a diff.
#include "preview/preview_report.h"

#include <algorithm>
#include <string_view>

#include "base/log_sink.h"
#include "base/run_context.h"
#include "base/run_report.h"
#include "base/text.h"
#include "groups/decompile.h"
#include "groups/grp_format.h"
#include "platform/mem_host.h"
#include "platform/text_encoding.h"
#include "preview/unified_diff.h"

namespace kovra {

namespace preview {
namespace {

constexpr char kNoFile[] = "/dev/null";

bool IsGroupFile(const std::string* bytes) {
  return bytes != nullptr &&
         bytes->compare(0, groups::kGroupIdentifier.size(), groups::kGroupIdentifier) == 0;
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
  // With a report, each file's diff goes to the file's entry there instead of the console.
  std::string diff;
  const DiffSink out = [&disk, &run, &diff](std::string_view line) {
    if (run.report == nullptr) {
      disk.ConsoleOut(line);
      return;
    }
    diff.append(line);
    diff.push_back('\n');
  };
  const std::string time = disk.LocalTime();
  int code = 0;
  for (const platform::CapturedFile& file : preview.Captured()) {
    std::optional<std::string> before;
    if (disk.FileExists(file.name)) {
      std::string bytes;
      const platform::Status status = disk.ReadFile(file.name, &bytes);
      if (!status.ok()) {
        disk.ConsoleErr("Can't read <" + kovra::ShownName(file.name) +
                        "> to compare: " + status.ErrorText());
        code = 2;
        continue;
      }
      before = std::move(bytes);
    }
    const std::string* after = file.bytes.get();
    const bool changed = before.has_value() != (after != nullptr) || (after && *before != *after);
    // A temporary file made and removed again, or a file given its own text.
    if (!changed && !(file.output && after)) continue;
    if (changed && code == 0) code = 1;
    const std::string name = ShownName(file.name);
    diff.clear();
    Sides sides;
    TextsOf(file.name, before, after, time, &sides);
    DiffStyle style;
    style.whole = file.output;
    // Bytes the GRI text does not show (a group file's checksum, its icon data) are no lines.
    if (sides.binary || !WriteUnifiedDiff(before ? name : kNoFile, after ? name : kNoFile,
                                          sides.old_text, sides.new_text, style, out)) {
      out("Binary files " + name + " and " + name + " differ");
    }
    if (run.report != nullptr) {
      run.report->AttachDiff(ReportedPath{file.name, disk.FoundPath(file.name)}, std::move(diff));
    }
  }
  return code;
}

}  // namespace preview

}  // namespace kovra
