// tandorf/tandorf.cc -- sets the exit code from the group membership of the logged-in user:
// 1 a member, 0 not, 2 cannot tell. For batch files: 'tandorf ADMINS' then 'IF ERRORLEVEL 1 ...'.
#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    Usage();
    return tandorf::kCannotTell;
  }
  netware::StateFileClient client;
  tandorf::StdioConsole console;
  return tandorf::CheckMembership(client, argv[1], console);
}
