// SPDX-License-Identifier: BSD-2-Clause
// The names and tables shared by the collector, the graph writer and the run.
#ifndef PKGDOT_DEPENDENCY_TABLE_H_
#define PKGDOT_DEPENDENCY_TABLE_H_

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// A package name as the package manager gives it: UTF-8 text, compared,
// hashed and ordered as an exact byte string.
typedef std::string PackageName;

// The names of the members of a record's "deps" object, in ascending byte
// order, each once. Absent when the record has no "deps" member that is an
// object; present and empty for an empty object.
typedef std::optional<std::vector<PackageName>> DependencyList;

// Every package collected in this run, with its dependency list.
typedef std::unordered_map<PackageName, DependencyList> DependencyTable;

#endif  // PKGDOT_DEPENDENCY_TABLE_H_
