// SPDX-License-Identifier: BSD-2-Clause
// Asks the package manager for package records and collects, depth first,
// the dependency lists of a package and of everything it depends on.
#ifndef PKGDOT_DEPENDENCY_COLLECTOR_H_
#define PKGDOT_DEPENDENCY_COLLECTOR_H_

#include <functional>
#include <string>
#include <vector>

#include "dependency_table.h"
#include "json_reader.h"

// Runs `pkg info --raw-format json --raw NAME` and reads its dependency
// list. On failure returns false with the error text in `error`.
bool query_package_record(const PackageName& name, DependencyList* list, std::string* error);

// How collect_dependencies learns one package's dependency list: the run
// wraps query_package_record to show progress, and tests put their own in
// its place.
typedef std::function<bool(const PackageName& name, DependencyList* list, std::string* error)>
    RecordQuery;

// Makes sure that `table` holds `name` and every package reachable from it
// through dependency lists, querying each package not yet in the table
// once. A package is recorded only after all of its dependencies; one whose
// collection is under way (a dependency cycle) is not entered again, so
// cycles end and keep every edge. On failure returns false with the
// innermost failure's text in `error`; the packages recorded before it
// stay, the ones on the path to it are not recorded.
bool collect_dependencies(const PackageName& name, DependencyTable* table, std::string* error,
                          const RecordQuery& query = query_package_record);

// The dependency list of a record read by the JSON reader: its "deps"
// member names in ascending byte order, each once; absent when there is no
// record or its "deps" member is not an object.
DependencyList dependency_names(JsonRecord record);

// The argument vector of the record command for `name`.
std::vector<std::string> record_command(const PackageName& name);

#endif  // PKGDOT_DEPENDENCY_COLLECTOR_H_
