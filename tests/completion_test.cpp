// SPDX-License-Identifier: BSD-2-Clause
// The completions for bash, zsh and fish, driven by each shell's own
// completion against the stand-in pkg: every argument offers the installed
// names that begin with the word typed, and a missing or failing pkg
// offers nothing and shows nothing.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace {

typedef std::vector<std::string> Words;

// What one completion gave: the names offered, in byte order, and what
// the shell showed beside them (its standard error, or for zsh the
// terminal).
struct Offer {
  bool ran = false;
  Words names;
  std::string shown;
};

Words lines_of(const std::string& text) {
  Words lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string folder_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// The shells run as a user's would, but read none of the user's files and
// write only into `home`; pkgdot is on PATH, as fish completes only
// commands that are.
void prepare_shell_environment(ScopedEnvironment* environment, const std::string& home,
                               const std::string& path) {
  environment->set("HOME", home);
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
    environment->set(name, home);
  for (const char* name : {"BASH_ENV", "ENV", "ZDOTDIR", "HISTFILE", "fish_complete_path"})
    environment->unset(name);
  environment->set("PATH", folder_of(PKGDOT_BINARY) + ":" + path);
  environment->set("TERM", "dumb");
}

Offer offer_of(bool ran, Words names, std::string shown) {
  Offer offer;
  offer.ran = ran;
  offer.names = std::move(names);
  std::sort(offer.names.begin(), offer.names.end());
  offer.shown = std::move(shown);
  return offer;
}

// bash: the function that `complete -p pkgdot` names, called as bash's
// programmable completion calls it, in a shell whose user matches
// patterns without regard to case. `define` makes the completion known,
// from the file `source_file` (by default, sourcing the completion itself).
Offer complete_with_bash(const std::string& bash, const Words& words,
                         const std::string& define = "source \"$0\" || exit 3\n",
                         const std::string& source_file = COMPLETIONS_DIR "/pkgdot.bash") {
  const std::string script =
      "shopt -s nocasematch\n" + define +
      "registered=$(complete -p pkgdot) || exit 6\n"
      "function=${registered#*-F }; function=${function%% *}\n"
      "COMP_WORDS=(pkgdot \"$@\"); COMP_CWORD=$#\n"
      "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}\n"
      "\"$function\" pkgdot \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "for name in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$name\"; done\n";
  Words argv = {bash, "--norc", "--noprofile", "-c", script, source_file};
  argv.insert(argv.end(), words.begin(), words.end());
  CommandResult result = run_command(argv, ChildInput::NullDevice);
  return offer_of(result.succeeded, lines_of(result.standard_output), result.standard_error);
}

// fish: `complete -C` lists what fish offers for a command line, loading
// the completion from fish_complete_path as an interactive fish does;
// `define` sets that path (by default, to the completions' own folder).
Offer complete_with_fish(const std::string& fish, const Words& words,
                         const std::string& define = "set fish_complete_path " COMPLETIONS_DIR) {
  std::string line = "pkgdot";
  for (const std::string& word : words) line += " " + word;
  CommandResult result =
      run_command({fish, "--no-config", "-c", define + "; complete -C \"$argv[1]\"", line},
                  ChildInput::NullDevice);
  Words names;
  for (const std::string& entry : lines_of(result.standard_output))
    names.push_back(entry.substr(0, entry.find('\t')));  // a description follows a tab
  return offer_of(result.succeeded, names, result.standard_error);
}

// zsh: typed on a pseudo-terminal and completed with Tab, as a user would,
// whose configuration lets lower case match upper case.
Offer complete_with_zsh(const std::string& zsh, const Words& words, const std::string& scratch) {
  Words argv = {zsh, "-f", ZSH_COMPLETE_SCRIPT, COMPLETIONS_DIR, scratch + "/matches", "pkgdot"};
  argv.insert(argv.end(), words.begin(), words.end());
  CommandResult result = run_command(argv, ChildInput::NullDevice);
  const std::string& output = result.standard_output;
  size_t terminal = output.find("--terminal--\n");
  if (terminal == std::string::npos) return offer_of(false, Words(), output);
  return offer_of(result.succeeded, lines_of(output.substr(0, terminal)), output.substr(terminal));
}

enum class Shell { Bash, Zsh, Fish };

struct ShellUnderTest {
  Shell shell;
  const char* name;
};

// How ctest and GoogleTest name a shell in a test's parameter.
void PrintTo(const ShellUnderTest& shell, std::ostream* out) {
  *out << shell.name;
}

const ShellUnderTest kShells[] = {
    {Shell::Bash, "bash"}, {Shell::Zsh, "zsh"}, {Shell::Fish, "fish"}};

Offer complete_with(const ShellUnderTest& shell, const std::string& program, const Words& words,
                    const std::string& scratch) {
  switch (shell.shell) {
    case Shell::Bash: return complete_with_bash(program, words);
    case Shell::Zsh: return complete_with_zsh(program, words, scratch);
    case Shell::Fish: return complete_with_fish(program, words);
  }
  return Offer();
}

const char kInstalled[] =
    "package git\npackage git-lfs\npackage glib\npackage Gimp\npackage gettext-runtime\n"
    "package libsigc\npackage libsigc++\n";

struct CompletionCase {
  const char* what;
  Words words;    // after "pkgdot"; the last is completed
  Words offered;  // in byte order
};

const CompletionCase kCases[] = {
    {"the first argument", {"gi"}, {"git", "git-lfs"}},
    {"a later argument", {"glib", "gi"}, {"git", "git-lfs"}},
    {"a whole name, which another extends", {"git"}, {"git", "git-lfs"}},
    {"an empty word",
     {"glib", ""},
     {"Gimp", "gettext-runtime", "git", "git-lfs", "glib", "libsigc", "libsigc++"}},
    {"another case", {"Gi"}, {"Gimp"}},
    {"a character that patterns use, taken as itself", {"libsigc+"}, {"libsigc++"}},
    {"no name begins so", {"xyz"}, {}},
};

class CompletionTest : public ::testing::TestWithParam<ShellUnderTest> {
 protected:
  void SetUp() override {
    program = find_on_path(GetParam().name);
    if (program.empty()) GTEST_SKIP() << GetParam().name << " is not installed";
    if (GetParam().shell == Shell::Zsh &&
        !run_command({program, "-f", "-c", "zmodload zsh/zpty"}, ChildInput::NullDevice).succeeded)
      GTEST_SKIP() << "this zsh has no zsh/zpty module to drive a terminal with";
  }
  std::string program;
};

TEST_P(CompletionTest, OffersTheInstalledNamesThatBeginWithTheWord) {
  StandinPkg pkg;
  pkg.set_database(kInstalled);
  TempDir home;
  ScopedEnvironment environment;
  prepare_shell_environment(&environment, home.path, getenv("PATH"));
  for (const CompletionCase& c : kCases) {
    Offer offer = complete_with(GetParam(), program, c.words, home.path);
    ASSERT_TRUE(offer.ran) << c.what << ": " << offer.shown;
    EXPECT_EQ(offer.names, c.offered) << c.what;
  }
  for (const std::string& line : pkg.invocations()) EXPECT_EQ(line, "query %n");
}

TEST_P(CompletionTest, OffersNothingWithoutAWorkingPkg) {
  struct Case {
    const char* what;
    const char* database;
    bool pkg_on_path;
  } cases[] = {
      // Nothing of what a failing pkg printed is offered.
      {"pkg fails",
       "listing-exit 1\nlisting-stderr pkg: the package database is locked\\n\n"
       "package git\n",
       true},
      // PATH keeps only the system's own folders.
      {"no pkg on PATH", "package git\n", false},
      {"no package installed", "", true},
  };
  StandinPkg pkg;
  TempDir home;
  ScopedEnvironment environment;
  const std::string path = getenv("PATH");
  for (const Case& c : cases) {
    pkg.set_database(c.database);
    prepare_shell_environment(&environment, home.path, c.pkg_on_path ? path : "/usr/bin:/bin");
    // The empty word, which every name would match.
    Offer offer = complete_with(GetParam(), program, {""}, home.path);
    ASSERT_TRUE(offer.ran) << c.what << ": " << offer.shown;
    EXPECT_EQ(offer.names, Words()) << c.what;
    for (const char* text : {"locked", "not found", "Unknown command", "pkg:"})
      EXPECT_EQ(offer.shown.find(text), std::string::npos) << c.what << ": " << offer.shown;
  }
}

// bash-completion, installed under a prefix, finds the bash completion
// installed under the same prefix: in the folder it loads from when a
// command is first completed, where CMake installs it by default; in the
// folder it reads at start, where the ports install it; and in the folder
// this build installs it to.
TEST(BashCompletionTest, LoadsTheCompletionWhereItIsInstalled) {
  std::string bash = find_on_path("bash");
  std::string loader;
  for (const char* candidate : {"/usr/share/bash-completion/bash_completion",
                                "/usr/local/share/bash-completion/bash_completion"})
    if (access(candidate, R_OK) == 0) loader = candidate;
  if (bash.empty() || loader.empty()) GTEST_SKIP() << "bash or bash-completion is not installed";
  Words folders = {"share/bash-completion/completions", "etc/bash_completion.d"};
  const std::string configured = INSTALL_BASH_COMPLETION_DIR;
  if (configured[0] != '/' &&
      std::find(folders.begin(), folders.end(), configured) == folders.end())
    folders.push_back(configured);
  StandinPkg pkg;
  pkg.set_database(kInstalled);
  // bash-completion before 2.12 reads at start only the folder it was built
  // with (${PREFIX}/etc/bash_completion.d in the BSDs' ports), which the
  // variable names here; later ones find it from where they stand. What is
  // not loaded at start, the function that `complete -D` names loads, then
  // asks bash to complete again (status 124).
  const std::string load =
      "versinfo=$(source \"$0\" >/dev/null 2>&1; echo \"${BASH_COMPLETION_VERSINFO[*]}\")\n"
      "read -r major minor _ <<<\"$versinfo\"\n"
      "if (( major == 2 && minor < 12 )); then\n"
      "  export BASH_COMPLETION_COMPAT_DIR=${0%/share/bash-completion/*}/etc/bash_completion.d\n"
      "fi\n"
      "source \"$0\" || exit 3\n"
      "if ! complete -p pkgdot >/dev/null 2>&1; then\n"
      "  registered=$(complete -p -D) || exit 4\n"
      "  loader=${registered#*-F }; loader=${loader%% *}\n"
      "  \"$loader\" pkgdot gi pkgdot; [ $? -eq 124 ] || exit 5\n"
      "fi\n";
  for (const std::string& folder : folders) {
    TempDir home, prefix;
    const std::string installed_loader = prefix.path + "/share/bash-completion/bash_completion";
    ASSERT_TRUE(run_command({"mkdir", "-p", prefix.path + "/share/bash-completion",
                             prefix.path + "/" + folder},
                            ChildInput::NullDevice)
                    .succeeded);
    write_file(installed_loader, read_file(loader));
    write_file(prefix.path + "/" + folder + "/pkgdot.bash",
               read_file(COMPLETIONS_DIR "/pkgdot.bash"));
    ScopedEnvironment environment;
    prepare_shell_environment(&environment, home.path, getenv("PATH"));
    environment.set("XDG_DATA_DIRS", prefix.path + "/share");
    for (const char* name :
         {"BASH_COMPLETION_USER_DIR", "BASH_COMPLETION_COMPAT_DIR", "BASH_COMPLETION_USER_FILE"})
      environment.unset(name);
    Offer offer = complete_with_bash(bash, {"gi"}, load, installed_loader);
    ASSERT_TRUE(offer.ran) << folder << ": " << offer.shown;
    EXPECT_EQ(offer.names, Words({"git", "git-lfs"})) << folder;
  }
}

// fish finds the fish completion where CMake installs it by default, in
// the vendor completions folder under a folder of XDG_DATA_DIRS, with the
// path that fish's own configuration gives; none of the user's or the
// system's configuration is read.
TEST(FishCompletionTest, LoadsTheCompletionWhereCMakeInstallsIt) {
  std::string fish = find_on_path("fish");
  if (fish.empty()) GTEST_SKIP() << "fish is not installed";
  StandinPkg pkg;
  pkg.set_database(kInstalled);
  TempDir home, prefix;
  const std::string folder = prefix.path + "/share/fish/vendor_completions.d";
  ASSERT_TRUE(run_command({"mkdir", "-p", folder}, ChildInput::NullDevice).succeeded);
  write_file(folder + "/pkgdot.fish", read_file(COMPLETIONS_DIR "/pkgdot.fish"));
  ScopedEnvironment environment;
  prepare_shell_environment(&environment, home.path, getenv("PATH"));
  environment.set("XDG_DATA_DIRS", prefix.path + "/share");
  Offer offer = complete_with_fish(fish, {"gi"}, "source $__fish_data_dir/config.fish");
  ASSERT_TRUE(offer.ran) << offer.shown;
  EXPECT_EQ(offer.names, Words({"git", "git-lfs"}));
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionTest, ::testing::ValuesIn(kShells),
                         [](const ::testing::TestParamInfo<ShellUnderTest>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
