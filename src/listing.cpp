// SPDX-License-Identifier: BSD-2-Clause
#include "listing.h"

#include <cstddef>
#include <utility>

#include "command_runner.h"
#include "quote.h"
#include "system_error.h"
#include "utf8.h"

// Turns the output of `pkg info` into the names of the packages to graph. list_installed_packages
// runs the command, decodes what it printed and passes it to parse_listing, which cuts it at line
// feeds and has parse_listing_line judge each piece; select_packages then filters the result by
// the set that read_selection built. A line that yields no name is skipped silently, whereas a
// failed command leaves `listing` untouched and puts a message in `error`.
SelectionSet read_selection(int argc, char** argv) {
  SelectionSet selection;
  for (int i = 1; i < argc; ++i) selection.insert(argv[i]);
  return selection;
}

std::optional<PackageName> parse_listing_line(std::string_view line) {
  size_t space = line.find(' ');
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  if (line.find_first_not_of(' ', space) == std::string_view::npos) return std::nullopt;
  std::string_view token = line.substr(0, space);
  // The last dash is the one before the version, so dashes inside a name survive: "foo-bar-1.2"
  // gives "foo-bar".
  size_t dash = token.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return PackageName(token.substr(0, dash));
}

std::vector<InstalledPackage> parse_listing(std::string_view text) {
  std::vector<InstalledPackage> listing;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line feed still counts; `start` then becomes size + 1, which ends the
    // loop before another substr.
    if (end == std::string_view::npos) end = text.size();
    // An empty piece (two line feeds in a row) has no space, so no name.
    std::optional<PackageName> name = parse_listing_line(text.substr(start, end - start));
    if (name) listing.push_back(InstalledPackage{std::move(*name)});
    start = end + 1;
  }
  return listing;
}

bool list_installed_packages(std::vector<InstalledPackage>* listing, std::string* error) {
  CommandResult result = run_command({"pkg", "info"}, ChildInput::NullDevice);
  // Completed means only that the command ran to its end; its exit status is judged after the
  // switch.
  switch (result.outcome) {
    case CommandResult::StartFailed:
      *error = "Failed to run pkg info: " + quote_text(describe_system_error(result.error));
      return false;
    case CommandResult::ReadFailed:
      *error =
          "Unable to read output of pkg info: " + quote_text(describe_system_error(result.error));
      return false;
    case CommandResult::WaitFailed:
      *error = "Unable to wait on pkg info: " + quote_text(describe_system_error(result.error));
      return false;
    case CommandResult::Completed: break;
  }
  // An empty graph would hide that the database could not be read.
  if (!result.succeeded) {
    *error = "pkg info failed: " + quote_text(decode_lossy(std::move(result.standard_error)));
    return false;
  }
  *listing = parse_listing(decode_lossy(std::move(result.standard_output)));
  return true;
}

std::vector<PackageName> select_packages(const std::vector<InstalledPackage>& listing,
                                         const SelectionSet& selection) {
  std::vector<PackageName> selected;
  for (const InstalledPackage& package : listing) {
    if (selection.empty() || selection.count(package.name)) selected.push_back(package.name);
  }
  return selected;
}
