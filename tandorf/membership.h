// tandorf/membership.h -- is the user of the default connection a member of a bindery group?
//
// Every function reports through a Console: messages go to its error stream, one line each, and
// the dump of a group property that is not a set goes to its output stream.
#ifndef KOVRA_TANDORF_MEMBERSHIP_H_
#define KOVRA_TANDORF_MEMBERSHIP_H_

#include <string_view>

#include "netware/client.h"

namespace tandorf {

// Exit codes of tandorf.
inline constexpr int kNotMember = 0;
inline constexpr int kMember = 1;
inline constexpr int kCannotTell = 2;

class Console {
 public:
  virtual ~Console() = default;
  virtual void Out(std::string_view text) = 0;
  virtual void Err(std::string_view text) = 0;
};

// Standard output and standard error.
class StdioConsole : public Console {
 public:
  void Out(std::string_view text) override;
  void Err(std::string_view text) override;
};

// Initialises the client and reads the default connection's information. Returns true and the
// login name (the connection's object name) in *login_name; false when a call fails, after
// writing that call's message ("NW calls init fails", "Can't get default connection", ...).
[[nodiscard]] bool GetLoginName(netware::Client& client, Console& console,
                                netware::ObjectName* login_name);

// Scans the groups whose name matches group (upper-cased; the client decides what a wildcard
// does) and looks for login_name among the members of their GROUP_MEMBERS sets. Returns kMember,
// kNotMember (also for no such group), or kCannotTell after a message when the client cannot be
// initialised again. A name longer than 47 characters names no bindery object: it gives a message
// and kNotMember without asking the client.
[[nodiscard]] int IsGroupMember(netware::Client& client, Console& console,
                                const netware::ObjectName& login_name, std::string_view group);

// The whole test: GetLoginName, then IsGroupMember. Returns the exit code.
[[nodiscard]] int CheckMembership(netware::Client& client, std::string_view group,
                                  Console& console);

}  // namespace tandorf

#endif  // KOVRA_TANDORF_MEMBERSHIP_H_
