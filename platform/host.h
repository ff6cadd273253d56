// platform/host.h -- everything kovra16 needs from the machine it runs on.
//
// The program above this layer speaks DOS: paths are kept as the user wrote them ('F:\WIN\WIN.INI',
// 'win.ini', '/etc/app/win.ini' after '--'), texts are bytes. Only an implementation of Host knows
// the real machine: PosixHost and WinHost (the hosts), MemHost (an in-memory machine for tests) and
// FaultyHost (a wrapper that makes chosen operations fail). Every path argument below is such a DOS
// path.
#ifndef KOVRA_PLATFORM_HOST_H_
#define KOVRA_PLATFORM_HOST_H_

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace platform {

// The line ends of text files. kHost is "the host's line end", the line end of new text files:
// each Host turns it into LF or CR LF when it opens a writer (HostLineEnd). So the layers above
// never depend on the machine they were compiled for, and MemHost gives the same bytes on every
// build.
enum class LineEnd : uint8_t { kLf, kCrLf, kHost };

// What the layers above pass for a new text file.
inline constexpr LineEnd kHostLineEnd = LineEnd::kHost;

// "\n" or "\r\n". kHost gives "\n", the line end of PosixHost and MemHost; a Host whose line
// end differs (WinHost) turns kHost into kCrLf before any bytes are made.
constexpr std::string_view LineEndBytes(LineEnd end) {
  return end == LineEnd::kCrLf ? std::string_view("\r\n") : std::string_view("\n");
}

// The encodings of text files (platform/text_encoding.h): kBytes, a file without a byte-order
// mark, is read and written as the bytes it holds; the others start with their mark.
enum class TextEncoding : uint8_t { kBytes, kUtf8Bom, kUtf16Le, kUtf16Be };

constexpr bool IsUtf16(TextEncoding e) {
  return e == TextEncoding::kUtf16Le || e == TextEncoding::kUtf16Be;
}

// Reads a text file one line at a time, buffered; the file is never held whole.
// LF and CR LF both end a line (the CR of a CR LF is not part of the line; a CR elsewhere is an
// ordinary byte). The last line is returned even without a line end. A byte 0x1A ends the text
// as the end of the file would. Lines have no length limit: callers that need one apply it.
// A byte-order mark at the start is not part of the first line; after a UTF-16 mark the text is
// decoded into UTF-8 first, and text that is not UTF-16 ends the reading with a kBadText status.
class LineReader {
 public:
  virtual ~LineReader() = default;
  // Stores the next line, without its line end, in *line and returns true; returns false at the
  // end of the text or on a read error (status() then tells which).
  virtual bool ReadLine(std::string* line) = 0;
  // The same, with *line viewing the line where the reader keeps it, until the next call: a
  // line that is only passed on is not copied. This default reads into a string of its own.
  virtual bool ReadLineView(std::string_view* line) {
    if (!ReadLine(&view_line_)) return false;
    *line = view_line_;
    return true;
  }
  // True when the first line of the file ended in CR LF. Valid once the first ReadLine returned.
  virtual bool FirstLineEndsInCrLf() const = 0;
  // The encoding that the file's byte-order mark named (kBytes: none). Valid once the first
  // ReadLine returned.
  virtual TextEncoding encoding() const { return TextEncoding::kBytes; }
  // After ReadLine returned false: how many bytes follow the 0x1A that ended the text (the rest
  // of the file is read to count them); 0 when no 0x1A ended it.
  virtual uint64_t BytesAfterEndMark() { return 0; }
  // How the line last returned ended: LF or CR LF; nothing for a last line without a line end.
  // For a rewrite that keeps each line's end as the file had it.
  virtual std::optional<LineEnd> LastLineEnd() const { return LineEnd::kLf; }
  // After ReadLine returned false: whether a 0x1A ended the text (also when nothing followed it).
  virtual bool EndMarkMet() const { return false; }
  // Ok, or the read error that ended the reading.
  virtual Status status() const = 0;
  // Lowers the longest line that the reader assembles across its buffer to max_line bytes (it
  // never exceeds kovra::kMaxTextLine): a longer line ends the reading with kLineTooLong, and no
  // more of it is held. A line that lies whole in the buffer is given as it is, so a reader of
  // files with a line limit of their own still checks the lines it gets.
  virtual void LimitLineLength(size_t max_line) { (void)max_line; }
  // The bytes after the last line read that the reader holds already, for a caller that passes
  // runs of whole lines on without a call for each; empty where the reader keeps no buffer.
  // Valid until the next call. Lines in it are those ReadLine would give, with their line ends.
  virtual std::string_view Pending() const { return std::string_view(); }
  // Consumes the first n bytes of Pending(): whole lines, each ended by its LF.
  virtual void Consume(size_t n) { (void)n; }
  // Where Pending() begins in the text: the bytes of text read before it (line ends included).
  // With it, what a caller learnt of Pending() holds for the lines read from it later.
  virtual uint64_t PendingOffset() const { return 0; }

 private:
  std::string view_line_;  // what ReadLineView views, when a reader has no buffer of its own
};

// Reads a file's bytes as they are, piece by piece: no line rule applies (a diff of a large
// file reads both sides so, without holding either whole).
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Stores up to size bytes at buffer and sets *got to their number; 0 means the end.
  virtual Status Read(char* buffer, size_t size, size_t* got) = 0;
};

// A ByteReader over bytes it holds.
class StringByteReader : public ByteReader {
 public:
  explicit StringByteReader(std::string bytes) : bytes_(std::move(bytes)) {}
  Status Read(char* buffer, size_t size, size_t* got) override;

 private:
  std::string bytes_;
  size_t offset_ = 0;
};

// Writes a text file. WriteLine appends the line end chosen when the writer was opened.
// Writes are buffered; an error is remembered and reported by Close().
class LineWriter {
 public:
  virtual ~LineWriter() = default;
  virtual void WriteLine(std::string_view line) = 0;
  // Appends bytes as they are (no line end).
  virtual void Write(std::string_view bytes) = 0;
  // Flushes and closes. Returns the first error of any write, or of the close. Idempotent.
  virtual Status Close() = 0;
  // The text is likely to be kept and flushed: a writer of a file may hand what it writes to
  // the disk from now on, without waiting for it, so that the flush waits for less. A hint that
  // changes nothing else; a writer without such a thing ignores it.
  virtual void StartWriteback() {}
};

// How OpenLineWriter treats a file that exists.
enum class CreateMode : uint8_t {
  kTruncate,   // create (exclusively: a name that appears meanwhile is not opened), or empty an
               // existing file
  kExclusive,  // create; fail when a file of that name exists (temporary files: a host whose
               // file system tells case apart may make the name as written beside a file whose
               // name differs in case only, see UniqueTempName). The file is
               // readable and writable by its owner only, and it is remembered by what it is:
               // where the run expects it again by its name (OpenOwnLineReader, ReplaceFileWith)
               // the name must still hold the file made here, or the call fails with
               // kSwappedFile. An ordinary read of the name checks nothing.
};

// A backup opened to be put back (Host::OpenBackup).
struct BackupSource {
  std::unique_ptr<ByteReader> reader;
  // The name (without a directory) of the file the backup was made from, as it was found then;
  // empty where the backup records none (made by another program, or on a file system that
  // keeps no such record).
  std::string made_from;
  // The name (without a directory) of the file to be restored, as it is found now: the name to
  // compare made_from with.
  std::string file_name;
};

// An exclusive lock on one file for the length of one update, released when it is destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// The console of the program: a terminal with two streams, and the three title texts that a
// windowed console shows (kept, shown nowhere on a terminal).
struct ConsoleTitles {
  std::string about_title;
  std::string about_text;
  std::string application_title;
  std::string console_title;
};

class Host {
 public:
  virtual ~Host() = default;

  // The line end that LineEnd::kHost stands for here: LF, unless a host says otherwise (CR LF on
  // Windows).
  virtual LineEnd HostLineEnd() const { return LineEnd::kLf; }
  // end, with kHost replaced by HostLineEnd().
  LineEnd ResolveLineEnd(LineEnd end) const { return end == LineEnd::kHost ? HostLineEnd() : end; }

  // Writes never go through a symbolic link that another user may have planted: a link (at the
  // path or in a directory on its way) is followed only when its owner is this process's user
  // or root, when the directory that holds it can be written by no one else, or when the link's
  // owner owns the file it leads to (that user could write it anyway). Other links make every
  // write of that path fail with kRefusedLink (Status::refused_link()). Reads follow any link.
  // An output of another hard link in a directory that others can write fails with
  // kRefusedHardLink; a FIFO or a socket where a file is read or written, with kNotRegularFile
  // (Status::refused() covers the three, RefusalLabel() names them).

  // Whether a write of path would be refused by the rules of the host, without writing anything:
  // the refusal that the write would fail with (Status::refused(): a planted link, a hard link
  // or a FIFO where a file is written), or Ok. follow_last tells whether a
  // link at the name itself is followed (a rewrite, an output, the INI file and its lock) or
  // replaced (a backup, a new temporary file). Any other trouble is left for the write itself
  // to meet. A run that only shows what it would write (a preview) or reads the INI file without
  // writing it (--get) asks this first, so that it shows no file that the write would refuse.
  // This default refuses nothing.
  virtual Status CheckWrite(const std::string& path, bool follow_last) {
    (void)path;
    (void)follow_last;
    return Status::Ok();
  }

  // ---- Text files
  // Opens a text file for reading. Returns nullptr and sets *status when it cannot be opened.
  virtual std::unique_ptr<LineReader> OpenLineReader(const std::string& path, Status* status) = 0;
  // Opens again, where the run expects its own text, a file that it made with
  // CreateMode::kExclusive (the temporary file at the copy back): fails with kSwappedFile when
  // the name now holds another file (or, once the file made is gone, a file whose name differs
  // from it in case only). The file is known by what it is, so another spelling of its path is
  // the same file, and a rename of it by this host (ReplaceFileWith) moves what is known. This
  // default opens it as OpenLineReader does.
  virtual std::unique_ptr<LineReader> OpenOwnLineReader(const std::string& path, Status* status) {
    return OpenLineReader(path, status);
  }
  // Opens a text file for writing with the given line end. Returns nullptr and sets *status when
  // it cannot be created. A name with no case-blind match is created as written.
  virtual std::unique_ptr<LineWriter> OpenLineWriter(const std::string& path, LineEnd end,
                                                     CreateMode mode, Status* status) = 0;

  // ---- Whole files (binary, byte for byte)
  // Reads the whole file into *bytes. For small files: group files, condition look-ups in tests.
  virtual Status ReadFile(const std::string& path, std::string* bytes) = 0;
  // Opens path for reading its bytes piece by piece. Returns nullptr and sets *status when it
  // cannot be opened. This default reads the whole file with ReadFile first.
  virtual std::unique_ptr<ByteReader> OpenByteReader(const std::string& path, Status* status);
  // Replaces path safely: the text that fill writes goes to a new file in path's own directory,
  // which is flushed to disk, given the old file's permission bits (and owner where allowed) and
  // renamed over path; through a symbolic link, the link's target is replaced. Only when the
  // directory cannot take a new file is path rewritten in place. A file that may not be written
  // (write access refused, read-only, immutable) is left as it is and an error is returned.
  // fill returns false to abandon the rewrite: the new file is removed and path is untouched.
  virtual Status WriteFileAtomically(const std::string& path, LineEnd end,
                                     const std::function<bool(LineWriter&)>& fill) = 0;
  // Replaces path with the file from, which holds the new text byte for byte, at the cost of a
  // flush and a rename: from is flushed to disk, given path's permission bits (and owner where
  // allowed; a new file's mode where path does not exist) and renamed over path, as
  // WriteFileAtomically would have written it; through a symbolic link, the link's target is
  // replaced. from is gone afterwards. It refuses what WriteFileAtomically refuses. Where it
  // cannot be done so (from on another file system than path, path not a regular file, a
  // directory that takes no new name, from in a directory that other users can change) or
  // fails, it returns an error and leaves path, and from with its bytes, as they were: the
  // caller then writes path from from with WriteFileAtomically. This default does nothing and
  // returns ENOTSUP.
  virtual Status ReplaceFileWith(const std::string& from, const std::string& path) {
    (void)from;
    return Status::Error(ENOTSUP, "replace " + path);
  }
  // Makes to a byte for byte copy of from (a backup): the copy is written to a new file,
  // created exclusively in to's directory, readable by its owner only, flushed to disk, given
  // from's permission bits (and owner and group where allowed) and renamed onto to. A file or a
  // link at to is replaced, never written through; when anything fails, to is as it was.
  // Where the file system can keep it, the copy records the name of from (OpenBackup's
  // made_from); a copy that cannot is made all the same.
  virtual Status CopyFile(const std::string& from, const std::string& to) = 0;
  // Makes to a second name of from (a hard link), or a copy as CopyFile makes it where links
  // cannot be made. An existing to is replaced by a rename: it is never missing meanwhile. The
  // file records the name of from as CopyFile's copy does.
  virtual Status LinkOrCopyFile(const std::string& from, const std::string& to) = 0;
  // Opens backup to put it back as file: its bytes and what it records of the file it was made
  // from. A host that checks owners reads it only through the links a write would follow, and
  // only when it is a regular file (kNotRegularFile: a FIFO is not waited for, a device not
  // read), owned by this process's user, root or file's owner (kUntrustedOwner), and without
  // other names in a directory that other users can write (kRefusedHardLink). This default opens
  // it with OpenByteReader and finds no record.
  virtual Status OpenBackup(const std::string& backup, const std::string& file,
                            BackupSource* source);

  // ---- Locks
  // Takes the exclusive lock of one read-modify-write of path (a record lock, which network file
  // systems pass to the server where they can): on the file path names (through a symbolic
  // link, its target), or, while no file exists there, on its directory. A lock held by another
  // run is waited for, up to timeout_ms milliseconds; the wait then fails with kLockTimedOut.
  // A file replaced by a rename while the wait went on is locked anew, so that the lock held is
  // always the one of the file the path names. A path that may not be written through a planted
  // link fails with kRefusedLink. Hosts without locks (the in-memory one) give a lock that holds
  // nothing.
  virtual Status LockForUpdate(const std::string& path, int timeout_ms,
                               std::unique_ptr<FileLock>* lock) {
    (void)path;
    (void)timeout_ms;
    *lock = std::make_unique<FileLock>();
    return Status::Ok();
  }
  // Flushes a file that the run leaves behind for the user (a text kept when the update could
  // not finish) to disk, with the directory entry that names it: a power cut does not lose it.
  // This default does nothing: a host without a disk.
  virtual Status FlushToDisk(const std::string& path) {
    (void)path;
    return Status::Ok();
  }
  // Deletes a file. The Status carries the host's error text for "Problem: ".
  virtual Status RemoveFile(const std::string& path) = 0;

  // ---- Names
  // True when anything (file or directory) exists at path.
  virtual bool Exists(const std::string& path) = 0;
  // True when a file (not a directory) exists at path.
  virtual bool FileExists(const std::string& path) = 0;
  // True when a directory exists at path.
  virtual bool DirExists(const std::string& path) = 0;
  // The names of the entries of directory dir (files and subdirectories alike) that match the
  // DOS wildcard pattern ('*' any run, '?' one character, case-blind), without "." and "..",
  // in byte order. dir is a DOS path; "" and ".\" both name the current directory.
  virtual Status ListDir(const std::string& dir, const std::string& pattern,
                         std::vector<std::string>* names) = 0;
  // A file name (no directory) that no file in the current directory nor in dir has, in the form
  // "K16" + five characters [0-9A-Z] + ".TMP". Callers create the file with CreateMode::kExclusive.
  // Where kExclusive makes the name as written, a name counts as had when it is there as written.
  virtual std::string UniqueTempName(const std::string& dir) = 0;
  // The host's own name of the file that path names, for reports: after the drive mapping and the
  // case-blind match, made absolute. A host without such names (the in-memory one) gives path.
  virtual std::string FoundPath(const std::string& path) { return path; }

  // ---- Environment (of this process; started programs inherit it)
  virtual std::optional<std::string> GetEnv(const std::string& name) = 0;
  virtual void SetEnv(const std::string& name, const std::string& value) = 0;

  // ---- Programs
  // Starts a program from a command line without a shell and without waiting for it: the line is
  // split at blanks, the first word is the program (a path when it holds '\' or '/', else looked
  // up on PATH case-blind, also without ".EXE", ".COM" or ".BAT"). Its standard streams are the
  // null device. Returns 33 when it was started; below 32 when not (2: not found, else an error
  // number from 1 to 31).
  virtual int StartDetached(const std::string& command_line) = 0;
  // Whether StartDetached would find the program of command_line, looked up by the same rules,
  // without starting anything: false also for a line without a word. Empty when this host
  // cannot tell.
  virtual std::optional<bool> ProgramFound(const std::string& /*command_line*/) {
    return std::nullopt;
  }

  // ---- Clock
  // The local time in the 24-character form 'Tue Feb 27 14:05:09 1996'.
  virtual std::string LocalTime() = 0;

  // ---- Console
  // Writes one line and the host's line end to standard output / standard error, unbuffered
  // with respect to each other (the order of calls is the order on the terminal).
  virtual void ConsoleOut(std::string_view line) = 0;
  virtual void ConsoleErr(std::string_view line) = 0;
  // Writes lines to standard output at once, as ConsoleOut writes each: lines holds them each
  // ended by '\n' (a long report then costs a write for many lines, not one for each). This
  // default calls ConsoleOut for each.
  virtual void ConsoleOutLines(std::string_view lines);
  // Keeps the console's title texts (a windowed console shows them; a terminal does not).
  virtual void SetConsoleTitles(const ConsoleTitles& titles) = 0;
  // The result of a run that prints one (the value of --get, a diff, a report): always on
  // standard output, also when the messages go to standard error. These defaults write as
  // ConsoleOut and ConsoleOutLines do; a host that wraps another passes them on to it.
  virtual void ResultOut(std::string_view line) { ConsoleOut(line); }
  virtual void ResultOutLines(std::string_view lines) { ConsoleOutLines(lines); }
  // From now on ConsoleOut and ConsoleOutLines write to standard error, so that standard output
  // carries the result alone. Hosts without two streams ignore it.
  virtual void SetMessagesOnStderr(bool on) { (void)on; }

  // ---- Names given on a command line
  // True where an argument that begins with '/' may be a path (POSIX); false where '/' always
  // begins a switch (DOS and Windows).
  virtual bool SlashMayBeginPath() const { return true; }
};

}  // namespace platform

#endif  // KOVRA_PLATFORM_HOST_H_
