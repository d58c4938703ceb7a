// SPDX-License-Identifier: BSD-2-Clause
// A stand-in for the package manager's `pkg`, for systems that have none.
//
// It answers the two command forms that pkgdot uses, and the query that its
// shell completions use, in the shapes the real pkg prints them, from a
// database file named by PKG_STANDIN_DB:
//
//   pkg info                                   the listing, one line a package
//   pkg info --raw-format json --raw [--] NAME  the package's JSON record
//   pkg query %n                               the names, one a line
//
// Any other argument vector is a usage error (exit 64). An unknown NAME
// prints "pkg: No package(s) matching NAME" and exits 1, after printing an
// empty array ("[]" and a line feed) on standard output when records are
// wrapped, as pkg 2.7.0 and later do. When
// PKG_STANDIN_LOG names a file, every invocation appends one line to it:
// the arguments after "pkg", each escaped as in the database, joined by
// single spaces.
//
// The database is a text file (or a folder, see load below) of lines
// "KEYWORD VALUE"; the value is the rest
// of the line after one space, with the escapes \\ \n \t \r \0 \xHH. Blank
// lines and lines beginning with '#' are skipped. Lines before the first
// "package" set the database:
//
//   wrapped yes          records as pkg 2.7.0 and later print them: [{...}]
//                        and "\n", and "[]\n" for an unknown name
//   listing-exit N       the listing and the query exit with N after printing
//   listing-stderr TEXT  the listing and the query write TEXT to standard
//                        error
//   report-fds yes       each invocation also logs "fds N N ...", the
//                        descriptors it was started with
//   chain PREFIX N       N generated packages PREFIX0 ... PREFIX<N-1>, each
//                        depending on the next one
//   fanout NAME N        a generated package NAME that depends on N
//                        generated packages NAME-dep0 ... NAME-dep<N-1>
//   vanish-after-listing PATH
//                        the listing deletes the file PATH (a copy of this
//                        program), so that later pkg commands fail to start
//
// "package NAME" starts a package; the lines after it describe it:
//
//   version, origin, comment, maintainer, www, desc   text members
//   flatsize N           the installed size
//   license L, category C, shlib S   one entry each time
//   dep NAME             a dependency, in the order given (repeatable)
//   files N              N entries in the "files" member
//   exit N               the record command exits with N and prints no record
//   stderr TEXT          the record command writes TEXT to standard error
//   stdout TEXT          these bytes are printed in place of the record
//   flood N              before anything else, N spaces on standard output
//                        and N bytes of text on standard error, interleaved
//   signal N             after writing, the record command dies by signal N
//   delay MS             the record command waits MS milliseconds before it
//                        answers, as a busy package database makes it
//   busy MS              the record command works until it has used MS
//                        milliseconds of processor time before it answers,
//                        as pkg does over a large database
//   linger MS            after its answer the record command closes its
//                        standard output and ends only MS milliseconds
//                        later, standard error still open, as a pkg whose
//                        helper outlives its output does

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Package {
  std::string name;
  std::map<std::string, std::string> text;  // version, origin, comment, ...
  std::vector<std::string> licenses, categories, shlibs, deps;
  long flatsize = 0;
  long files = 0;
  int exit_status = 0;
  std::string standard_error;
  bool has_stdout = false;
  std::string standard_output;
  long flood = 0;
  int signal_number = 0;
  long delay_ms = 0;
  long busy_ms = 0;
  long linger_ms = 0;
};

// Packages made up on demand, so that a database of 100,000 packages costs
// nothing to load.
struct Generated {
  std::string name;  // the prefix of a chain, the name of a fanout
  long count = 0;
  bool is_chain = false;
};

struct Database {
  std::vector<Generated> generated;
  bool wrapped = false;
  int listing_exit = 0;
  std::string listing_stderr;
  bool report_fds = false;
  std::string vanish_after_listing;
  std::vector<Package> packages;
};

[[noreturn]] void die(int status, const std::string& message) {
  fprintf(stderr, "pkg: %s\n", message.c_str());
  exit(status);
}

std::string unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c != '\\' || i + 1 == value.size()) {
      out.push_back(c);
      continue;
    }
    char e = value[++i];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '0': out.push_back('\0'); break;
      case 'x':
        if (i + 2 < value.size()) {
          out.push_back(static_cast<char>(strtol(value.substr(i + 1, 2).c_str(), nullptr, 16)));
          i += 2;
        }
        break;
      default: out.push_back(e);
    }
  }
  return out;
}

std::string escape(const std::string& value) {
  std::string out;
  for (unsigned char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c <= ' ' || c == 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

long number(const std::string& value, const std::string& line) {
  char* end;
  long n = strtol(value.c_str(), &end, 10);
  if (value.empty() || *end) die(70, "bad number in database line: " + line);
  return n;
}

std::string read_whole(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) die(74, "cannot open database file " + path + ": " + strerror(errno));
  std::string content;
  char buffer[65536];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, count);
  fclose(file);
  return content;
}

bool exists(const std::string& path, bool* is_directory = nullptr) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (is_directory) *is_directory = S_ISDIR(st.st_mode);
  return true;
}

// Adds the settings and packages that `content` describes to `db`.
void parse_database(const std::string& content, Database& db) {
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find(' ');
    std::string keyword = line.substr(0, space);
    std::string value = space == std::string::npos ? "" : unescape(line.substr(space + 1));
    if (keyword == "package") {
      db.packages.emplace_back();
      db.packages.back().name = value;
      continue;
    }
    if (db.packages.empty()) {
      if (keyword == "wrapped")
        db.wrapped = value == "yes";
      else if (keyword == "listing-exit")
        db.listing_exit = static_cast<int>(number(value, line));
      else if (keyword == "listing-stderr")
        db.listing_stderr += value;
      else if (keyword == "report-fds")
        db.report_fds = value == "yes";
      else if (keyword == "vanish-after-listing")
        db.vanish_after_listing = value;
      else if (keyword == "chain" || keyword == "fanout") {
        size_t last = value.rfind(' ');
        if (last == std::string::npos) die(70, "bad database line: " + line);
        Generated g;
        g.name = value.substr(0, last);
        g.count = number(value.substr(last + 1), line);
        g.is_chain = keyword == "chain";
        db.generated.push_back(g);
      } else
        die(70, "unknown database setting: " + line);
      continue;
    }
    Package& p = db.packages.back();
    if (keyword == "version" || keyword == "origin" || keyword == "comment" ||
        keyword == "maintainer" || keyword == "www" || keyword == "desc")
      p.text[keyword] = value;
    else if (keyword == "flatsize")
      p.flatsize = number(value, line);
    else if (keyword == "license")
      p.licenses.push_back(value);
    else if (keyword == "category")
      p.categories.push_back(value);
    else if (keyword == "shlib")
      p.shlibs.push_back(value);
    else if (keyword == "dep")
      p.deps.push_back(value);
    else if (keyword == "files")
      p.files = number(value, line);
    else if (keyword == "exit")
      p.exit_status = static_cast<int>(number(value, line));
    else if (keyword == "stderr")
      p.standard_error += value;
    else if (keyword == "stdout") {
      p.has_stdout = true;
      p.standard_output += value;
    } else if (keyword == "flood")
      p.flood = number(value, line);
    else if (keyword == "signal")
      p.signal_number = static_cast<int>(number(value, line));
    else if (keyword == "delay")
      p.delay_ms = number(value, line);
    else if (keyword == "busy")
      p.busy_ms = number(value, line);
    else if (keyword == "linger")
      p.linger_ms = number(value, line);
    else
      die(70, "unknown package field: " + line);
  }
}

// A database may also be a folder, as large ones are: an optional file
// "settings", and a file for each package in "packages/", named after it and
// holding its fields. A record query then reads only the files it needs.
Database load(const char* path, const std::string* record_name) {
  Database db;
  bool is_directory = false;
  if (!exists(path, &is_directory)) die(74, std::string("no database at ") + path);
  if (!is_directory) {
    parse_database(read_whole(path), db);
    return db;
  }
  std::string root = path;
  if (exists(root + "/settings")) parse_database(read_whole(root + "/settings"), db);
  auto add_package = [&](const std::string& name) {
    std::string file = root + "/packages/" + name;
    if (name.find('/') != std::string::npos || !exists(file)) return false;
    parse_database("package " + escape(name) + "\n" + read_whole(file), db);
    return true;
  };
  if (record_name) {
    if (add_package(*record_name)) {
      std::vector<std::string> deps = db.packages.back().deps;
      for (const std::string& dep : deps) add_package(dep);
    }
    return db;
  }
  DIR* dir = opendir((root + "/packages").c_str());
  if (!dir) die(74, "cannot list " + root + "/packages: " + strerror(errno));
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) add_package(name);
  return db;
}

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      exit(74);
    }
    done += static_cast<size_t>(n);
  }
}

void log_invocation(int argc, char** argv, bool report_fds) {
  const char* path = getenv("PKG_STANDIN_LOG");
  if (!path || !*path) return;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line.push_back(' ');
    line += escape(argv[i]);
  }
  line.push_back('\n');
  if (report_fds) {
    std::string fds = "fds";
    // Every descriptor the limit allows, up to a bound far above any test's.
    int highest = 1024;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur > 1024)
      highest = static_cast<int>(limit.rlim_cur < 65536 ? limit.rlim_cur : 65536);
    for (int fd = 0; fd < highest; ++fd) {
      if (fcntl(fd, F_GETFD) != -1) fds += " " + std::to_string(fd);
    }
    line += fds + "\n";
  }
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) die(74, std::string("cannot open log ") + path + ": " + strerror(errno));
  write_all(fd, line);
  close(fd);
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char hex[8];
          snprintf(hex, sizeof hex, "\\u%04x", c);
          out += hex;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

// Writes members as pkg does: four spaces of indent a level, "key": value.
struct JsonOut {
  std::string text;
  std::vector<bool> first{true};

  void indent() { text.append(4 * (first.size() - 1), ' '); }
  void separator() {
    if (!first.back()) text += ",";
    text += "\n";
    first.back() = false;
  }
  void key(const std::string& name) {
    separator();
    indent();
    text += json_string(name) + ": ";
  }
  void open(char bracket) {
    text.push_back(bracket);
    first.push_back(true);
  }
  void close(char bracket) {
    bool empty = first.back();
    first.pop_back();
    if (!empty) {
      text += "\n";
      indent();
    }
    text.push_back(bracket);
  }
  void string_member(const std::string& name, const std::string& value) {
    key(name);
    text += json_string(value);
  }
  void list_member(const std::string& name, const std::vector<std::string>& values) {
    key(name);
    open('[');
    for (const std::string& value : values) {
      separator();
      indent();
      text += json_string(value);
    }
    close(']');
  }
};

std::string text_of(const Package& p, const char* key, const std::string& fallback) {
  auto it = p.text.find(key);
  return it == p.text.end() ? fallback : it->second;
}

std::string fake_hash(const std::string& seed) {
  unsigned long h = 1469598103934665603UL;
  std::string out = "1$";
  for (int round = 0; round < 4; ++round) {
    for (unsigned char c : seed) h = (h ^ c) * 1099511628211UL;
    char hex[17];
    snprintf(hex, sizeof hex, "%016lx", h);
    out += hex;
  }
  return out;
}

std::string record(const Database& db, const Package& p) {
  const std::string abi = "dragonfly:6.4:x86:64";
  JsonOut out;
  out.open('{');
  out.string_member("name", p.name);
  out.string_member("origin", text_of(p, "origin", "misc/" + p.name));
  out.string_member("version", text_of(p, "version", "1.0"));
  out.string_member("comment", text_of(p, "comment", "The " + p.name + " package"));
  out.string_member("maintainer", text_of(p, "maintainer", "ports@FreeBSD.org"));
  out.string_member("www", text_of(p, "www", "https://www.example.org/" + p.name));
  out.string_member("abi", abi);
  out.string_member("arch", abi);
  out.string_member("prefix", "/usr/local");
  out.key("flatsize");
  out.text += std::to_string(p.flatsize);
  out.string_member("licenselogic", "single");
  out.list_member("licenses",
                  p.licenses.empty() ? std::vector<std::string>{"BSD2CLAUSE"} : p.licenses);
  out.string_member("desc", text_of(p, "desc", text_of(p, "comment", p.name) + "."));
  if (!p.deps.empty()) {
    out.key("deps");
    out.open('{');
    for (const std::string& dep : p.deps) {
      std::string origin = "misc/" + dep, version = "1.0";
      for (const Package& other : db.packages) {
        if (other.name == dep) {
          origin = text_of(other, "origin", origin);
          version = text_of(other, "version", version);
        }
      }
      out.key(dep);
      out.open('{');
      out.string_member("origin", origin);
      out.string_member("version", version);
      out.close('}');
    }
    out.close('}');
  }
  out.list_member("categories",
                  p.categories.empty() ? std::vector<std::string>{"misc"} : p.categories);
  if (!p.shlibs.empty()) out.list_member("shlibs_required", p.shlibs);
  out.key("options");
  out.open('{');
  out.close('}');
  out.key("annotations");
  out.open('{');
  out.string_member("repo_type", "binary");
  out.string_member("repository", "Avalon");
  out.close('}');
  out.key("files");
  out.open('{');
  for (long i = 0; i < p.files; ++i) {
    std::string path = "/usr/local/share/" + p.name + "/file" + std::to_string(i);
    out.string_member(path, fake_hash(path));
  }
  out.close('}');
  out.close('}');
  if (db.wrapped) return "[" + out.text + "]\n";
  return out.text;
}

void flood(long count) {
  const std::string spaces(4096, ' ');
  const std::string noise = std::string(4095, 'e') + "\n";
  for (long done = 0; done < count; done += 4096) {
    size_t n = static_cast<size_t>(std::min<long>(4096, count - done));
    write_all(1, spaces.substr(0, n));
    write_all(2, noise.substr(0, n));
  }
}

long processor_ms() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) die(71, std::string("getrusage: ") + strerror(errno));
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}

void sleep_ms(long milliseconds) {
  struct timespec wait = {milliseconds / 1000, milliseconds % 1000 * 1000000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void keep_busy(long milliseconds) {
  long until = processor_ms() + milliseconds;
  while (processor_ms() < until) {
  }
}

Package generated_package(const Generated& g, const std::string& name) {
  Package p;
  p.name = name;
  p.text["version"] = "1.0";
  p.text["comment"] = "Generated package";
  if (g.is_chain) {
    long index = std::stol(name.substr(g.name.size()));
    if (index + 1 < g.count) p.deps.push_back(g.name + std::to_string(index + 1));
  } else if (name == g.name) {
    for (long i = 0; i < g.count; ++i) p.deps.push_back(g.name + "-dep" + std::to_string(i));
  }
  return p;
}

// Whether `name` is one of the generated packages; fills `package` if so.
bool find_generated(const Database& db, const std::string& name, Package* package) {
  for (const Generated& g : db.generated) {
    std::string prefix = g.is_chain ? g.name : g.name + "-dep";
    if (!g.is_chain && name == g.name) {
      *package = generated_package(g, name);
      return true;
    }
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) continue;
    std::string digits = name.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (digits.size() > 1 && digits[0] == '0') continue;
    if (std::stol(digits) >= g.count) continue;
    *package = generated_package(g, name);
    return true;
  }
  return false;
}

[[noreturn]] void usage() {
  fprintf(stderr,
          "Usage: pkg info [-AbBDdefgIiklOpqRrsx] [-Cgix] <pkg-name>\n"
          "       pkg info [-AbBDdfIlpqRrs] -a\n"
          "       pkg info --raw-format json --raw [--] <pkg-name>\n"
          "       pkg query %%n\n");
  exit(64);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = getenv("PKG_STANDIN_DB");
  if (!path || !*path) die(70, "PKG_STANDIN_DB names no database");
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string* record_name = args.size() >= 5 ? &args.back() : nullptr;
  Database db = load(path, record_name);
  log_invocation(argc, argv, db.report_fds);

  bool query = args.size() == 2 && args[0] == "query" && args[1] == "%n";
  if ((args.size() == 1 && args[0] == "info") || query) {
    std::vector<Package> generated;
    for (const Generated& g : db.generated) {
      if (!g.is_chain) generated.push_back(generated_package(g, g.name));
      for (long i = 0; i < g.count; ++i)
        generated.push_back(
            generated_package(g, g.name + (g.is_chain ? "" : "-dep") + std::to_string(i)));
    }
    std::vector<const Package*> sorted;
    for (const Package& p : db.packages) sorted.push_back(&p);
    for (const Package& p : generated) sorted.push_back(&p);
    std::sort(sorted.begin(), sorted.end(),
              [](const Package* a, const Package* b) { return a->name < b->name; });
    std::string listing;
    for (const Package* p : sorted) {
      if (query) {
        listing += p->name + "\n";
        continue;
      }
      std::string name_version = p->name + "-" + text_of(*p, "version", "1.0");
      std::string comment = text_of(*p, "comment", "The " + p->name + " package");
      char pad[32];
      snprintf(pad, sizeof pad, "%*s",
               name_version.size() < 30 ? static_cast<int>(30 - name_version.size()) : 0, "");
      listing += name_version + pad + " " + comment + "\n";
    }
    write_all(1, listing);
    write_all(2, db.listing_stderr);
    if (!db.vanish_after_listing.empty() && unlink(db.vanish_after_listing.c_str()) != 0)
      die(74, "cannot remove " + db.vanish_after_listing + ": " + strerror(errno));
    return db.listing_exit;
  }

  bool record_form = (args.size() == 5 || (args.size() == 6 && args[4] == "--")) &&
                     args[0] == "info" && args[1] == "--raw-format" && args[2] == "json" &&
                     args[3] == "--raw";
  if (!record_form) usage();
  const std::string& name = args.back();
  if (args.size() == 5 && !name.empty() && name[0] == '-') usage();

  const Package* package = nullptr;
  for (const Package& p : db.packages) {
    if (p.name == name) package = &p;
  }
  Package made;
  if (!package && find_generated(db, name, &made)) package = &made;
  if (!package) {
    if (db.wrapped) write_all(1, "[]\n");
    die(1, "No package(s) matching " + name);
  }

  if (package->delay_ms > 0) sleep_ms(package->delay_ms);
  keep_busy(package->busy_ms);
  flood(package->flood);
  write_all(2, package->standard_error);
  if (package->has_stdout)
    write_all(1, package->standard_output);
  else if (package->exit_status == 0)
    write_all(1, record(db, *package));
  if (package->linger_ms > 0) {
    close(1);
    sleep_ms(package->linger_ms);
  }
  if (package->signal_number != 0) {
    signal(package->signal_number, SIG_DFL);
    raise(package->signal_number);
  }
  return package->exit_status;
}
