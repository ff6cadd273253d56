// platform/crash_states.cc -- replaying a journal up to a power cut.
#include "platform/crash_states.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <unordered_set>
#include <utility>

namespace platform {
namespace {

constexpr uint64_t kBlock = 512;

// One change of a file's bytes that no flush has made durable yet.
struct DataStep {
  bool truncate = false;
  uint64_t offset = 0;
  const std::string* bytes = nullptr;
  size_t meta_index = 0;  // kExt4Ordered: a truncate's place among the pending name steps
};

struct FileState {
  std::string durable;
  std::string live;
  std::vector<DataStep> pending;
};

// A change of names that no flush has made durable yet (kExt4Ordered).
struct MetaStep {
  const DiskStep* step;
};

void WriteAt(std::string* bytes, uint64_t offset, std::string_view data) {
  if (data.empty()) return;
  if (bytes->size() < offset) bytes->resize(offset, '\0');
  const size_t end = static_cast<size_t>(offset) + data.size();
  if (bytes->size() < end) bytes->resize(end);
  std::copy(data.begin(), data.end(), bytes->begin() + static_cast<std::ptrdiff_t>(offset));
}

uint64_t SaturatingTimes(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) {
    return std::numeric_limits<uint64_t>::max();
  }
  return a * b;
}

// The lengths a write of length n may have reached.
std::vector<uint64_t> PrefixChoices(uint64_t n, bool every_prefix) {
  std::vector<uint64_t> out;
  if (every_prefix) {
    for (uint64_t at = 0; at < n; at += kBlock) out.push_back(at);
  } else {
    const uint64_t last = n == 0 ? 0 : (n - 1) / kBlock * kBlock;
    for (uint64_t at : {uint64_t{0}, kBlock, n / 2 / kBlock * kBlock, last}) {
      if (at < n) out.push_back(at);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
  out.push_back(n);
  return out;
}

void ApplyName(std::map<std::string, int>* names, const DiskStep& step) {
  switch (step.kind) {
    case DiskStep::kCreate:
      (*names)[step.name] = step.file;
      break;
    case DiskStep::kRename: {
      auto it = names->find(step.name);
      const int file = it == names->end() ? -1 : it->second;
      if (it != names->end()) names->erase(it);
      if (file >= 0) (*names)[step.to] = file;
      break;
    }
    case DiskStep::kLink: {
      auto it = names->find(step.name);
      if (it != names->end()) (*names)[step.to] = it->second;
      break;
    }
    case DiskStep::kUnlink:
      names->erase(step.name);
      break;
    default:
      break;
  }
}

// The disk at a crash point: the durable part and the choices that the steps since open.
class PointState {
 public:
  PointState(const CrashJournal& journal, size_t point, CrashModel model) : model_(model) {
    for (const auto& [name, bytes] : journal.initial()) {
      const int file = static_cast<int>(files_.size());
      files_.push_back(FileState{bytes, bytes, {}});
      durable_names_[name] = file;
      live_names_[name] = file;
    }
    const std::vector<DiskStep>& steps = journal.steps();
    for (size_t i = 0; i < point && i < steps.size(); ++i) Replay(steps[i]);
  }

  // The dimensions of the choice: the number of options of each.
  std::vector<uint64_t> Dimensions(bool every_prefix) {
    dims_.clear();
    name_options_.clear();
    if (model_ == CrashModel::kStrictPosix) {
      for (const auto& [name, values] : history_) {
        std::vector<int> options;
        auto durable = durable_names_.find(name);
        options.push_back(durable == durable_names_.end() ? -1 : durable->second);
        for (int value : values) {
          if (std::find(options.begin(), options.end(), value) == options.end()) {
            options.push_back(value);
          }
        }
        name_options_.emplace_back(name, std::move(options));
      }
    }
    // The files a name can hold: only their pending writes are choices.
    std::set<int> reachable;
    for (const auto& [name, file] : durable_names_) reachable.insert(file);
    for (const auto& entry : name_options_) {
      for (int file : entry.second) reachable.insert(file);
    }
    for (const MetaStep& meta : pending_meta_) reachable.insert(MetaFile(*meta.step));
    reachable.erase(-1);
    write_options_.clear();
    std::vector<uint64_t> out;
    for (const auto& entry : name_options_) out.push_back(entry.second.size());
    if (model_ == CrashModel::kExt4Ordered) out.push_back(pending_meta_.size() + 1);
    meta_dims_ = out.size();
    for (int file : reachable) {
      const FileState& state = files_[static_cast<size_t>(file)];
      for (size_t i = 0; i < state.pending.size(); ++i) {
        const DataStep& step = state.pending[i];
        if (step.truncate) {
          if (model_ == CrashModel::kExt4Ordered) continue;  // decided by the name steps
          write_options_.push_back(WriteOption{file, i, {0, 1}});
        } else {
          write_options_.push_back(
              WriteOption{file, i, PrefixChoices(step.bytes->size(), every_prefix)});
        }
        out.push_back(write_options_.back().lengths.size());
      }
    }
    dims_ = out;
    return out;
  }

  static constexpr size_t kOuter = static_cast<size_t>(-1);

  // The independent groups of the dimensions: the component of each. The checks of a name
  // read its own value and the bytes of the files it may hold, a backup's check the values of
  // two names: dimensions that no check reads together can be chosen apart. Under
  // kExt4Ordered the prefix of name steps decides every name: it is kOuter, a dimension that
  // every group runs under.
  std::vector<size_t> Components(
      const std::vector<std::pair<std::string, std::string>>& coupled) const {
    const size_t n = dims_.size();
    std::vector<size_t> parent(n);
    for (size_t i = 0; i < n; ++i) parent[i] = i;
    std::function<size_t(size_t)> find = [&](size_t i) {
      while (parent[i] != i) i = parent[i] = parent[parent[i]];
      return i;
    };
    auto unite = [&](size_t a, size_t b) { parent[find(a)] = find(b); };
    std::map<int, size_t> file_dim;  // a dimension that stands for each file's group
    std::map<std::string, size_t> name_dim;
    auto join_file = [&](int file, size_t dim) {
      auto it = file_dim.find(file);
      if (it == file_dim.end()) {
        file_dim[file] = dim;
      } else {
        unite(dim, it->second);
      }
    };
    for (size_t d = 0; d < name_options_.size(); ++d) {
      name_dim[name_options_[d].first] = d;
      for (int file : name_options_[d].second) {
        if (file >= 0) join_file(file, d);
      }
    }
    for (size_t w = 0; w < write_options_.size(); ++w) {
      join_file(write_options_[w].file, meta_dims_ + w);
    }
    // The files a name may hold: its durable one, and under kExt4Ordered each that a pending
    // name step puts there.
    auto files_of = [&](const std::string& name) {
      std::set<int> files;
      auto durable = durable_names_.find(name);
      if (durable != durable_names_.end()) files.insert(durable->second);
      for (const MetaStep& meta : pending_meta_) {
        const DiskStep& step = *meta.step;
        if (step.kind == DiskStep::kTruncate) continue;
        if (step.name == name || step.to == name) files.insert(step.file);
      }
      return files;
    };
    // The names a backup check reads: their choices, and the writes of their files, together.
    for (const auto& [a, b] : coupled) {
      std::vector<size_t> group;
      for (const std::string* name : {&a, &b}) {
        auto it = name_dim.find(*name);
        if (it != name_dim.end()) group.push_back(it->second);
        for (int file : files_of(*name)) {
          auto dim = file_dim.find(file);
          if (dim != file_dim.end()) group.push_back(dim->second);
        }
      }
      for (size_t i = 1; i < group.size(); ++i) unite(group[i], group[0]);
    }
    std::vector<size_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = find(i);
    // kExt4Ordered: the prefix of name steps decides what every name holds; each of its values
    // is taken in turn, and the groups of the writes run through under each.
    if (model_ == CrashModel::kExt4Ordered && meta_dims_ > 0) out[meta_dims_ - 1] = kOuter;
    return out;
  }

  // The disk of one choice (an option index for each dimension).
  DiskImage Build(const std::vector<uint64_t>& choice) const {
    std::map<std::string, int> names = durable_names_;
    size_t d = 0;
    for (const auto& [name, options] : name_options_) {
      const int file = options[choice[d++]];
      if (file < 0) {
        names.erase(name);
      } else {
        names[name] = file;
      }
    }
    size_t meta_prefix = pending_meta_.size();
    if (model_ == CrashModel::kExt4Ordered) {
      meta_prefix = choice[d++];
      for (size_t i = 0; i < meta_prefix; ++i) ApplyName(&names, *pending_meta_[i].step);
    }
    std::map<int, std::vector<uint64_t>> chosen;  // file -> the option of each pending step
    for (const WriteOption& option : write_options_) {
      std::vector<uint64_t>& of_file = chosen[option.file];
      of_file.resize(files_[static_cast<size_t>(option.file)].pending.size(), 0);
      of_file[option.step] = option.lengths[choice[d++]];
    }
    DiskImage image;
    for (const auto& [name, file] : names) {
      const FileState& state = files_[static_cast<size_t>(file)];
      std::string bytes = state.durable;
      auto of_file = chosen.find(file);
      for (size_t i = 0; i < state.pending.size(); ++i) {
        const DataStep& step = state.pending[i];
        const uint64_t value = of_file == chosen.end() ? 0 : of_file->second[i];
        if (step.truncate) {
          const bool done =
              model_ == CrashModel::kExt4Ordered ? step.meta_index < meta_prefix : value != 0;
          if (done) bytes.clear();
        } else {
          WriteAt(&bytes, step.offset, std::string_view(*step.bytes).substr(0, value));
        }
      }
      image[name] = std::move(bytes);
    }
    return image;
  }

 private:
  struct WriteOption {
    int file;
    size_t step;
    std::vector<uint64_t> lengths;
  };

  static int MetaFile(const DiskStep& step) {
    return step.kind == DiskStep::kCreate ? step.file : -1;
  }

  void Replay(const DiskStep& step) {
    switch (step.kind) {
      case DiskStep::kCreate:
        if (files_.size() <= static_cast<size_t>(step.file)) {
          files_.resize(static_cast<size_t>(step.file) + 1);
        }
        NameStep(step);
        break;
      case DiskStep::kTruncate: {
        FileState& state = files_[static_cast<size_t>(step.file)];
        state.live.clear();
        state.pending.push_back(DataStep{true, 0, nullptr, pending_meta_.size()});
        if (model_ == CrashModel::kExt4Ordered) pending_meta_.push_back(MetaStep{&step});
        break;
      }
      case DiskStep::kWrite: {
        FileState& state = files_[static_cast<size_t>(step.file)];
        WriteAt(&state.live, step.offset, step.bytes);
        state.pending.push_back(DataStep{false, step.offset, &step.bytes, 0});
        break;
      }
      case DiskStep::kFlushFile: {
        FileState& state = files_[static_cast<size_t>(step.file)];
        state.durable = state.live;
        state.pending.clear();
        if (model_ == CrashModel::kExt4Ordered) Commit();
        break;
      }
      case DiskStep::kFlushDir:
        if (model_ == CrashModel::kExt4Ordered) {
          Commit();
        } else {
          for (auto it = history_.begin(); it != history_.end();) {
            if (DirectoryOfName(it->first) != step.name) {
              ++it;
              continue;
            }
            auto live = live_names_.find(it->first);
            if (live == live_names_.end()) {
              durable_names_.erase(it->first);
            } else {
              durable_names_[it->first] = live->second;
            }
            it = history_.erase(it);
          }
        }
        break;
      case DiskStep::kRename:
      case DiskStep::kLink:
      case DiskStep::kUnlink:
        NameStep(step);
        break;
      case DiskStep::kClose:
      case DiskStep::kLock:
        break;
    }
  }

  // A change of names: on the live disk, and pending on the durable one.
  void NameStep(const DiskStep& step) {
    ApplyName(&live_names_, step);
    if (model_ == CrashModel::kExt4Ordered) {
      pending_meta_.push_back(MetaStep{&step});
      return;
    }
    for (const std::string* name : {&step.name, &step.to}) {
      if (name->empty()) continue;
      auto live = live_names_.find(*name);
      history_[*name].push_back(live == live_names_.end() ? -1 : live->second);
    }
  }

  // kExt4Ordered: the journal commits every pending name step and emptying.
  void Commit() {
    for (const MetaStep& meta : pending_meta_) {
      const DiskStep& step = *meta.step;
      if (step.kind != DiskStep::kTruncate) {
        ApplyName(&durable_names_, step);
        continue;
      }
      // The emptying is durable: what was written before it is gone for good.
      FileState& state = files_[static_cast<size_t>(step.file)];
      auto at = std::find_if(state.pending.begin(), state.pending.end(),
                             [](const DataStep& data) { return data.truncate; });
      if (at == state.pending.end()) continue;
      state.durable.clear();
      state.pending.erase(state.pending.begin(), at + 1);
    }
    pending_meta_.clear();
    for (FileState& state : files_) {
      for (DataStep& data : state.pending) data.meta_index = 0;
    }
  }

  CrashModel model_;
  std::vector<FileState> files_;
  std::map<std::string, int> durable_names_;
  std::map<std::string, int> live_names_;
  std::map<std::string, std::vector<int>> history_;  // kStrictPosix: values since the last flush
  std::vector<MetaStep> pending_meta_;               // kExt4Ordered
  std::vector<std::pair<std::string, std::vector<int>>> name_options_;
  std::vector<WriteOption> write_options_;
  std::vector<uint64_t> dims_;
  size_t meta_dims_ = 0;  // the dimensions before the first write's
};

std::string ImageKey(const DiskImage& image) {
  std::string key;
  for (const auto& [name, bytes] : image) {
    key += name;
    key.push_back('\0');
    key += std::to_string(bytes.size());
    key.push_back('\0');
    key += bytes;
  }
  return key;
}

}  // namespace

std::string DirectoryOfName(const std::string& name) {
  const size_t last = name.rfind('\\');
  if (last == std::string::npos) return std::string();
  // The root keeps its separator: "C:\".
  return last == 2 && name.size() > 1 && name[1] == ':' ? name.substr(0, 3) : name.substr(0, last);
}

bool IsDrawnTempName(const std::string& name) {
  const size_t last = name.rfind('\\');
  const std::string base = last == std::string::npos ? name : name.substr(last + 1);
  if (base.size() != 12 || base.compare(0, 3, "K16") != 0 || base.compare(8, 4, ".TMP") != 0) {
    return false;
  }
  return std::all_of(base.begin() + 3, base.begin() + 8,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

std::string DescribeStep(const DiskStep& step) {
  const std::string file = "#" + std::to_string(step.file);
  switch (step.kind) {
    case DiskStep::kCreate:
      return "create " + step.name + " " + file;
    case DiskStep::kTruncate:
      return "truncate " + file;
    case DiskStep::kWrite:
      return "write " + file + " " + std::to_string(step.bytes.size()) + "@" +
             std::to_string(step.offset);
    case DiskStep::kFlushFile:
      return "fsync " + file;
    case DiskStep::kClose:
      return "close " + file;
    case DiskStep::kRename:
      return "rename " + step.name + " " + step.to;
    case DiskStep::kLink:
      return "link " + step.name + " " + step.to;
    case DiskStep::kUnlink:
      return "unlink " + step.name;
    case DiskStep::kFlushDir:
      return "fsync-dir " + step.name;
    case DiskStep::kLock:
      return "lock " + step.name;
  }
  return "?";
}

// ---- CrashJournal

void CrashJournal::AddInitialFile(const std::string& name, const std::string& bytes) {
  initial_[name] = bytes;
  initial_names_[name] = static_cast<int>(files_.size());
  names_[name] = static_cast<int>(files_.size());
  files_.push_back(bytes);
}

void CrashJournal::Apply(const DiskStep& step) {
  switch (step.kind) {
    case DiskStep::kTruncate:
      files_[static_cast<size_t>(step.file)].clear();
      break;
    case DiskStep::kWrite:
      WriteAt(&files_[static_cast<size_t>(step.file)], step.offset, step.bytes);
      break;
    default:
      ApplyName(&names_, step);
      break;
  }
  steps_.push_back(step);
}

int CrashJournal::Create(const std::string& name) {
  const int file = static_cast<int>(files_.size());
  files_.emplace_back();
  Apply(DiskStep{DiskStep::kCreate, name, "", file, 0, ""});
  return file;
}

void CrashJournal::Truncate(int file) { Apply(DiskStep{DiskStep::kTruncate, "", "", file, 0, ""}); }

void CrashJournal::Write(int file, const std::string& bytes) {
  if (bytes.empty()) return;
  const uint64_t offset = files_[static_cast<size_t>(file)].size();
  Apply(DiskStep{DiskStep::kWrite, "", "", file, offset, bytes});
}

void CrashJournal::FlushFile(int file) {
  Apply(DiskStep{DiskStep::kFlushFile, "", "", file, 0, ""});
}

void CrashJournal::Close(int file) { Apply(DiskStep{DiskStep::kClose, "", "", file, 0, ""}); }

void CrashJournal::Rename(const std::string& from, const std::string& to) {
  Apply(DiskStep{DiskStep::kRename, from, to, FileOf(from), 0, ""});
}

void CrashJournal::Link(const std::string& from, const std::string& to) {
  Apply(DiskStep{DiskStep::kLink, from, to, FileOf(from), 0, ""});
}

void CrashJournal::Unlink(const std::string& name) {
  Apply(DiskStep{DiskStep::kUnlink, name, "", FileOf(name), 0, ""});
}

void CrashJournal::FlushDir(const std::string& dir) {
  Apply(DiskStep{DiskStep::kFlushDir, dir, "", -1, 0, ""});
}

void CrashJournal::Lock(const std::string& name) {
  Apply(DiskStep{DiskStep::kLock, name, "", -1, 0, ""});
}

int CrashJournal::FileOf(const std::string& name) const {
  auto it = names_.find(name);
  return it == names_.end() ? -1 : it->second;
}

std::set<std::string> CrashJournal::NamesTruncatedInPlace() const {
  std::set<std::string> truncated;
  std::map<std::string, int> names = initial_names_;
  for (const DiskStep& step : steps_) {
    if (step.kind == DiskStep::kTruncate) {
      for (const auto& [name, file] : names) {
        if (file == step.file) truncated.insert(name);
      }
    } else if (step.kind != DiskStep::kWrite) {
      ApplyName(&names, step);
    }
  }
  return truncated;
}

DiskImage CrashJournal::Live() const {
  DiskImage image;
  for (const auto& [name, file] : names_) image[name] = files_[static_cast<size_t>(file)];
  return image;
}

// ---- Enumeration

CrashPointCount ForEachCrashState(const CrashJournal& journal, size_t point, CrashModel model,
                                  const CrashBounds& bounds,
                                  const std::function<void(const DiskImage&)>& visit,
                                  const std::vector<std::pair<std::string, std::string>>& coupled) {
  PointState state(journal, point, model);
  const std::vector<uint64_t> dims = state.Dimensions(bounds.every_prefix);
  CrashPointCount count;
  count.space = 1;
  for (uint64_t d : dims) count.space = SaturatingTimes(count.space, d);
  // Disks seen, by two hashes of their bytes: a large disk is not kept whole.
  std::unordered_set<std::string> seen;
  auto build = [&](const std::vector<uint64_t>& choice) {
    DiskImage image = state.Build(choice);
    const std::string key = ImageKey(image);
    const size_t h1 = std::hash<std::string>()(key);
    const size_t h2 = std::hash<std::string>()(key + "\x01");
    if (!seen.insert(std::string(reinterpret_cast<const char*>(&h1), sizeof h1) +
                     std::string(reinterpret_cast<const char*>(&h2), sizeof h2))
             .second) {
      return;
    }
    ++count.visited;
    visit(image);
  };
  std::vector<uint64_t> choice(dims.size(), 0);
  build(choice);  // the flushed steps alone
  for (size_t d = 0; d < dims.size(); ++d) choice[d] = dims[d] - 1;
  build(choice);  // every step
  // Each group runs through its choices while the others keep their first option, under each
  // value of the outer dimensions.
  const std::vector<size_t> component = state.Components(coupled);
  std::map<size_t, std::vector<size_t>> groups;
  std::vector<size_t> outer;
  for (size_t d = 0; d < dims.size(); ++d) {
    if (component[d] == PointState::kOuter) {
      outer.push_back(d);
    } else {
      groups[component[d]].push_back(d);
    }
  }
  if (groups.empty()) groups[0];  // the outer dimensions alone
  std::mt19937_64 random(bounds.seed + point * 7919 + static_cast<uint64_t>(model));
  std::vector<uint64_t> outer_choice(outer.size(), 0);
  for (;;) {
    for (const auto& [root, members] : groups) {
      std::fill(choice.begin(), choice.end(), 0);
      for (size_t i = 0; i < outer.size(); ++i) choice[outer[i]] = outer_choice[i];
      uint64_t space = 1;
      for (size_t d : members) space = SaturatingTimes(space, dims[d]);
      if (bounds.max_states == 0 || space <= bounds.max_states) {
        for (;;) {
          build(choice);
          size_t i = 0;
          while (i < members.size() && ++choice[members[i]] == dims[members[i]]) {
            choice[members[i++]] = 0;
          }
          if (i == members.size()) break;
        }
        continue;
      }
      count.sampled = true;
      for (uint64_t i = 0; i < bounds.max_states; ++i) {
        for (size_t d : members) choice[d] = random() % dims[d];
        build(choice);
      }
    }
    size_t i = 0;
    while (i < outer.size() && ++outer_choice[i] == dims[outer[i]]) outer_choice[i++] = 0;
    if (i == outer.size()) break;
  }
  return count;
}

// ---- Checks

CrashChecker::CrashChecker(const CrashJournal& journal, std::set<std::string> growing)
    : growing_(std::move(growing)) {
  // The live disk step by step, with the files a writer holds open.
  std::map<std::string, int> names;
  std::vector<Text> files;
  std::set<int> open;
  for (const auto& [name, bytes] : journal.initial()) {
    names[name] = static_cast<int>(files.size());
    files.emplace_back(bytes);
    initial_[name] = bytes;
    whole_[name].insert(Text(bytes));
  }
  auto text_of = [&](const std::string& name) -> Text {
    auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return files[static_cast<size_t>(it->second)];
  };
  const std::vector<DiskStep>& steps = journal.steps();
  for (size_t i = 0; i < steps.size(); ++i) {
    const DiskStep& step = steps[i];
    for (const std::string* name : {&step.name, &step.to}) {
      if (name->empty() || step.kind == DiskStep::kFlushDir || step.kind == DiskStep::kLock) {
        continue;
      }
      if (initial_.count(*name) == 0 && whole_.count(*name) == 0) {
        initial_[*name] = std::nullopt;
        whole_[*name].insert(std::nullopt);
      }
    }
    switch (step.kind) {
      case DiskStep::kCreate:
        if (files.size() <= static_cast<size_t>(step.file)) {
          files.resize(static_cast<size_t>(step.file) + 1);
        }
        files[static_cast<size_t>(step.file)] = std::string();
        open.insert(step.file);
        ApplyName(&names, step);
        break;
      case DiskStep::kTruncate:
        files[static_cast<size_t>(step.file)] = std::string();
        open.insert(step.file);
        break;
      case DiskStep::kWrite:
        WriteAt(&*files[static_cast<size_t>(step.file)], step.offset, step.bytes);
        break;
      case DiskStep::kClose:
        open.erase(step.file);
        break;
      default:
        ApplyName(&names, step);
        break;
    }
    for (auto& [name, texts] : whole_) {
      auto it = names.find(name);
      const bool named = step.kind != DiskStep::kFlushDir && step.kind != DiskStep::kLock &&
                         (step.name == name || step.to == name);
      const bool its_directory =
          step.kind == DiskStep::kFlushDir && DirectoryOfName(name) == step.name;
      if (named || its_directory ||
          (it != names.end() && step.file >= 0 && it->second == step.file)) {
        last_step_[name] = i + 1;
      }
      if (it != names.end() && open.count(it->second) != 0) continue;
      texts.insert(text_of(name));
    }
  }
  for (const auto& entry : whole_) final_[entry.first] = text_of(entry.first);
  // A backup: a name the run wrote that ends with a whole earlier text of a name it changed.
  for (const auto& [backup, texts] : whole_) {
    const Text& kept = final_[backup];
    // An empty text is nobody's backup by chance alone: an empty output is not taken for one.
    if (!kept.has_value() || kept->empty() || kept == initial_[backup] ||
        growing_.count(backup) != 0) {
      continue;
    }
    for (const auto& [name, name_texts] : whole_) {
      if (name == backup || final_[name] == initial_[name] || !initial_[name].has_value() ||
          growing_.count(name) != 0) {
        continue;
      }
      if (kept != final_[name] && name_texts.count(kept) != 0) {
        backups_.emplace_back(name, backup);
      }
    }
  }
}

std::vector<std::string> CrashChecker::Check(size_t point, const DiskImage& image) const {
  std::vector<std::string> faults;
  auto text_at = [&image](const std::string& name) -> Text {
    auto it = image.find(name);
    if (it == image.end()) return std::nullopt;
    return it->second;
  };
  auto describe = [](const Text& text) {
    return text.has_value() ? std::to_string(text->size()) + " bytes" : std::string("missing");
  };
  for (const auto& [name, texts] : whole_) {
    if (growing_.count(name) != 0) continue;
    const Text text = text_at(name);
    if (IsDrawnTempName(name)) {
      const Text& kept = final_.at(name);
      auto last = last_step_.find(name);
      const size_t done = last == last_step_.end() ? 0 : last->second;
      if (kept.has_value() && kept != initial_.at(name) && point >= done && text != kept) {
        faults.push_back(name + ": a kept file not whole (" + describe(text) + ")");
      }
      continue;
    }
    if (texts.count(text) == 0) {
      faults.push_back(name + ": no whole text of it (" + describe(text) + ")");
    }
  }
  for (const auto& [name, backup] : backups_) {
    const Text text = text_at(name);
    if (text == initial_.at(name)) continue;
    const Text kept = text_at(backup);
    const std::set<Text>& texts = whole_.at(name);
    if (!kept.has_value() || texts.count(kept) == 0) {
      faults.push_back(backup + ": no whole backup of " + name + " beside its new text (" +
                       describe(kept) + ")");
    }
  }
  return faults;
}

}  // namespace platform
