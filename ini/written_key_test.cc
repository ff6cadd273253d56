#include "ini/written_key.h"

#include <gtest/gtest.h>

namespace kovra {

namespace {

TEST(WrittenKeyTest, KeepsWhatTheLineHadUpToItsValue) {
  struct Case {
    int16_t cfg_mode;
    const char* original;
    const char* edited;
    const char* kept;
  };
  const Case kCases[] = {
      {0, "load=", "Load=nwpopup.exe", "load=nwpopup.exe"},
      {0, "  DriverName = PROTMAN$", "DriverName=NEW$", "  DriverName = NEW$"},
      {0, "Order= 4 14 13", "ORDER=4 14 13 7", "Order= 4 14 13 7"},
      // The value emptied: the key keeps its spelling and the blanks around its delimiter.
      {0, "run = a.exe", "RUN=", "run = "},
      {0, "k =", "K=", "k ="},
      {0, "k=", "K=", "k="},
      // An empty value filled: the blanks after the delimiter stay before it.
      {0, "k = ", "K=x", "k = x"},
      // A line without a delimiter gets the one of the edited line.
      {0, "empty", "EMPTY=x", "empty=x"},
      // Not the same key, or a commented line: the edited line as it is.
      {0, "load=a", ";load=a", ";load=a"},
      {0, "load=a", "loader=a", "loader=a"},
      // NET.CFG: the indent and the blanks between key and value stay.
      {1, "        Port    300", "        PORT 310", "        Port    310"},
      {1, "\tFrame Ethernet_II", "        frame Ethernet_802.2", "\tFrame Ethernet_802.2"},
      {1, "  NODE ADDRESS 02608C123456", "        node address 1", "  NODE ADDRESS 1"},
      // An item with blanks: the edited line's split no longer gives the key; its start does.
      {1, "    Protocol IPX", "        PROTOCOL IPX E0 ETHERNET_802.2",
       "    Protocol IPX E0 ETHERNET_802.2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.original);
    Options opt;
    opt.CfgMode = c.cfg_mode;
    EXPECT_EQ(c.kept, KeepKeyAsWritten(opt, c.original, c.edited));
  }
}

}  // namespace

}  // namespace kovra
