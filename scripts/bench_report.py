#!/usr/bin/env python3
"""Prints the ratios of scripts/bench.sh from Google Benchmark JSON files.

Each ratio is taken per repetition (repetition i of one benchmark against
repetition i of the other, from the same run with random interleaving), and
given as the median and the range (lowest to highest) over the repetitions,
beside each benchmark's own median. Each table's header names the machine
class the figures were measured on, from the context the benchmark
programs record (bench/machine_class.h): figures differ a lot between
classes.

Usage: bench_report.py DECODER_JSON WHOLE_FILE_JSON...
"""
import json
import statistics
import sys


def load_class(paths):
    """The machine class in the first file's context that records one."""
    for path in paths:
        with open(path) as f:
            context = json.load(f).get("context", {})
        if "processor_model" in context:
            return describe_class(context)
    return "a machine whose class was not recorded"


def describe_class(context):
    features = dict((f[:-1], f[-1] == "+")
                    for f in context.get("processor_features", "").split())
    if features.get("avx512vbmi") and features.get("gfni"):
        kind = "AVX-512 VBMI and GFNI"
    elif features.get("avx2") and features.get("bmi2") and not features.get("avx512f"):
        kind = "AVX2 and BMI2, no AVX-512"
    else:
        kind = context.get("processor_features", "features not recorded")
    return "%s with %s (fast decoder loop: %s; batch interleave %s)" % (
        context["processor_model"], kind, context.get("fast_decoder_loop", "?"),
        context.get("batch_interleave", "?"))


def load_runs(paths):
    """Maps run name to its list of iterations, ordered by repetition."""
    runs = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("run_type") != "iteration" or b.get("error_occurred"):
                    continue
                runs.setdefault(b["run_name"], []).append(b)
    for name in runs:
        runs[name].sort(key=lambda b: b.get("repetition_index", 0))
    return runs


def spread(values, form="%.2f"):
    return (form + " (" + form + "-" + form + ")") % (statistics.median(values), min(values),
                                                      max(values))


def paired(runs, a, b, measure):
    """measure(run_a, run_b) for each repetition both have."""
    if a not in runs or b not in runs:
        return None
    return [measure(x, y) for x, y in zip(runs[a], runs[b])]


def speed_ratio(x, y):
    return x["bytes_per_second"] / y["bytes_per_second"]


def time_ratio(x, y):
    return x["real_time"] / y["real_time"]


def report_decoders(runs, machine):
    corpora = []
    for name in runs:
        parts = name.split("/")
        if len(parts) == 3 and parts[0] == "decode" and parts[1] not in corpora:
            corpora.append(parts[1])
    if not corpora:
        return
    repetitions = max(len(v) for k, v in runs.items() if k.startswith("decode/"))
    print("decoder, MB/s of output, median (lowest-highest) over %d repetitions,"
          " pinned to one core, on %s" % (repetitions, machine))
    print("%-9s %-20s %-20s %-20s %-22s %-20s" %
          ("corpus", "fast", "zstd -19 blocks", "lz4 -12 blocks", "fast / zstd", "fast / lz4"))
    for corpus in corpora:
        def mbs(decoder):
            name = "decode/%s/%s" % (corpus, decoder)
            if name not in runs:
                return "-"
            return spread([r["bytes_per_second"] / 1e6 for r in runs[name]], "%.0f")
        def ratio(other):
            values = paired(runs, "decode/%s/fast" % corpus, "decode/%s/%s" % (corpus, other),
                            speed_ratio)
            return spread(values) if values else "-"
        print("%-9s %-20s %-20s %-20s %-22s %-20s" %
              (corpus, mbs("fast"), mbs("zstd"), mbs("lz4"), ratio("zstd"), ratio("lz4")))
    for corpus in corpora:
        values = paired(runs, "decode/%s/fast" % corpus, "decode/%s/reference" % corpus,
                        speed_ratio)
        if values:
            print("  %s: fast / bit-at-a-time reference %s" % (corpus, spread(values)))
    for corpus in corpora:
        values = paired(runs, "decode/%s/portable" % corpus, "decode/%s/zstd" % corpus,
                        speed_ratio)
        if values:
            print("  %s: the portable loop on this machine (near what machines without"
                  " AVX-512 VBMI run) / zstd %s" % (corpus, spread(values)))


def report_whole_file(runs, machine):
    tests = sorted((int(n.split("threads:")[1].split("/")[0]), n)
                   for n in runs if n.startswith("packTest/threads:"))
    creates = sorted((int(n.split("threads:")[1].split("/")[0]), n)
                     for n in runs if n.startswith("packCreate/threads:"))
    if not tests and not creates:
        return
    print()
    print("whole process, time ratios, median (lowest-highest) over the repetitions, on %s"
          % machine)
    one = dict(tests).get(1)
    for tool in ("lz4Test/real_time", "zstdTest/real_time"):
        values = paired(runs, one, tool, time_ratio) if one else None
        if values:
            print("  quarnel-pack test -T 1 time / %s -t time: %s" %
                  (tool.split("Test")[0], spread(values)))
    extract = "packExtract/real_time"
    for tool in ("lz4Decompress/real_time", "zstdDecompress/real_time"):
        values = paired(runs, extract, tool, time_ratio)
        if values:
            print("  quarnel-pack extract -c -T 1 time / %s -dc time: %s" %
                  (tool.split("Decompress")[0], spread(values)))
    for label, series in (("test", tests), ("create", creates)):
        if not series or series[0][0] != 1:
            continue
        for threads, name in series[1:]:
            values = paired(runs, series[0][1], name, time_ratio)
            print("  quarnel-pack %s, %2d threads: %s times as fast as -T 1" %
                  (label, threads, spread(values)))


def main():
    runs = load_runs(sys.argv[1:])
    machine = load_class(sys.argv[1:])
    report_decoders(runs, machine)
    report_whole_file(runs, machine)


if __name__ == "__main__":
    main()
