// The machine class a benchmark's figures belong to: the processor's model,
// the features the fast decoder's loops depend on, and the loop and batch
// width the decoder picks here. Figures from machines of different classes
// differ a lot, so every report names the class it was measured on.
#pragma once

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "codec/fast_decoder.h"

namespace quarnel::bench {

// The "model name" line of /proc/cpuinfo, or "unknown" where there is none.
inline std::string processorModel() {
  std::ifstream in("/proc/cpuinfo");
  const std::string key = "model name";
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(':');
    if (line.compare(0, key.size(), key) == 0 && colon != std::string::npos) {
      const std::size_t start = line.find_first_not_of(" \t", colon + 1);
      return start == std::string::npos ? "unknown" : line.substr(start);
    }
  }
  return "unknown";
}

// Each feature the loops depend on, as "name+" when present and "name-"
// when absent.
inline std::string processorFeatures() {
  std::string all;
#if defined(__x86_64__)
  __builtin_cpu_init();
  const struct {
    const char* name;
    bool present;
  } features[] = {
      {"avx2", __builtin_cpu_supports("avx2") != 0},
      {"bmi2", __builtin_cpu_supports("bmi2") != 0},
      {"avx512f", __builtin_cpu_supports("avx512f") != 0},
      {"avx512bw", __builtin_cpu_supports("avx512bw") != 0},
      {"avx512vbmi", __builtin_cpu_supports("avx512vbmi") != 0},
      {"gfni", __builtin_cpu_supports("gfni") != 0},
  };
  for (const auto& f : features) {
    if (!all.empty()) {
      all += ' ';
    }
    all += f.name;
    all += f.present ? '+' : '-';
  }
#else
  all = "not x86-64";
#endif
  return all;
}

// The loop the fast decoder runs here, as the README names it.
inline std::string fastLoopName() {
  const BestLoop best = bestLoop();
  std::string name = best.mapsAdvances ? "advance-map (AVX-512 VBMI)" : "portable";
  name += best.mirrorsBlocks ? ", 64-byte mirror (AVX-512 GFNI)" : ", 16-byte mirror";
  return name;
}

// Puts the class into the context of a benchmark program's report, where
// scripts/bench_report.py finds it.
inline void addMachineClassContext() {
  benchmark::AddCustomContext("processor_model", processorModel());
  benchmark::AddCustomContext("processor_features", processorFeatures());
  benchmark::AddCustomContext("fast_decoder_loop", fastLoopName());
  benchmark::AddCustomContext("batch_interleave", std::to_string(bestInterleave()));
}

}  // namespace quarnel::bench
