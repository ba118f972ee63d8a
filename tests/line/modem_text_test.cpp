#include <gtest/gtest.h>

#include <string_view>

#include "line/modem_text.h"

namespace ringsift {
namespace {

TEST(ModemText, KeywordIsAnExactRunWithCase) {
  struct Case {
    std::string_view keyword;
    std::string_view chunk;
    bool found;
  };
  for (const Case c : {
           Case{"RING", "\r\nRING\r\n", true}, Case{"RING", "RINGRING", true},
           Case{"RING", "xRINGING", true}, Case{"RING", "ring", false}, Case{"RING", "Ring", false},
           Case{"RING", "RIN", false}, Case{"RING", "RIN G", false}, Case{"RING", "", false},
           Case{"23", "CONNECT 1234", true},  // a short keyword matches inside numbers
           Case{"OK", "\r\nOK\r\n", true},
           Case{"", "RING", false},  // an empty keyword would make every read a ring
       }) {
    EXPECT_EQ(containsKeyword(c.chunk, c.keyword), c.found)
        << c.keyword << " in \"" << c.chunk << "\"";
  }
}

}  // namespace
}  // namespace ringsift
