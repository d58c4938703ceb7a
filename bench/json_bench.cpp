// SPDX-License-Identifier: BSD-2-Clause
// The JSON reader beside RapidJSON's validating SAX reader and simdjson, on
// the same bytes: a typical record, a 20 MB record with a large "files"
// member, and deep nesting; the 20 MB record also as pkgdot reads it from a
// pipe, in pieces of 64 KB. PKGDOT_BENCH_RECORD=FILE adds a fourth input,
// that file's bytes.

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "benchmark/benchmark.h"
#include "json_reader.h"
#include "rapidjson/memorystream.h"
#include "rapidjson/reader.h"
#include "simdjson.h"
#include "utf8.h"

namespace {

std::string record(int files) {
  std::string text =
      "{\n    \"name\": \"gettext-runtime\",\n    \"origin\": \"devel/gettext-runtime\",\n"
      "    \"version\": \"0.22_1\",\n    \"comment\": \"GNU gettext runtime libraries and "
      "programs\",\n    \"maintainer\": \"tijl@FreeBSD.org\",\n    \"www\": "
      "\"https://www.gnu.org/software/gettext/\",\n    \"abi\": \"dragonfly:6.4:x86:64\",\n"
      "    \"arch\": \"dragonfly:6.4:x86:64\",\n    \"prefix\": \"/usr/local\",\n"
      "    \"flatsize\": 1867254,\n    \"licenselogic\": \"single\",\n    \"licenses\": [\n"
      "        \"LGPL21\"\n    ],\n    \"desc\": \"GNU gettext runtime libraries and "
      "programs.\\n\\nThe \\\"runtime\\\" part, \\u00e9.\",\n    \"deps\": {\n"
      "        \"indexinfo\": {\n            \"origin\": \"print/indexinfo\",\n"
      "            \"version\": \"0.3.1\"\n        },\n        \"libiconv\": {\n"
      "            \"origin\": \"converters/libiconv\",\n            \"version\": \"1.17\"\n"
      "        }\n    },\n    \"categories\": [\n        \"devel\"\n    ],\n"
      "    \"options\": {},\n    \"annotations\": {\n        \"repo_type\": \"binary\",\n"
      "        \"repository\": \"Avalon\"\n    },\n    \"files\": {";
  for (int i = 0; i < files; ++i) {
    text += i ? ",\n" : "\n";
    text += "        \"/usr/local/share/locale/l" + std::to_string(i) +
            "/LC_MESSAGES/gettext-runtime.mo\": "
            "\"1$4f0a3c1b2d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a\"";
  }
  return text + "\n    }\n}";
}

// PKGDOT_BENCH_SMALL in the environment shrinks every input to a few
// hundred bytes: a check that the benchmark runs, not a measurement.
bool small_inputs() {
  const char* small = getenv("PKGDOT_BENCH_SMALL");
  return small && *small;
}

std::string deep_nesting(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i) text += ",";
    text += std::string(100, '[') + "1" + std::string(100, ']');
  }
  return text + "]";
}

std::string file_input() {
  const char* path = getenv("PKGDOT_BENCH_RECORD");
  if (!path || !*path) return "";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

const std::string& input(int which) {
  static const bool small = small_inputs();
  static const std::string inputs[] = {record(12), record(small ? 2 : 170000),
                                       deep_nesting(small ? 2 : 20000), file_input()};
  return inputs[which];
}

// The inputs to run: the three built ones, and the file when there is one.
void inputs(benchmark::internal::Benchmark* benchmark) {
  benchmark->DenseRange(0, 2);
  const char* path = getenv("PKGDOT_BENCH_RECORD");
  if (path && *path) benchmark->Arg(3);
}

void label(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  static const char* names[] = {"record 2 KB", "record 20 MB", "deep nesting", "record file"};
  state.SetLabel(std::string(names[state.range(0)]) + ", " + std::to_string(text.size()) +
                 " bytes");
}

void BM_pkgdot_read(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    JsonRecord record;
    JsonError error;
    if (!read_json_record(text, &record, &error)) state.SkipWithError("rejected");
    benchmark::DoNotOptimize(record);
  }
  label(state, text);
}

// What a record costs pkgdot in all: the UTF-8 check of the child's output,
// then the reader.
void BM_pkgdot_decode_and_read(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  std::string output = text;
  for (auto _ : state) {
    // Valid output comes back as the same buffer, as in pkgdot: no copy.
    std::string decoded = decode_lossy(std::move(output));
    JsonRecord record;
    JsonError error;
    if (!read_json_record(decoded, &record, &error)) state.SkipWithError("rejected");
    benchmark::DoNotOptimize(record);
    output = std::move(decoded);
  }
  label(state, text);
}

// As pkgdot reads a record from the pipe: 64 KB at a time through the
// lossy decoding into the reader, none of it held.
void BM_pkgdot_decode_and_read_in_pieces(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  const size_t piece = 65536;
  for (auto _ : state) {
    JsonReader reader;
    LossyDecoder decoder([&reader](const char* bytes, size_t size) { reader.feed(bytes, size); });
    for (size_t at = 0; at < text.size(); at += piece)
      decoder.decode(text.data() + at, std::min(piece, text.size() - at));
    decoder.finish();
    JsonRecord record;
    JsonError error;
    if (!reader.finish(&record, &error)) state.SkipWithError("rejected");
    benchmark::DoNotOptimize(record);
  }
  label(state, text);
}

void BM_rapidjson_validating_sax(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    if (reader
            .Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(stream,
                                                                                           handler)
            .IsError())
      state.SkipWithError("rejected");
  }
  label(state, text);
}

void BM_simdjson_dom(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element element;
    if (parser.parse(padded).get(element) != simdjson::SUCCESS) state.SkipWithError("rejected");
    benchmark::DoNotOptimize(element);
  }
  label(state, text);
}

BENCHMARK(BM_pkgdot_read)->Apply(inputs);
BENCHMARK(BM_pkgdot_decode_and_read)->Apply(inputs);
BENCHMARK(BM_pkgdot_decode_and_read_in_pieces)->Apply(inputs);
BENCHMARK(BM_rapidjson_validating_sax)->Apply(inputs);
BENCHMARK(BM_simdjson_dom)->Apply(inputs);

}  // namespace

BENCHMARK_MAIN();
