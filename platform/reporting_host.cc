/*
 * Passes each operation to the base host, returns its result unchanged and adds a note to the
 * report when it succeeded. The order of lookup and call matters, since Named() asks the base for
 * the path as it stands at that moment.
 */
#include "platform/reporting_host.h"

namespace platform {

std::unique_ptr<LineWriter> ReportingHost::OpenLineWriter(const std::string& path, LineEnd end,
                                                          CreateMode mode, Status* status) {
  std::unique_ptr<LineWriter> writer = base_.OpenLineWriter(path, end, mode, status);
  // Noted at the open: the file exists (or was emptied) from then on, whatever the writes do.
  if (writer != nullptr) report_.NoteWritten(Named(path));
  return writer;
}

Status ReportingHost::WriteFileAtomically(const std::string& path, LineEnd end,
                                          const std::function<bool(LineWriter&)>& fill) {
  Status status = base_.WriteFileAtomically(path, end, fill);
  // Looked up after the write, when a newly created file can be found.
  if (status.ok()) report_.NoteWritten(Named(path));
  return status;
}

Status ReportingHost::ReplaceFileWith(const std::string& from, const std::string& path) {
  // Resolved before the move, because afterwards nothing is left under this name; the target is
  // resolved once the file is there.
  const kovra::ReportedPath moved = Named(from);
  Status status = base_.ReplaceFileWith(from, path);
  if (status.ok()) report_.NoteMoved(moved, Named(path));
  return status;
}

Status ReportingHost::CopyFile(const std::string& from, const std::string& to) {
  Status status = base_.CopyFile(from, to);
  // Only the target is noted, as the source does not change.
  if (status.ok()) report_.NoteBackup(Named(to));
  return status;
}

Status ReportingHost::LinkOrCopyFile(const std::string& from, const std::string& to) {
  Status status = base_.LinkOrCopyFile(from, to);
  if (status.ok()) report_.NoteBackup(Named(to));
  return status;
}

Status ReportingHost::RemoveFile(const std::string& path) {
  // Taken while the file still exists, but reported only if the removal succeeds.
  const kovra::ReportedPath removed = Named(path);
  Status status = base_.RemoveFile(path);
  if (status.ok()) report_.NoteRemoved(removed);
  return status;
}

std::string ReportingHost::UniqueTempName(const std::string& dir) {
  std::string name = base_.UniqueTempName(dir);
  // Noted without a status check and as plain text, since the call returns just a name.
  report_.NoteTempName(name);
  return name;
}

}  // namespace platform
