// crash_replay: runs kovra16 in-process on a CrashHost and checks every disk a power cut may
// leave at every step of the run.
//
//   crash_replay [--full] [--every N] [--cmd-corpus DIR] [--ini-corpus DIR] [CASE_DIR...]
//   crash_replay --journal --same-volume|--other-volume CASE_DIR   (the steps, one a line)
//
// A CASE_DIR is an end-to-end case (tests/e2e/README.md): its in/ files are the disk before the
// run, its cmdline and env the run. Cases of another program or of one host only (a `program`
// or `hosts` file) are passed over: they need what the in-memory machine has not. Each case runs
// twice, the second time with TEMP on a drive of its own (another file system). A corpus
// directory gives generated cases: each file of --cmd-corpus is a CMD file run against a fixed
// INI file, each of --ini-corpus an INI file run under a fixed CMD file, under a switch set
// that turns with the file (every Nth file only, with --every).
//
// Without --full each group of choices of a crash point builds at most 64 disks per model, with
// a write cut at a few places only; --full builds every disk of both models for the e2e cases
// (generated cases keep the bounds). Exit status 1 when a disk breaks a
// check: the first faults are printed with the steps before the cut.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/run_context.h"
#include "base/text.h"
#include "netware/fake_client.h"
#include "platform/crash_host.h"
#include "platform/crash_states.h"
#include "platform/mem_host.h"
#include "shell/console_log.h"
#include "shell/kovra_app.h"
#include "shell/mode_table.h"

namespace {

using platform::CrashModel;

struct Case {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::map<std::string, std::string> files;  // DOS path -> bytes
  std::set<std::string> dirs;
  bool temp_on_other_volume = false;
  bool generated = false;  // from a corpus, not an e2e case
};

struct Totals {
  uint64_t cases = 0;
  uint64_t writing_cases = 0;
  uint64_t points = 0;
  uint64_t states[2] = {0, 0};
  uint64_t space[2] = {0, 0};
  uint64_t sampled_points = 0;
  uint64_t faulty_states = 0;
  uint64_t backups = 0;
  std::set<std::string> streamed;  // in-place outputs, not checked
};

bool ReadWhole(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return true;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (const dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") out.push_back(name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

void LoadTree(const std::string& host_dir, const std::string& dos_dir, Case* c) {
  for (const std::string& name : Entries(host_dir)) {
    const std::string host = host_dir + "/" + name;
    const std::string dos = dos_dir + "\\" + name;
    if (IsDir(host)) {
      c->dirs.insert(dos);
      LoadTree(host, dos, c);
    } else {
      std::string bytes;
      if (ReadWhole(host, &bytes)) c->files[dos] = bytes;
    }
  }
}

std::vector<std::string> SplitBlanks(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string word;
  while (in >> word) out.push_back(word);
  return out;
}

// "{dir}" is the run directory, the root of drive C: here.
std::string InRunDir(std::string value) {
  for (size_t at; (at = value.find("{dir}")) != std::string::npos;) value.replace(at, 5, "");
  return value;
}

bool LoadCase(const std::string& dir, Case* c) {
  std::string text;
  if (ReadWhole(dir + "/program", &text) || ReadWhole(dir + "/hosts", &text)) return false;
  if (!ReadWhole(dir + "/cmdline", &text)) return false;
  c->name = dir.substr(dir.find_last_of('/') + 1);
  c->args = SplitBlanks(text.substr(0, text.find('\n')));
  for (std::string& arg : c->args) arg = InRunDir(arg);
  if (ReadWhole(dir + "/env", &text)) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos)
        c->env.emplace_back(line.substr(0, eq), InRunDir(line.substr(eq + 1)));
    }
  }
  LoadTree(dir + "/in", "C:", c);
  return true;
}

// The log file of /l=, written as the run goes.
std::set<std::string> LogFiles(const Case& c) {
  std::set<std::string> out;
  for (const std::string& arg : c.args) {
    if (arg.size() > 3 && arg[0] == '/' && (arg[1] == 'l' || arg[1] == 'L') && arg[2] == '=') {
      out.insert(platform::CrashHost::Key(arg.substr(3)));
    }
  }
  return out;
}

struct Bounds {
  platform::CrashBounds crash;
  bool quiet = false;
  bool journal = false;  // print the steps instead of checking them
};

// The steps in the words of a system call trace, one a line, each file named by the name it
// had then: "create C:\\TEMP\\K1600001.TMP", "write C:\\WIN.INI 120", "fsync-dir C:\\".
void PrintSteps(const std::vector<platform::DiskStep>& steps) {
  std::map<int, std::string> names;
  for (const platform::DiskStep& step : steps) {
    const std::string& named = names[step.file];
    switch (step.kind) {
      case platform::DiskStep::kCreate:
        names[step.file] = step.name;
        std::cout << "create " << step.name << "\n";
        break;
      case platform::DiskStep::kTruncate:
        std::cout << "truncate " << named << "\n";
        break;
      case platform::DiskStep::kWrite:
        std::cout << "write " << named << " " << step.bytes.size() << "\n";
        break;
      case platform::DiskStep::kFlushFile:
        std::cout << "fsync " << named << "\n";
        break;
      case platform::DiskStep::kClose:
        std::cout << "close " << named << "\n";
        break;
      case platform::DiskStep::kRename:
        if (names[step.file] == step.name) names[step.file] = step.to;
        std::cout << "rename " << step.name << " " << step.to << "\n";
        break;
      case platform::DiskStep::kLink:
        std::cout << "link " << step.name << " " << step.to << "\n";
        break;
      case platform::DiskStep::kUnlink:
        std::cout << "unlink " << step.name << "\n";
        break;
      case platform::DiskStep::kFlushDir:
        std::cout << "fsync-dir " << step.name << "\n";
        break;
      case platform::DiskStep::kLock:
        std::cout << "lock\n";
        break;
    }
  }
}

// Runs one case and checks its crash states. Returns false on a fault.
bool RunCase(const Case& c, const Bounds& bounds, Totals* totals) {
  platform::MemHost mem;
  platform::CrashHost host(mem);
  for (const std::string& dir : c.dirs) mem.AddDir(dir);
  for (const auto& [path, bytes] : c.files) host.PutFile(path, bytes);
  for (const auto& [name, value] : c.env) host.SetEnv(name, value);
  if (c.temp_on_other_volume) {
    host.SetOtherVolume('D');
    mem.AddDir("D:\\TEMP");
    host.SetEnv("TEMP", "D:\\TEMP");
  }
  {
    kovra::ConsoleLog log(host);
    netware::FakeClient client;
    kovra::RunContext run(log, host, client);
    (void)kovra::RunKovra(c.args, run, kovra::KovraModeHandlers());
    log.Close();
  }
  ++totals->cases;
  const std::string label = c.name + (c.temp_on_other_volume ? " (TEMP on D:)" : "");
  const std::vector<std::string> mismatches = host.Mismatches();
  if (!mismatches.empty()) {
    std::cout << "FAIL " << label << ": the record is not the run's disk at " << mismatches[0]
              << "\n";
    return false;
  }
  const platform::CrashJournal& journal = host.journal();
  const std::vector<platform::DiskStep>& steps = journal.steps();
  if (bounds.journal) {
    PrintSteps(steps);
    return true;
  }
  const bool writes = std::any_of(steps.begin(), steps.end(), [](const platform::DiskStep& s) {
    return s.kind != platform::DiskStep::kLock;
  });
  if (!writes) return true;
  ++totals->writing_cases;
  // Outputs written in place as the run goes (the log, O lines, a GRI text of /d) have no old
  // and new text to choose from: they are passed over.
  std::set<std::string> streamed = LogFiles(c);
  for (const platform::DiskStep& step : steps) {
    if (step.kind == platform::DiskStep::kCreate && !platform::IsDrawnTempName(step.name)) {
      streamed.insert(step.name);
    }
  }
  // An O line over the INI file itself empties it in place before the update: the name it had
  // then, not the one its file has at the end.
  const std::set<std::string> truncated = journal.NamesTruncatedInPlace();
  streamed.insert(truncated.begin(), truncated.end());
  totals->streamed.insert(streamed.begin(), streamed.end());
  const platform::CrashChecker checker(journal, streamed);
  totals->backups += checker.backups().size();
  bool ok = true;
  int shown = 0;
  for (size_t point = 0; point <= steps.size(); ++point) {
    ++totals->points;
    for (CrashModel model : {CrashModel::kStrictPosix, CrashModel::kExt4Ordered}) {
      const int m = model == CrashModel::kStrictPosix ? 0 : 1;
      const platform::CrashPointCount count = platform::ForEachCrashState(
          journal, point, model, bounds.crash,
          [&](const platform::DiskImage& image) {
            const std::vector<std::string> faults = checker.Check(point, image);
            if (faults.empty()) return;
            ++totals->faulty_states;
            ok = false;
            if (shown++ >= 3) return;
            std::cout << "FAIL " << label << ": " << (m == 0 ? "strict POSIX" : "ext4 data=ordered")
                      << ", cut after " << point << " of " << steps.size()
                      << " steps: " << faults[0] << "\n";
            for (size_t i = 0; i < point; ++i) {
              std::cout << "    " << platform::DescribeStep(steps[i]) << "\n";
            }
          },
          checker.backups());
      totals->states[m] += count.visited;
      totals->space[m] += count.space;
      if (count.sampled) ++totals->sampled_points;
    }
  }
  if (!bounds.quiet) {
    for (const std::string& name : streamed) std::cout << "     in place: " << name << "\n";
    std::cout << (ok ? "ok   " : "FAIL ") << label << ": " << steps.size() << " steps\n";
  }
  return ok;
}

// The INI file that the CMD files of a corpus run against.
constexpr const char* kFixedIni =
    "[windows]\r\nload=nwpopup.exe\r\nrun=\r\nDevice=HP LaserJet,HPPCL,LPT1:\r\n\r\n"
    "[386Enh]\r\nnetwork=*vnetbios, vipx.386\r\n;EMMExclude=C800-CFFF\r\n"
    "[Link Driver NE2000]\r\nPORT 300\r\nFRAME Ethernet_802.2\r\n";

// The CMD file that the INI files of a corpus run under.
constexpr const char* kFixedCmd =
    "+[windows]load=nwpopup.exe\n"
    "=+[windows]Device HP\n"
    "-[386Enh]EMMExclude\n"
    "_[windows]spooler=Yes\n"
    "#[386Enh]device=*vpd\n"
    "@[386Enh]EMMExclude=C800-CFFF\n"
    "R[WINDOWS]Lpt1:=LPT2:\n"
    "+[Link Driver NE2000]FRAME Ethernet_II\n"
    "+[new]key=value\n";

// The switch sets that generated cases turn through.
const std::vector<std::vector<std::string>> kSwitchSets = {
    {}, {"/b"}, {"/b", "--keep-layout"}, {"/n"}, {"/b", "/m1"}};

std::vector<Case> CorpusCases(const std::string& dir, bool cmd_corpus, int every) {
  std::vector<Case> out;
  int index = 0;
  for (const std::string& name : Entries(dir)) {
    if (index++ % every != 0) continue;
    std::string bytes;
    if (!ReadWhole(dir + "/" + name, &bytes)) continue;
    Case c;
    c.name = (cmd_corpus ? "cmd:" : "ini:") + name;
    c.files["C:\\WIN.INI"] = cmd_corpus ? kFixedIni : bytes;
    c.files["C:\\LOGIN.CMD"] = cmd_corpus ? bytes : kFixedCmd;
    c.dirs.insert("C:\\TEMP");
    c.env.emplace_back("TEMP", "C:\\TEMP");
    c.args = {"WIN.INI", "LOGIN.CMD"};
    const std::vector<std::string>& switches = kSwitchSets[out.size() % kSwitchSets.size()];
    c.args.insert(c.args.end(), switches.begin(), switches.end());
    c.temp_on_other_volume = out.size() % 3 == 2;
    c.generated = true;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Bounds bounds;
  bounds.crash.max_states = 64;
  bounds.crash.every_prefix = false;
  int every = 1;
  std::vector<Case> cases;
  std::vector<std::pair<std::string, bool>> corpora;
  std::vector<std::string> dirs;
  bool same_volume_only = false;
  bool other_volume_only = false;  // only the runs with TEMP on D:
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--full") {
      bounds.crash.max_states = 0;
      bounds.crash.every_prefix = true;
    } else if (arg == "--journal") {
      bounds.journal = true;
    } else if (arg == "--same-volume") {
      same_volume_only = true;
    } else if (arg == "--other-volume") {
      other_volume_only = true;
    } else if (arg == "--quiet") {
      bounds.quiet = true;
    } else if (arg == "--every" && i + 1 < argc) {
      every = std::max(1, std::atoi(argv[++i]));
    } else if ((arg == "--cmd-corpus" || arg == "--ini-corpus") && i + 1 < argc) {
      corpora.emplace_back(argv[++i], arg == "--cmd-corpus");
    } else {
      dirs.push_back(arg);
    }
  }
  for (const std::string& dir : dirs) {
    Case c;
    if (!LoadCase(dir, &c)) continue;
    if (!other_volume_only) cases.push_back(c);
    if (same_volume_only) continue;
    c.temp_on_other_volume = true;
    cases.push_back(c);
  }
  for (const auto& [dir, cmd_corpus] : corpora) {
    std::vector<Case> made = CorpusCases(dir, cmd_corpus, every);
    if (!cmd_corpus && !made.empty()) {
      // One large INI file of the corpus's texts, beyond the writers' buffer of 256 KiB and
      // the copies' pieces of 64 KiB: a replacement of several writes, each cut in many blocks.
      std::string large;
      while (large.size() < 320 * 1024) {
        for (const Case& c : made) large += c.files.at("C:\\WIN.INI");
      }
      for (bool other : {false, true}) {
        Case c = made[0];
        c.name = "ini:large (" + std::to_string(large.size()) + " bytes)";
        c.files["C:\\WIN.INI"] = large;
        c.args = {"WIN.INI", "LOGIN.CMD", "/b"};
        c.temp_on_other_volume = other;
        made.push_back(std::move(c));
      }
    }
    for (Case& c : made) cases.push_back(std::move(c));
  }
  Totals totals;
  bool ok = true;
  // --full is for the e2e cases: a generated case keeps the bounds (a large file's writes
  // give every prefix of each, together, which no run could build).
  Bounds generated = bounds;
  generated.crash.max_states = 64;
  generated.crash.every_prefix = false;
  for (const Case& c : cases) {
    ok = RunCase(c, c.generated ? generated : bounds, &totals) && ok;
  }
  if (bounds.journal) return 0;
  std::cout << "cases run: " << totals.cases << ", writing a file: " << totals.writing_cases
            << ", crash points: " << totals.points << "\n"
            << "disks checked: strict POSIX " << totals.states[0] << " (of " << totals.space[0]
            << " choices), ext4 data=ordered " << totals.states[1] << " (of " << totals.space[1]
            << " choices); sampled crash points: " << totals.sampled_points << "\n"
            << "backups checked: " << totals.backups << "\n"
            << "outputs written in place, not checked: " << totals.streamed.size() << "\n"
            << "disks that break a check: " << totals.faulty_states << "\n";
  return ok ? 0 : 1;
}
