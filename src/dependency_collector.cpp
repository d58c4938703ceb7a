#include "dependency_collector.h"

#include <algorithm>
#include <unordered_set>

#include "command_runner.h"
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
  CommandResult result = run_command(record_command(name), ChildInput::Inherited);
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
  std::string text = decode_lossy(std::move(result.standard_output));
  JsonRecord record;
  JsonError json_error;
  if (!read_json_record(text, &record, &json_error)) {
    *error = "JSON deserialization error: " + describe_json_error(json_error);
    return false;
  }
  *list = dependency_names(std::move(record));
  return true;
}

namespace {

// One package whose dependencies are being collected.
struct Visit {
  PackageName name;
  DependencyList dependencies;
  size_t next = 0;  // index of the next dependency to collect
};

}  // namespace

bool collect_dependencies(const PackageName& name, DependencyTable* table, std::string* error,
                          const RecordQuery& query) {
  if (table->count(name)) return true;

  // An explicit stack instead of recursion, so that a chain of any length
  // fits. The order of queries and records is that of a recursive walk.
  std::vector<Visit> stack;
  std::unordered_set<PackageName> under_way;
  auto start = [&](const PackageName& package) {
    Visit visit;
    visit.name = package;
    if (!query(package, &visit.dependencies, error)) return false;
    under_way.insert(package);
    stack.push_back(std::move(visit));
    return true;
  };

  if (!start(name)) return false;
  while (!stack.empty()) {
    Visit& top = stack.back();
    if (top.dependencies && top.next < top.dependencies->size()) {
      PackageName dependency = (*top.dependencies)[top.next++];
      if (table->count(dependency) || under_way.count(dependency)) continue;
      if (!start(dependency)) return false;
      continue;
    }
    under_way.erase(top.name);
    PackageName finished = std::move(top.name);
    DependencyList dependencies = std::move(top.dependencies);
    stack.pop_back();
    table->emplace(std::move(finished), std::move(dependencies));
  }
  return true;
}
