#!/usr/bin/python3
"""Joins the JSON output of the benchmark executables into one file and prints the short table
of the figures the project keeps goals for: the graph's redraw against the plotting libraries,
log reading against pandas and miller, and peak memory with a full screen memory.

    report.py --out results.json run1.json run2.json ...
"""
import argparse
import json
import os
import sys

GRAPH_DATA = ("smooth", "noisy", "steps")
GRAPH_DRAWERS = (("program_live", "program, live"), ("program_memory", "program, from memory"),
                 ("qcustomplot", "QCustomPlot"), ("qtcharts", "Qt Charts"))
PEERS = ("qcustomplot", "qtcharts")
MEMORY_GOAL_MB = 150
LOG_GOAL_VS_PANDAS = 2.0
GRAPH_GOAL_VS_PEER = 0.5


def load(paths):
    runs = {}
    for path in paths:
        with open(path) as f:
            runs[os.path.splitext(os.path.basename(path))[0]] = json.load(f)
    return runs


def runs_of(benchmarks, base):
    """The rows of benchmark `base`, whatever Google Benchmark appended to its name
    ("/repeats:3", "/iterations:5/manual_time"), leaving out failed ones."""
    return [b for b in benchmarks if not b.get("error_occurred")
            and (b.get("run_name") == base or b.get("run_name", "").startswith(base + "/"))]


def central(benchmarks, run_name):
    """The median of a repeated benchmark, else its one run; None when it is missing or failed."""
    rows = runs_of(benchmarks, run_name)
    for b in rows:
        if b.get("aggregate_name") == "median":
            return b
    plain = [b for b in rows if b.get("run_type") == "iteration"]
    return plain[0] if plain else None


def to_ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def graph_table(runs, lines, summary):
    bench = runs.get("graph_peers_bench", {}).get("benchmarks", [])
    if not bench:
        lines.append("Graph redraw: graph_peers_bench did not run (QCustomPlot or Qt Charts missing)")
        return
    lines.append("Full graph redraw, 22 x 32700 samples at 1920x1080 (median ms)")
    header = f"{'data':8}" + "".join(f"{label:>22}" for _, label in GRAPH_DRAWERS) + f"{'program / fastest peer':>25}"
    lines.append(header)
    worst = None
    summary["graph_redraw_ms"] = {}
    for data in GRAPH_DATA:
        times = {}
        for key, _ in GRAPH_DRAWERS:
            b = central(bench, f"GraphRedraw/{key}/{data}")
            times[key] = to_ms(b) if b else None
        summary["graph_redraw_ms"][data] = times
        peers = [times[p] for p in PEERS if times[p]]
        program = [times[k] for k in ("program_live", "program_memory") if times[k]]
        ratio = max(program) / min(peers) if peers and program else None
        if ratio is not None:
            worst = ratio if worst is None else max(worst, ratio)
        row = f"{data:8}" + "".join(f"{times[k]:22.1f}" if times[k] else f"{'-':>22}" for k, _ in GRAPH_DRAWERS)
        row += f"{ratio:25.3f}" if ratio is not None else f"{'-':>25}"
        lines.append(row)
    summary["graph_ratio_worst"] = worst
    met = worst is not None and worst <= GRAPH_GOAL_VS_PEER
    summary["graph_goal_met"] = met
    lines.append(f"goal: the program's slower redraw at most {GRAPH_GOAL_VS_PEER:g} x the fastest peer's: "
                 + (f"{'met' if met else 'NOT met'} (worst {worst:.3f})" if worst is not None else "not measured"))


def log_table(runs, lines, summary):
    bench = runs.get("log_peers_bench", {}).get("benchmarks", [])
    if not bench:
        lines.append("Log reading: log_peers_bench did not run")
        return
    rates = {}
    size_mb = None
    for key in ("program", "pandas", "miller"):
        b = central(bench, f"LogRead/{key}")
        if b:
            rates[key] = b["bytes_per_second"] / 1e6
            size_mb = b.get("MB", size_mb)
    lines.append(f"Log reading, 100000 records x 22 columns ({size_mb or 0:.1f} MB file)")
    lines.append(f"{'reader':10}{'MB/s':>10}{'program / it':>15}")
    for key in ("program", "pandas", "miller"):
        if key not in rates:
            lines.append(f"{key:10}{'-':>10}")
            continue
        ratio = rates["program"] / rates[key] if "program" in rates else None
        lines.append(f"{key:10}{rates[key]:10.1f}" + (f"{ratio:15.2f}" if ratio and key != "program" else ""))
    summary["log_MBps"] = rates
    met = "program" in rates and "pandas" in rates and rates["program"] >= LOG_GOAL_VS_PANDAS * rates["pandas"]
    summary["log_goal_met"] = met
    if "program" in rates and "pandas" in rates:
        lines.append(f"goal: at least {LOG_GOAL_VS_PANDAS:g} x pandas: {'met' if met else 'NOT met'} "
                     f"({rates['program'] / rates['pandas']:.2f} x)")
    else:
        lines.append("goal: at least 2 x pandas: not measured")


def memory_table(runs, lines, summary):
    bench = runs.get("memory_bench", {}).get("benchmarks", [])
    rows = [b for b in bench if "peak_rss_MB" in b and not b.get("error_occurred")]
    if not rows:
        lines.append("Peak memory: memory_bench did not run")
        return
    peak = rows[0]["peak_rss_MB"]
    summary["peak_rss_MB"] = peak
    summary["memory_goal_met"] = peak < MEMORY_GOAL_MB
    lines.append(f"Peak RSS with a full screen memory and display buffer: {peak:.1f} MB "
                 f"(goal under {MEMORY_GOAL_MB} MB: {'met' if peak < MEMORY_GOAL_MB else 'NOT met'})")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("runs", nargs="+")
    args = ap.parse_args()
    runs = load(args.runs)
    lines, summary = [], {}
    graph_table(runs, lines, summary)
    lines.append("")
    log_table(runs, lines, summary)
    lines.append("")
    memory_table(runs, lines, summary)
    context = next(iter(runs.values()), {}).get("context", {})
    with open(args.out, "w") as f:
        json.dump({"context": context, "summary": summary, "table": lines,
                   "runs": {k: v.get("benchmarks", []) for k, v in runs.items()}}, f, indent=1)
    print("\n".join(lines))
    print(f"\nall figures: {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
