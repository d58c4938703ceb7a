// SPDX-License-Identifier: BSD-2-Clause
#include "dependency_collector.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>

#include "command_runner.h"
#include "system_error.h"
#include "utf8.h"

std::vector<std::string> record_command(const PackageName& name) {
  std::vector<std::string> arguments = {"pkg", "info", "--raw-format", "json", "--raw"};
  // pkg would take a name that begins with '-' for an option.
  if (!name.empty() && name[0] == '-') arguments.push_back("--");
  arguments.push_back(name);
  return arguments;
}

DependencyList dependency_names(JsonRecord record) {
  if (!record.has_record || !record.deps_is_object) return std::nullopt;
  std::vector<PackageName> names = std::move(record.deps_names);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool query_package_record(const PackageName& name, DependencyList* list, std::string* error) {
  // The record is read as it arrives, so that none of it is held; a fault
  // found early waits until the child's status is known, which decides
  // first.
  JsonReader reader;
  LossyDecoder decoder([&reader](const char* text, size_t size) { reader.feed(text, size); });
  CommandResult result =
      run_command(record_command(name), ChildInput::Inherited,
                  [&decoder](const char* bytes, size_t size) { decoder.decode(bytes, size); });
  switch (result.outcome) {
    case CommandResult::StartFailed:
      *error =
          "Failed to run pkg info for package " + name + ": " + describe_system_error(result.error);
      return false;
    case CommandResult::ReadFailed:
      *error = "Unable to read output of pkg info for package " + name + ": " +
               describe_system_error(result.error);
      return false;
    case CommandResult::WaitFailed:
      *error = "Unable to wait on pkg info for package " + name + ": " +
               describe_system_error(result.error);
      return false;
    case CommandResult::Completed: break;
  }
  if (!result.succeeded) {
    *error = "pkg info for package " + name +
             " failed: " + decode_lossy(std::move(result.standard_error));
    return false;
  }
  decoder.finish();
  JsonRecord record;
  JsonError json_error;
  if (!reader.finish(&record, &json_error)) {
    *error = "JSON deserialization error: " + describe_json_error(json_error);
    return false;
  }
  *list = dependency_names(std::move(record));
  return true;
}

namespace {

// One package whose dependencies are being collected. Its entry in the
// table is already there, empty, so that every later meeting with the name
// (a second path, or a cycle) finds it and goes no further; the list is put
// in when the last dependency is done.
struct Visit {
  const PackageName* name;  // the entry's key
  DependencyList* entry;    // the entry's value
  DependencyList dependencies;
  size_t next = 0;  // index of the next dependency to collect
};

}  // namespace

bool collect_dependencies(const PackageName& name, DependencyTable* table, std::string* error,
                          const RecordQuery& query) {
  // An explicit stack instead of recursion, so that a chain of any length
  // fits. The order of queries is that of a recursive walk, and so, as far
  // as anyone can see, is the order of records: an entry counts as
  // recorded once its list is in, and on failure the unfinished entries go.
  std::vector<Visit> stack;
  auto start = [&](const PackageName& package) {
    auto placed = table->try_emplace(package);  // one look-up for "seen?" and the entry
    if (!placed.second) return true;
    Visit visit;
    visit.name = &placed.first->first;
    visit.entry = &placed.first->second;
    if (!query(*visit.name, &visit.dependencies, error)) {
      table->erase(placed.first);
      return false;
    }
    stack.push_back(std::move(visit));
    return true;
  };

  bool ok = start(name);
  while (ok && !stack.empty()) {
    Visit& top = stack.back();
    if (top.dependencies && top.next < top.dependencies->size()) {
      ok = start((*top.dependencies)[top.next++]);
      continue;
    }
    *top.entry = std::move(top.dependencies);
    stack.pop_back();
  }
  for (const Visit& unfinished : stack) table->erase(table->find(*unfinished.name));
  return ok;
}
