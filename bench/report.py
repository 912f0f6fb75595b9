#!/usr/bin/python3
"""Joins the JSON output of the benchmark executables into one file, prints the table of every
figure the project keeps a goal for, and exits 1 when a benchmark failed (an executable that did
not finish, a benchmark that reported an error), a figure is missing or a goal is not met.

    report.py --out results.json [--failed NAME ...] run1.json run2.json ...

--failed names executables that exited non-zero or wrote no output.
"""
import argparse
import json
import os
import sys
import time

GRAPH_DATA = ("smooth", "noisy", "steps")
GRAPH_DRAWERS = (("program_live", "program, live"), ("program_memory", "program, from memory"),
                 ("qcustomplot", "QCustomPlot"), ("qtcharts", "Qt Charts"))
PEERS = ("qcustomplot", "qtcharts")
MEMORY_GOAL_MB = 150
# Opening a file costs at most its size and a fifth above what the process held before.
LARGE_LOG_GOAL_VS_SIZE = 1.2
LOG_GOAL_VS_PANDAS = 3.0
GRAPH_GOAL_VS_PEER = 0.3
# graph_bench: its data argument 0 smooth, 1 noisy (defeats the thinning); 2, full swing, has no goal.
REDRAW_GOAL_MS = {0: 8.0, 1: 40.0}
SCROLL_GOAL_MS = 16.0
READ_GOAL_MBPS = 200.0
APPEND_GROWTH_LIMIT = 2.0
SAMPLING_WRITE_GOAL_MS = 1.0  # longest data line's or audit entry's write on the sampling thread, 2.5-s sync
PTY_CYCLE_RANGE = (1.00, 1.05)
BRIDGE_GOAL_VS_WIRE = 1.10
# ser2net by default holds what the line gives it until the line has been quiet for two character
# times (at least 1 ms) before it sends it on: after each reply's last byte, the reader waits that
# long whoever it is. That hold is the bridge's, not the program's, so it joins the wire's time.
BRIDGE_HOLD_MS = max(1.0, 2 * 10 / 9600 * 1000)
BRIDGE_BYTEWISE_GOAL_VS_PTY = 1.10
IDLE_CPU_GOAL_PERCENT = 1.0
CYCLE_SLOTS = (8, 22)
# An operator's click during a poll exchange reaches the wire within the rest of that exchange;
# a box left standing holds the cycles no longer than the clock's own slack.
CLICK_SLACK_MS = 50.0
GAP_SLACK_MS = 50.0
# The screen stays live while the program waits for the unit: a key shows at once, a window asked
# for comes on screen at once; what waits for the link runs within the rest of one exchange, and a
# scan's own Cancel ends it within the probe under way.
KEY_TO_SCREEN_P99_GOAL_MS = 50.0
SHORTCUT_TO_SCREEN_GOAL_MS = 100.0
WINDOW_KEY_TO_SCREEN_GOAL_MS = 100.0
PAUSE_COMMIT_SLACK_MS = 50.0
CANCEL_SLACK_MS = 50.0
# A tool window that reads the unit is on screen before its reads (only the first may be on the
# wire when it paints) and reads every value afterwards; its Esc closes it within one exchange.
TUNE_KEY_TO_SCREEN_GOAL_MS = 100.0
TUNE_READS_BEFORE_SCREEN = 1
ESC_SLACK_MS = 50.0


class Goals:
    """The goal rows of the table; each is met, not met, or not measured (which fails too)."""

    def __init__(self):
        self.rows = []

    def add(self, figure, value, goal, met):
        """value: the figure as text, or None when it was not measured."""
        state = "not measured" if value is None else ("met" if met else "NOT met")
        self.rows.append((figure, value if value is not None else "-", goal, state))

    def failures(self):
        return [r for r in self.rows if r[3] != "met"]

    def markdown(self):
        out = ["| Figure | Measured | Goal | Result |", "| --- | --- | --- | --- |"]
        out += [f"| {f} | {v} | {g} | {r} |" for f, v, g, r in self.rows]
        return out

    def lines(self):
        w = [max(len(r[i]) for r in self.rows + [("figure", "measured", "goal", "")]) for i in range(3)]
        out = [f"{'figure':{w[0]}}  {'measured':>{w[1]}}  {'goal':{w[2]}}  result",
               f"{'-' * w[0]}  {'-' * w[1]}  {'-' * w[2]}  ------"]
        for figure, value, goal, state in self.rows:
            out.append(f"{figure:{w[0]}}  {value:>{w[1]}}  {goal:{w[2]}}  {state}")
        return out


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


def bench_of(runs, name):
    return runs.get(name, {}).get("benchmarks", [])


def errors(runs):
    """Every benchmark that reported an error, as "executable: name: message"."""
    out = []
    for exe, run in runs.items():
        for b in run.get("benchmarks", []):
            if b.get("error_occurred"):
                out.append(f"{exe}: {b.get('name')}: {b.get('error_message', 'error')}")
    return out


def graph_table(runs, lines, summary, goals):
    bench = bench_of(runs, "graph_peers_bench")
    if not bench:
        lines.append("Graph redraw: graph_peers_bench did not run (QCustomPlot or Qt Charts missing)")
        goals.add("redraw vs fastest peer (worst data)", None, f"<= {GRAPH_GOAL_VS_PEER:g} x", False)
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
        goals.add(f"redraw vs fastest peer, {data}", f"{ratio:.3f} x" if ratio is not None else None,
                  f"<= {GRAPH_GOAL_VS_PEER:g} x", ratio is not None and ratio <= GRAPH_GOAL_VS_PEER)
    summary["graph_ratio_worst"] = worst
    summary["graph_goal_met"] = worst is not None and worst <= GRAPH_GOAL_VS_PEER


def redraw_goals(runs, summary, goals):
    bench = bench_of(runs, "graph_bench")
    names = {0: "smooth", 1: "noisy", 2: "full swing"}
    summary["redraw_ms"] = {}
    for kind, label in (("BM_LiveRedraw", "live"), ("BM_MemoryRedraw", "from memory")):
        for data, goal in REDRAW_GOAL_MS.items():
            b = central(bench, f"{kind}/data:{data}")
            ms = to_ms(b) if b else None
            summary["redraw_ms"][f"{label}/{names[data]}"] = ms
            goals.add(f"redraw {label}, {names[data]}", f"{ms:.1f} ms" if ms is not None else None,
                      f"< {goal:g} ms", ms is not None and ms < goal)
    b = central(bench, "BM_ScrollStep")
    ms = to_ms(b) if b else None
    summary["scroll_step_ms"] = ms
    goals.add("scroll step", f"{ms:.1f} ms" if ms is not None else None, f"< {SCROLL_GOAL_MS:g} ms",
              ms is not None and ms < SCROLL_GOAL_MS)


def log_table(runs, lines, summary, goals):
    bench = bench_of(runs, "log_peers_bench")
    rates = {}
    size_mb = None
    for key in ("program", "pandas", "miller"):
        b = central(bench, f"LogRead/{key}")
        if b and b.get("bytes_per_second"):
            rates[key] = b["bytes_per_second"] / 1e6
            size_mb = b.get("MB", size_mb)
    summary["log_MBps"] = rates
    if not bench:
        lines.append("Log reading: log_peers_bench did not run")
    else:
        lines.append(f"Log reading, 100000 records x 22 columns ({size_mb or 0:.1f} MB file)")
        lines.append(f"{'reader':10}{'MB/s':>10}{'program / it':>15}")
        for key in ("program", "pandas", "miller"):
            if key not in rates:
                lines.append(f"{key:10}{'-':>10}")
                continue
            ratio = rates["program"] / rates[key] if "program" in rates else None
            lines.append(f"{key:10}{rates[key]:10.1f}" + (f"{ratio:15.2f}" if ratio and key != "program" else ""))
    ratio = rates["program"] / rates["pandas"] if "program" in rates and "pandas" in rates else None
    summary["log_goal_met"] = ratio is not None and ratio >= LOG_GOAL_VS_PANDAS
    goals.add("log reading vs pandas", f"{ratio:.2f} x" if ratio is not None else None,
              f">= {LOG_GOAL_VS_PANDAS:g} x", summary["log_goal_met"])

    own = bench_of(runs, "log_bench")
    for name, label in (("BM_OpenAndReadAll/enciphered:0", "open and read a log"),
                        ("BM_OpenAndReadAll/enciphered:1", "open and read an enciphered log"),
                        ("BM_ReadRecords", "read records")):
        b = central(own, name)
        mbps = b["bytes_per_second"] / 1e6 if b and b.get("bytes_per_second") else None
        goals.add(label, f"{mbps:.0f} MB/s" if mbps is not None else None, f">= {READ_GOAL_MBPS:g} MB/s",
                  mbps is not None and mbps >= READ_GOAL_MBPS)
    for enciphered in (0, 1):
        fresh = central(own, f"BM_AppendDataLine/enciphered:{enciphered}/weekLog:0")
        week = central(own, f"BM_AppendDataLine/enciphered:{enciphered}/weekLog:1")
        growth = to_ms(week) / to_ms(fresh) if fresh and week and to_ms(fresh) > 0 else None
        label = "appending a line" + (", enciphered" if enciphered else "") + ": week-long log vs new"
        goals.add(label, f"{growth:.2f} x" if growth is not None else None, f"<= {APPEND_GROWTH_LIMIT:g} x",
                  growth is not None and growth <= APPEND_GROWTH_LIMIT)
    slow = central(own, "BM_WriteOnSamplingThreadWithSlowSync")
    longest = slow.get("longest_write_on_sampling_thread_ms") if slow else None
    summary["longest_write_on_sampling_thread_ms"] = longest
    goals.add("longest write on the sampling thread, 2.5-s sync", f"{longest:.3f} ms" if longest is not None else None,
              f"< {SAMPLING_WRITE_GOAL_MS:g} ms", longest is not None and longest < SAMPLING_WRITE_GOAL_MS)


def memory_table(runs, lines, summary, goals):
    bench = bench_of(runs, "memory_bench")
    rows = [b for b in bench if "peak_rss_MB" in b and not b.get("error_occurred")]
    peak = rows[0]["peak_rss_MB"] if rows else None
    summary["peak_rss_MB"] = peak
    summary["memory_goal_met"] = peak is not None and peak < MEMORY_GOAL_MB
    if peak is None:
        lines.append("Peak memory: memory_bench did not run")
    else:
        lines.append(f"Peak RSS with a full screen memory and display buffer: {peak:.1f} MB")
    goals.add("peak memory, graph at its largest", f"{peak:.1f} MB" if peak is not None else None,
              f"< {MEMORY_GOAL_MB} MB", summary["memory_goal_met"])
    files = bench_of(runs, "file_memory_bench")
    bomb = central(files, "BM_PeakRssOpeningZeroPackage")
    peak = bomb.get("peak_rss_MB") if bomb else None
    refused = bool(bomb.get("refused")) if bomb else False
    summary["package_bomb_peak_rss_MB"] = peak
    if bomb:
        lines.append(f"Opening a package of {bomb['packed_MB']:.1f} MB whose entry is {bomb['entry_MB']:.0f} MB of zeros: "
                     f"{'refused' if refused else 'NOT refused'}, peak RSS {peak:.1f} MB (idle {bomb['idle_rss_MB']:.1f} MB)")
    goals.add("peak memory, package with a 600 MB entry of zeros",
              f"{peak:.1f} MB{'' if refused else ', not refused'}" if peak is not None else None,
              f"refused, < {MEMORY_GOAL_MB} MB", peak is not None and refused and peak < MEMORY_GOAL_MB)
    for arg, what in ((0, "its central directory"), (1, "its local header"), (2, "both headers")):
        lying = central(files, f"BM_PeakRssOpeningLyingPackage/lying:{arg}")
        peak = lying.get("peak_rss_MB") if lying else None
        refused = bool(lying.get("refused")) if lying else False
        summary[f"lying_package_{arg}_peak_rss_MB"] = peak
        if lying:
            lines.append(f"Opening a package of {lying['packed_MB']:.1f} MB holding {lying['entry_MB']:.0f} MB of zeros, "
                         f"false sizes in {what}: {'refused' if refused else 'NOT refused'}, peak RSS {peak:.1f} MB")
        goals.add(f"peak memory, package stating false sizes in {what}",
                  f"{peak:.1f} MB{'' if refused else ', not refused'}" if peak is not None else None,
                  f"refused, < {MEMORY_GOAL_MB} MB", peak is not None and refused and peak < MEMORY_GOAL_MB)
    log = central(files, "BM_PeakRssOpeningLargeLog")
    if log:
        goal = LARGE_LOG_GOAL_VS_SIZE * log["file_MB"] + log["idle_rss_MB"]
        summary["large_log_peak_rss_MB"] = {k: log.get(k) for k in ("peak_rss_MB", "idle_rss_MB", "file_MB")}
        lines.append(f"Opening a log of {log['file_MB']:.0f} MB: peak RSS {log['peak_rss_MB']:.1f} MB "
                     f"(idle {log['idle_rss_MB']:.1f} MB, {log['peak_over_idle_per_file_MB']:.2f} x the file above idle)")
        goals.add("peak memory, opening a 200 MB log", f"{log['peak_rss_MB']:.1f} MB",
                  f"< {LARGE_LOG_GOAL_VS_SIZE:g} x size + idle ({goal:.0f} MB)", log["peak_rss_MB"] < goal)
    else:
        goals.add("peak memory, opening a 200 MB log", None, f"< {LARGE_LOG_GOAL_VS_SIZE:g} x size + idle", False)
    audit = bench_of(runs, "audit_bench")
    for arg, what in ((0, "a 3-million-row audit trail file"), (1, "a 2-million-row audit trail file on one busy core")):
        b = central(audit, f"BM_ReadAuditFile/one_loaded_core:{arg}")
        peak = b.get("peak_rss_MB") if b else None
        read = bool(b.get("read")) if b else False
        summary[f"audit_read_{arg}"] = {k: b.get(k) for k in ("rows", "file_MB", "peak_rss_MB", "read")} if b else None
        if b:
            lines.append(f"Reading {what} ({b['file_MB']:.0f} MB): {'read whole' if read else 'NOT read'} "
                         f"in {to_ms(b) / 1000:.1f} s, peak RSS {peak:.1f} MB (idle {b['idle_rss_MB']:.1f} MB)")
        goals.add(f"reading {what}", f"{peak:.1f} MB{'' if read else ', not read'}" if peak is not None else None,
                  f"read whole, < {MEMORY_GOAL_MB} MB", peak is not None and read and peak < MEMORY_GOAL_MB)
    for arg, what in ((0, "a 3-million-row audit trail file"), (1, "a 2-million-row audit trail file on one busy core")):
        b = central(audit, f"BM_ViewAuditFile/one_loaded_core:{arg}")
        peak = b.get("peak_rss_MB") if b else None
        read = bool(b.get("read")) if b else False
        summary[f"audit_view_{arg}"] = {k: b.get(k) for k in ("rows", "file_MB", "peak_rss_MB", "idle_rss_MB", "read")} if b else None
        if b:
            lines.append(f"The audit viewer opening {what} ({b['file_MB']:.0f} MB): "
                         f"{'every row listed' if read else 'NOT listed whole'} in {to_ms(b) / 1000:.1f} s, "
                         f"peak RSS {peak:.1f} MB (idle {b['idle_rss_MB']:.1f} MB)")
        goals.add(f"peak memory, audit viewer opening {what}",
                  f"{peak:.1f} MB{'' if read else ', not listed'}" if peak is not None else None,
                  f"listed whole, < {MEMORY_GOAL_MB} MB", peak is not None and read and peak < MEMORY_GOAL_MB)
    b = central(bench_of(runs, "cycle_bench"), "BM_ProgramPeakRss")
    program = b.get("peak_rss_mb") if b else None
    summary["program_peak_rss_MB"] = program
    goals.add("peak memory, whole program, full screen memory", f"{program:.1f} MB" if program is not None else None,
              f"< {MEMORY_GOAL_MB} MB", program is not None and program < MEMORY_GOAL_MB)


def cycle_table(runs, lines, summary, goals):
    bench = bench_of(runs, "cycle_bench")
    cycles = {}
    for slots in CYCLE_SLOTS:
        cycles[("pty", slots)] = central(bench, f"BM_CycleOverPacedPty/slots:{slots}")
        for delay in (1, 0):
            cycles[(f"bridge{delay}", slots)] = central(bench, f"BM_CycleOverSerialBridge/slots:{slots}/chardelay:{delay}")
    labels = {"pty": "paced pty", "bridge1": "ser2net, default character delay",
              "bridge0": "ser2net, byte by byte (chardelay false)"}
    lines.append("Polling cycle at 9600 8N1 (mean ms; wire = the bytes that crossed the line, 10 bits each)")
    lines.append(f"{'path':42}{'slots':>6}{'cycle':>10}{'wire':>10}{'x wire':>9}")
    summary["cycles"] = {}
    for (path, slots), b in sorted(cycles.items(), key=lambda kv: (kv[0][1], kv[0][0] != "pty", kv[0][0])):
        if b is None:
            lines.append(f"{labels[path]:42}{slots:6}{'-':>10}{'-':>10}{'-':>9}")
            continue
        summary["cycles"][f"{path}/{slots}"] = {k: b.get(k) for k in ("cycle_ms", "wire_ms", "cycle_over_wire", "commands")}
        lines.append(f"{labels[path]:42}{slots:6}{b['cycle_ms']:10.1f}{b['wire_ms']:10.1f}{b['cycle_over_wire']:9.3f}")
    for slots in CYCLE_SLOTS:
        pty = cycles[("pty", slots)]
        r = pty["cycle_over_wire"] if pty else None
        lo, hi = PTY_CYCLE_RANGE
        goals.add(f"cycle, {slots} slots, paced pty", f"{r:.3f} x wire" if r is not None else None,
                  f"{lo:.2f}-{hi:.2f} x wire", r is not None and lo <= r <= hi)
        b = cycles[("bridge1", slots)]
        floor = b["wire_ms"] + b["commands"] * BRIDGE_HOLD_MS if b and b.get("commands") else None
        r = b["cycle_ms"] / floor if floor else None
        goals.add(f"cycle, {slots} slots, ser2net default", f"{r:.3f} x wire+hold" if r is not None else None,
                  f"<= {BRIDGE_GOAL_VS_WIRE:.2f} x wire+hold", r is not None and r <= BRIDGE_GOAL_VS_WIRE)
        b = cycles[("bridge0", slots)]
        r = b["cycle_ms"] / pty["cycle_ms"] if b and pty and pty["cycle_ms"] > 0 else None
        goals.add(f"cycle, {slots} slots, ser2net byte by byte", f"{r:.3f} x pty" if r is not None else None,
                  f"<= {BRIDGE_BYTEWISE_GOAL_VS_PTY:.2f} x pty cycle", r is not None and r <= BRIDGE_BYTEWISE_GOAL_VS_PTY)

    idle = [b for b in runs_of(bench, "BM_VantrelIdleCpu") if "cpu_percent" in b]
    cpu = idle[0]["cpu_percent"] if idle else None
    summary["idle_cpu_percent"] = cpu
    if idle:
        lines.append(f"vantrel polling every 2 s: {cpu:.2f} % of a core over {idle[0].get('cycles', 0):.0f} cycles, "
                     f"peak RSS {idle[0].get('peak_rss_mb', 0):.1f} MB")
    goals.add("idle CPU of the running program", f"{cpu:.2f} %" if cpu is not None else None,
              f"< {IDLE_CPU_GOAL_PERCENT:g} % of a core", cpu is not None and cpu < IDLE_CPU_GOAL_PERCENT)


def key_to_screen_figure(serial):
    """Keys typed into a box during a poll exchange, over TCP or over a serial line."""
    over = "serial " if serial else ""
    return dict(
        summary="key_to_screen_serial" if serial else "key_to_screen",
        counters=("key_to_screen_p99_ms", "key_to_screen_max_ms", "key_to_screen_mean_ms", "keys", "latency_ms"),
        line=lambda b: (f"key typed into a box during a {over}poll exchange to the box on screen, "
                        f"{b['latency_ms']:.0f} ms latency: p99 {b['key_to_screen_p99_ms']:.1f} ms, "
                        f"max {b['key_to_screen_max_ms']:.1f} ms, mean {b['key_to_screen_mean_ms']:.1f} ms "
                        f"over {b['keys']:.0f} keys"),
        unmeasured=f"key during a {over}poll exchange to the screen",
        figure=f"key during a {over}poll exchange to the screen, p99", worst="key_to_screen_p99_ms", digits=1,
        goal=f"<= {KEY_TO_SCREEN_P99_GOAL_MS:g} ms", limit=KEY_TO_SCREEN_P99_GOAL_MS)


def window_key_figure(serial):
    """F12 while a reply is slow to come, over TCP or over a serial line, to its window on screen."""
    over = "serial " if serial else ""
    return dict(
        summary="window_key_to_screen_serial" if serial else "window_key_to_screen",
        counters=("window_key_to_screen_max_ms", "window_key_to_screen_mean_ms", "reply_ms"),
        line=lambda b: (f"F12 during a {b['reply_ms'] / 1000:.1f}-s {over}reply to the command-line window on "
                        f"screen: max {b['window_key_to_screen_max_ms']:.1f} ms, "
                        f"mean {b['window_key_to_screen_mean_ms']:.1f} ms"),
        unmeasured=f"F12 during a slow {over}reply",
        figure=f"F12 during a 1.4-s {over}reply to its window", worst="window_key_to_screen_max_ms", digits=1,
        goal=f"<= {WINDOW_KEY_TO_SCREEN_GOAL_MS:g} ms", limit=WINDOW_KEY_TO_SCREEN_GOAL_MS)


# The response figures of one benchmark run each: where the summary keeps its counters, the line
# it prints, and the counter judged against its goal. A goal that depends on the run (one exchange,
# one probe) shows the limit it came to.
RESPONSE_FIGURES = {
    "BM_ClickDuringPollToWire": dict(
        summary="click_to_wire",
        counters=("click_to_wire_max_ms", "click_to_wire_mean_ms", "exchange_ms", "latency_ms"),
        line=lambda b: (f"click during a poll exchange to its command on the wire, {b['latency_ms']:.0f} ms latency: "
                        f"max {b['click_to_wire_max_ms']:.0f} ms, mean {b['click_to_wire_mean_ms']:.0f} ms "
                        f"(one exchange {b['exchange_ms']:.0f} ms)"),
        unmeasured="click during a poll exchange",
        figure="click during a poll exchange to the wire", worst="click_to_wire_max_ms", digits=0,
        goal=f"<= one exchange + {CLICK_SLACK_MS:g} ms", limit=lambda b: b["exchange_ms"] + CLICK_SLACK_MS),
    "BM_KeyToScreenDuringExchange/serial:0": key_to_screen_figure(serial=False),
    "BM_KeyToScreenDuringExchange/serial:1": key_to_screen_figure(serial=True),
    "BM_CurrentDataShortcutDuringCycle": dict(
        summary="shortcut_to_screen",
        counters=("shortcut_to_screen_max_ms", "shortcut_to_screen_mean_ms", "latency_ms"),
        line=lambda b: (f"Ctrl+D during a poll cycle to Current Data on screen, {b['latency_ms']:.0f} ms latency: "
                        f"max {b['shortcut_to_screen_max_ms']:.1f} ms, mean {b['shortcut_to_screen_mean_ms']:.1f} ms"),
        unmeasured="Ctrl+D during a poll cycle",
        figure="Ctrl+D during a poll cycle to Current Data on screen", worst="shortcut_to_screen_max_ms", digits=1,
        goal=f"<= {SHORTCUT_TO_SCREEN_GOAL_MS:g} ms", limit=SHORTCUT_TO_SCREEN_GOAL_MS),
    "BM_WindowKeyDuringSlowReply/serial:0": window_key_figure(serial=False),
    "BM_WindowKeyDuringSlowReply/serial:1": window_key_figure(serial=True),
    "BM_CommitDuringRequeryPauseToWire": dict(
        summary="pause_commit_to_wire",
        counters=("pause_commit_to_wire_max_ms", "pause_commit_to_wire_mean_ms", "exchange_ms", "latency_ms", "commits",
                  "written_inside_pause"),
        line=lambda b: (f"commit during a re-query pause to its command on the wire, {b['latency_ms']:.0f} ms latency: "
                        f"max {b['pause_commit_to_wire_max_ms']:.0f} ms, mean {b['pause_commit_to_wire_mean_ms']:.0f} ms "
                        f"(one exchange {b['exchange_ms']:.0f} ms; {b['written_inside_pause']:.0f} of "
                        f"{b['commits']:.0f} written inside the pause)"),
        unmeasured="commit during a re-query pause",
        figure="commit during a re-query pause to the wire", worst="pause_commit_to_wire_max_ms", digits=0,
        goal=f"<= one exchange + {PAUSE_COMMIT_SLACK_MS:g} ms", limit=lambda b: b["exchange_ms"] + PAUSE_COMMIT_SLACK_MS),
    "BM_CancelDuringScanOfSilentPorts": dict(
        summary="cancel_during_scan",
        counters=("cancel_to_end_max_ms", "cancel_to_end_mean_ms", "probe_ms", "ports", "ports_probed_after_cancel"),
        line=lambda b: (f"Cancel during a scan of {b['ports']:.0f} silent ports to the scan's end: "
                        f"max {b['cancel_to_end_max_ms']:.0f} ms, mean {b['cancel_to_end_mean_ms']:.0f} ms "
                        f"(one probe {b['probe_ms']:.0f} ms; at most {b['ports_probed_after_cancel']:.0f} ports "
                        f"probed after Cancel)"),
        unmeasured="Cancel during a port scan",
        figure="Cancel during a scan of silent ports to its end", worst="cancel_to_end_max_ms", digits=0,
        goal=f"<= one probe + {CANCEL_SLACK_MS:g} ms", limit=lambda b: b["probe_ms"] + CANCEL_SLACK_MS),
}


def response_figure(bench, run_name, lines, summary, goals):
    f = RESPONSE_FIGURES[run_name]
    b = central(bench, run_name)
    if not b:
        lines.append(f"{f['unmeasured']}: not measured")
        goals.add(f["figure"], None, f["goal"], False)
        return
    summary[f["summary"]] = {k: b.get(k) for k in f["counters"]}
    lines.append(f["line"](b))
    worst = b[f["worst"]]
    limit, goal = f["limit"], f["goal"]
    if callable(limit):
        limit = limit(b)
        goal += f" ({limit:.0f} ms)"
    goals.add(f["figure"], f"{worst:.{f['digits']}f} ms", goal, worst <= limit)


def response_table(runs, lines, summary, goals):
    bench = bench_of(runs, "response_bench")
    lines.append("The link as the operator and an unattended run see it (the chamber's clock)")
    response_figure(bench, "BM_ClickDuringPollToWire", lines, summary, goals)
    labels = {0: "notice of a window", 1: "notice of a write committed during a poll exchange"}
    summary["gap_while_box_stands"] = {}
    for arg, label in labels.items():
        b = central(bench, f"BM_CycleGapWhileBoxStands/during_poll:{arg}")
        if not b:
            lines.append(f"longest gap between cycles, {label}: not measured")
            goals.add(f"cycle gap while a box stands ({label})", None, f"<= interval + {GAP_SLACK_MS:g} ms", False)
            continue
        summary["gap_while_box_stands"][label] = {k: b.get(k) for k in
                                                  ("longest_gap_ms", "interval_ms", "cycles", "stood_s")}
        lines.append(f"longest gap between cycles, {label} standing {b['stood_s']:.0f} s: "
                     f"{b['longest_gap_ms']:.0f} ms over {b['cycles']:.0f} cycles (interval {b['interval_ms']:.0f} ms)")
        goal = b["interval_ms"] + GAP_SLACK_MS
        goals.add(f"cycle gap while a box stands ({label})", f"{b['longest_gap_ms']:.0f} ms",
                  f"<= interval + {GAP_SLACK_MS:g} ms ({goal:.0f} ms)", b["longest_gap_ms"] <= goal)
    for run_name in ("BM_KeyToScreenDuringExchange/serial:0", "BM_KeyToScreenDuringExchange/serial:1",
                     "BM_CurrentDataShortcutDuringCycle", "BM_WindowKeyDuringSlowReply/serial:0",
                     "BM_WindowKeyDuringSlowReply/serial:1", "BM_CommitDuringRequeryPauseToWire",
                     "BM_CancelDuringScanOfSilentPorts"):
        response_figure(bench, run_name, lines, summary, goals)
        if run_name == "BM_CurrentDataShortcutDuringCycle":
            current_data_reads(bench, lines, summary, goals)


def current_data_reads(bench, lines, summary, goals):
    """Current Data opened by Ctrl+D during a poll exchange reads all its set points, none refused,
    within the time of those exchanges and one more."""
    figure = "Ctrl+D during a poll cycle: Current Data's set points read"
    b = central(bench, "BM_CurrentDataShortcutDuringCycle")
    if not b or "setpoints_read_fewest" not in b:
        lines.append("Current Data's set points after Ctrl+D during a poll cycle: not measured")
        goals.add(figure, None, f"all read, none refused, <= their exchanges + one + {CLICK_SLACK_MS:g} ms", False)
        return
    keys = ("setpoints", "setpoints_read_fewest", "setpoints_refused", "setpoints_read_max_ms", "latency_ms")
    summary["current_data_reads"] = {k: b.get(k) for k in keys}
    limit = (b["setpoints"] + 1) * b["latency_ms"] + CLICK_SLACK_MS
    lines.append(f"Current Data's set points after Ctrl+D during a poll cycle, {b['latency_ms']:.0f} ms latency: "
                 f"{b['setpoints_read_fewest']:.0f} of {b['setpoints']:.0f} read at the fewest, "
                 f"{b['setpoints_refused']:.0f} refused, the last answered {b['setpoints_read_max_ms']:.0f} ms "
                 f"after the key at the latest")
    met = (b["setpoints_read_fewest"] == b["setpoints"] and b["setpoints_refused"] == 0
           and 0 <= b["setpoints_read_max_ms"] <= limit)
    goals.add(figure, f"{b['setpoints_read_fewest']:.0f}/{b['setpoints']:.0f}, {b['setpoints_refused']:.0f} refused, "
              f"{b['setpoints_read_max_ms']:.0f} ms",
              f"all read, none refused, <= their exchanges + one + {CLICK_SLACK_MS:g} ms ({limit:.0f} ms)", met)


def tool_window_table(runs, lines, summary, goals):
    """Tune opened by F5 during a poll cycle, and closed by Esc during a slow exchange."""
    bench = bench_of(runs, "response_bench")
    lines.append("A tool window that reads the unit, opened and closed on a slow link")
    figure = "F5 during a poll cycle to Tune on screen, every value read afterwards"
    goal = f"<= {TUNE_KEY_TO_SCREEN_GOAL_MS:g} ms, all read, <= {TUNE_READS_BEFORE_SCREEN} heard before"
    b = central(bench, "BM_TuneShortcutDuringCycle")
    if not b or "tune_reads_fewest" not in b:
        lines.append("F5 during a poll cycle: not measured")
        goals.add(figure, None, goal, False)
    else:
        keys = ("tune_key_to_screen_max_ms", "tune_key_to_screen_mean_ms", "latency_ms", "tune_reads",
                "tune_reads_fewest", "tune_reads_before_screen_max")
        summary["tune_key_to_screen"] = {k: b.get(k) for k in keys}
        lines.append(f"F5 during a poll cycle to Tune on screen, {b['latency_ms']:.0f} ms latency: "
                     f"max {b['tune_key_to_screen_max_ms']:.1f} ms, mean {b['tune_key_to_screen_mean_ms']:.1f} ms; "
                     f"{b['tune_reads_fewest']:.0f} of its {b['tune_reads']:.0f} reads made at the fewest, "
                     f"at most {b['tune_reads_before_screen_max']:.0f} heard before it was on screen")
        met = (b["tune_key_to_screen_max_ms"] <= TUNE_KEY_TO_SCREEN_GOAL_MS
               and b["tune_reads_fewest"] == b["tune_reads"]
               and b["tune_reads_before_screen_max"] <= TUNE_READS_BEFORE_SCREEN)
        goals.add(figure, f"{b['tune_key_to_screen_max_ms']:.1f} ms, {b['tune_reads_fewest']:.0f}/{b['tune_reads']:.0f} "
                  f"read, {b['tune_reads_before_screen_max']:.0f} before", goal, met)
    figure = "Esc during a 1.5-s exchange to a tool window closed"
    goal = f"<= one exchange + {ESC_SLACK_MS:g} ms"
    b = central(bench, "BM_EscClosesToolWindowDuringExchange")
    if not b or "esc_to_closed_max_ms" not in b:
        lines.append("Esc during a slow exchange: not measured")
        goals.add(figure, None, goal, False)
        return
    keys = ("esc_to_closed_max_ms", "esc_to_closed_mean_ms", "exchange_ms", "latency_ms")
    summary["esc_to_closed"] = {k: b.get(k) for k in keys}
    lines.append(f"Esc in Tune during a poll exchange to the window closed, {b['latency_ms']:.0f} ms latency: "
                 f"max {b['esc_to_closed_max_ms']:.0f} ms, mean {b['esc_to_closed_mean_ms']:.0f} ms "
                 f"(one exchange {b['exchange_ms']:.0f} ms)")
    limit = b["exchange_ms"] + ESC_SLACK_MS
    goals.add(figure, f"{b['esc_to_closed_max_ms']:.0f} ms", f"{goal} ({limit:.0f} ms)",
              b["exchange_ms"] > 0 and b["esc_to_closed_max_ms"] <= limit)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--failed", action="append", default=[])
    ap.add_argument("runs", nargs="*")
    args = ap.parse_args()
    runs = load(args.runs)
    lines, summary, goals = [], {}, Goals()
    graph_table(runs, lines, summary, goals)
    redraw_goals(runs, summary, goals)
    lines.append("")
    log_table(runs, lines, summary, goals)
    lines.append("")
    memory_table(runs, lines, summary, goals)
    lines.append("")
    cycle_table(runs, lines, summary, goals)
    lines.append("")
    response_table(runs, lines, summary, goals)
    lines.append("")
    tool_window_table(runs, lines, summary, goals)
    lines.append("")
    lines.append(f"Goals ({os.cpu_count()} cores)")
    lines.extend(goals.lines())

    problems = [f"{name} did not finish" for name in args.failed] + errors(runs)
    problems += [f"{figure}: {state}" for figure, _, _, state in goals.failures()]
    summary["problems"] = problems
    context = next(iter(runs.values()), {}).get("context", {})
    with open(args.out, "w") as f:
        json.dump({"context": context, "summary": summary, "table": lines,
                   "runs": {k: v.get("benchmarks", []) for k, v in runs.items()}}, f, indent=1)
    load_avg = os.getloadavg()[0]
    md = [f"Figures of `scripts/bench` on {time.strftime('%Y-%m-%d', time.gmtime())}, {os.cpu_count()} cores, "
          f"load average {load_avg:.1f} at the end of the run:", ""] + goals.markdown()
    md_path = os.path.splitext(args.out)[0] + ".md"
    with open(md_path, "w") as f:
        f.write("\n".join(md) + "\n")
    print("\n".join(lines))
    print(f"\nall figures: {args.out}; the goal table for the README: {md_path}")
    if problems:
        print(f"\nFAILED: {len(problems)} problem(s)", file=sys.stderr)
        for p in problems:
            print(f"  {p}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
