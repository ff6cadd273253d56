// tandorf/tandorf.cc -- sets the exit code from the group membership of the logged-in user:
// 1 a member, 0 not, 2 cannot tell. For batch files: 'tandorf ADMINS' then 'IF ERRORLEVEL 1 ...'.
#include <cstdio>
#include <cstring>
#include <new>

#include "netware/state_file_client.h"
#include "tandorf/membership.h"

namespace {

void Usage() {
  std::fputs(
      "Usage:  tandorf  <groupname>\n"
      "\n"
      "        If the current user is member of the given group, then\n"
      "        the ERRORLEVEL is set to 1 otherwise it is set to 0\n"
      "        If something fails, then ERRORLEVEL is set to 2\n",
      stderr);
}

// The text of --help, on standard output. No bindery name begins with "--" (a group name is
// one word of letters, digits and a few marks), so the two long options take no group's name.
void LongHelp() {
  std::fputs(
      "Usage:  tandorf GROUPNAME\n"
      "        tandorf --help | --version\n"
      "\n"
      "Sets the exit status from the NetWare group membership of the user logged in on the\n"
      "default connection (the client state file named by NWCLIENT_STATE on this host).\n"
      "\n"
      "Exit status:\n"
      "  0  not a member, or no such group (also a name of more than 47 characters)\n"
      "  1  a member of GROUPNAME\n"
      "  2  cannot tell: no client, a failed NetWare call, not exactly one argument\n"
      "\n"
      "In a batch file test 2 before 1: IF ERRORLEVEL n holds for n and above.\n"
      "The manual: man tandorf, and the README (/usr/share/doc/kovra16/README.md).\n",
      stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    LongHelp();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("tandorf 2.51\n", stdout);
    return 0;
  }
  if (argc != 2) {
    Usage();
    return tandorf::kCannotTell;
  }
  // Memory that runs out (a client state file too large to hold) leaves the answer open: 2,
  // never the 1 of a member, which a batch file would take for a yes.
  try {
    netware::StateFileClient client;
    tandorf::StdioConsole console;
    return tandorf::CheckMembership(client, argv[1], console);
  } catch (const std::bad_alloc&) {
    std::fputs("Out of memory\n", stderr);
    return tandorf::kCannotTell;
  }
}
