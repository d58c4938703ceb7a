// SPDX-License-Identifier: BSD-2-Clause
// The manual page as a reader sees it: rendered by mandoc, with no macro
// name left in the text. mandoc's lint does not see one, since a list head
// that is not parsed for macros (as in a -diag list) is plain text to it.

#include <set>
#include <sstream>
#include <string>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace {

// The page as text: mandoc's ASCII output without the backspaces of its
// bold and underlined letters.
std::string plain_text(const std::string& rendered) {
  std::string text;
  for (char c : rendered) {
    if (c == '\b') {
      if (!text.empty()) text.pop_back();
      continue;
    }
    text.push_back(c);
  }
  return text;
}

TEST(ManualPageTest, RendersWithoutMacroNames) {
  if (find_on_path("mandoc").empty()) GTEST_SKIP() << "mandoc is not installed";
  CommandResult rendered = run_command({"mandoc", "-Tascii", MANUAL_PAGE}, ChildInput::NullDevice);
  ASSERT_TRUE(rendered.succeeded) << rendered.standard_error;
  const std::string text = plain_text(rendered.standard_output);
  ASSERT_NE(text.find("DIAGNOSTICS"), std::string::npos) << text;

  // mdoc's callable macros, but for the few that are English words at the
  // start of a sentence (An, At, Do, Em, No, So...).
  const std::set<std::string> macros = {
      "Ac", "Ao", "Aq", "Ar", "Bc", "Bo", "Bq", "Brc", "Bro", "Brq", "Bsx", "Cm", "Dc",
      "Dq", "Dv", "Dx", "Ec", "Eo", "Er", "Ev", "Fa",  "Fc",  "Fl",  "Fn",  "Fo", "Fx",
      "Ic", "Li", "Lk", "Ms", "Mt", "Nm", "Ns", "Nx",  "Oc",  "Oo",  "Op",  "Ox", "Pa",
      "Pc", "Pf", "Po", "Pq", "Qc", "Ql", "Qo", "Qq",  "Sc",  "Sq",  "Sx",  "Sy", "Ta",
      "Tn", "Ux", "Va", "Vt", "Xc", "Xo", "Xr", "Dl",  "Bd",  "Bl",  "El",  "Pp",
  };
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    // A macro name stands as a word of its own, or before a comma or a
    // colon where it swallowed the punctuation after it.
    while (!word.empty() && (word.back() == ',' || word.back() == ':')) word.pop_back();
    EXPECT_EQ(macros.count(word), 0u) << "the macro name " << word << " is left in the text";
  }
}

}  // namespace
