#!/usr/bin/python3
"""The report's response figures: each line it prints, the goal row it judges and what it keeps in
the summary, for figures that meet their goals, miss them by a little, and were not measured."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402


def row(name, **counters):
    return dict(run_name=name, run_type="iteration", name=name, **counters)


def response_bench(click_max, gap0, gap1, key_p99, serial_key_p99, shortcut_max, window_key_max, serial_window_key_max,
                   pause_max, cancel_max, reads_max=7900):
    return [
        row("BM_ClickDuringPollToWire", click_to_wire_max_ms=click_max, click_to_wire_mean_ms=140, exchange_ms=251,
            latency_ms=250),
        row("BM_CycleGapWhileBoxStands/during_poll:0", longest_gap_ms=gap0, interval_ms=2000, cycles=10, stood_s=20),
        row("BM_CycleGapWhileBoxStands/during_poll:1", longest_gap_ms=gap1, interval_ms=2000, cycles=10, stood_s=20),
        row("BM_KeyToScreenDuringExchange/serial:0", key_to_screen_p99_ms=key_p99, key_to_screen_max_ms=4.5,
            key_to_screen_mean_ms=1.25, keys=60, latency_ms=500),
        row("BM_KeyToScreenDuringExchange/serial:1", key_to_screen_p99_ms=serial_key_p99, key_to_screen_max_ms=6.5,
            key_to_screen_mean_ms=2.25, keys=60, latency_ms=500),
        row("BM_CurrentDataShortcutDuringCycle", shortcut_to_screen_max_ms=shortcut_max, shortcut_to_screen_mean_ms=6.4,
            latency_ms=500, setpoints=15, setpoints_read_fewest=15, setpoints_refused=0, setpoints_read_max_ms=reads_max),
        row("BM_WindowKeyDuringSlowReply/serial:0", window_key_to_screen_max_ms=window_key_max,
            window_key_to_screen_mean_ms=7.5, reply_ms=1400),
        row("BM_WindowKeyDuringSlowReply/serial:1", window_key_to_screen_max_ms=serial_window_key_max,
            window_key_to_screen_mean_ms=8.5, reply_ms=1400),
        row("BM_CommitDuringRequeryPauseToWire", pause_commit_to_wire_max_ms=pause_max, pause_commit_to_wire_mean_ms=3,
            exchange_ms=253, latency_ms=250, commits=20, written_inside_pause=18),
        row("BM_CancelDuringScanOfSilentPorts", cancel_to_end_max_ms=cancel_max, cancel_to_end_mean_ms=227, probe_ms=413,
            ports=25, ports_probed_after_cancel=1),
    ]


def measured_lines(click, gap0, gap1, key, serial_key, shortcut, window_key, serial_window_key, pause, cancel, reads):
    return [
        "The link as the operator and an unattended run see it (the chamber's clock)",
        f"click during a poll exchange to its command on the wire, 250 ms latency: max {click} ms, mean 140 ms "
        "(one exchange 251 ms)",
        f"longest gap between cycles, notice of a window standing 20 s: {gap0} ms over 10 cycles (interval 2000 ms)",
        "longest gap between cycles, notice of a write committed during a poll exchange standing 20 s: "
        f"{gap1} ms over 10 cycles (interval 2000 ms)",
        "key typed into a box during a poll exchange to the box on screen, 500 ms latency: "
        f"p99 {key} ms, max 4.5 ms, mean 1.2 ms over 60 keys",
        "key typed into a box during a serial poll exchange to the box on screen, 500 ms latency: "
        f"p99 {serial_key} ms, max 6.5 ms, mean 2.2 ms over 60 keys",
        f"Ctrl+D during a poll cycle to Current Data on screen, 500 ms latency: max {shortcut} ms, mean 6.4 ms",
        "Current Data's set points after Ctrl+D during a poll cycle, 500 ms latency: 15 of 15 read at the fewest, "
        f"0 refused, the last answered {reads} ms after the key at the latest",
        f"F12 during a 1.4-s reply to the command-line window on screen: max {window_key} ms, mean 7.5 ms",
        f"F12 during a 1.4-s serial reply to the command-line window on screen: max {serial_window_key} ms, mean 8.5 ms",
        f"commit during a re-query pause to its command on the wire, 250 ms latency: max {pause} ms, mean 3 ms "
        "(one exchange 253 ms; 18 of 20 written inside the pause)",
        f"Cancel during a scan of 25 silent ports to the scan's end: max {cancel} ms, mean 227 ms "
        "(one probe 413 ms; at most 1 ports probed after Cancel)",
    ]


FIGURES = ("click during a poll exchange to the wire",
           "cycle gap while a box stands (notice of a window)",
           "cycle gap while a box stands (notice of a write committed during a poll exchange)",
           "key during a poll exchange to the screen, p99",
           "key during a serial poll exchange to the screen, p99",
           "Ctrl+D during a poll cycle to Current Data on screen",
           "Ctrl+D during a poll cycle: Current Data's set points read",
           "F12 during a 1.4-s reply to its window",
           "F12 during a 1.4-s serial reply to its window",
           "commit during a re-query pause to the wire",
           "Cancel during a scan of silent ports to its end")
GOALS = ("<= one exchange + 50 ms (301 ms)", "<= interval + 50 ms (2050 ms)", "<= interval + 50 ms (2050 ms)",
         "<= 50 ms", "<= 50 ms", "<= 100 ms", "all read, none refused, <= their exchanges + one + 50 ms (8050 ms)", "<= 100 ms",
         "<= 100 ms", "<= one exchange + 50 ms (303 ms)",
         "<= one probe + 50 ms (463 ms)")


def measured_rows(shown, state):
    # The set points' row after Ctrl+D's: what was read and when the last was answered.
    values = [s + " ms" for s in shown[:6]] + [f"15/15, 0 refused, {shown[10]} ms"] + [s + " ms" for s in shown[6:10]]
    return [(f, v, g, state) for f, v, g in zip(FIGURES, values, GOALS)]


class ResponseTable(unittest.TestCase):
    def run_table(self, bench):
        lines, summary, goals = [], {}, report.Goals()
        report.response_table({"response_bench": {"benchmarks": bench}}, lines, summary, goals)
        return lines, summary, goals.rows

    def test_figures_at_their_goals_and_just_past_them(self):
        cases = [
            ("met", (301, 2010, 2050, 3.04, 50, 100, 100, 99.96, 5, 463, 8050),
             ("301", "2010", "2050", "3.0", "50.0", "100.0", "100.0", "100.0", "5", "463", "8050"), "met"),
            ("not met", (302, 2051, 2051, 50.1, 50.1, 100.1, 100.1, 100.1, 304, 464, 8051),
             ("302", "2051", "2051", "50.1", "50.1", "100.1", "100.1", "100.1", "304", "464", "8051"), "NOT met"),
        ]
        for name, values, shown, state in cases:
            with self.subTest(name):
                lines, summary, rows = self.run_table(response_bench(*values))
                self.assertEqual(lines, measured_lines(*shown))
                self.assertEqual(rows, measured_rows(shown, state))
                self.assertEqual(summary["click_to_wire"], {"click_to_wire_max_ms": values[0],
                                                            "click_to_wire_mean_ms": 140, "exchange_ms": 251,
                                                            "latency_ms": 250})
                self.assertEqual(summary["gap_while_box_stands"]["notice of a window"],
                                 {"longest_gap_ms": values[1], "interval_ms": 2000, "cycles": 10, "stood_s": 20})
                self.assertEqual(summary["key_to_screen"], {"key_to_screen_p99_ms": values[3],
                                                            "key_to_screen_max_ms": 4.5, "key_to_screen_mean_ms": 1.25,
                                                            "keys": 60, "latency_ms": 500})
                self.assertEqual(summary["key_to_screen_serial"], {"key_to_screen_p99_ms": values[4],
                                                                   "key_to_screen_max_ms": 6.5,
                                                                   "key_to_screen_mean_ms": 2.25, "keys": 60,
                                                                   "latency_ms": 500})
                self.assertEqual(summary["shortcut_to_screen"], {"shortcut_to_screen_max_ms": values[5],
                                                                 "shortcut_to_screen_mean_ms": 6.4, "latency_ms": 500})
                self.assertEqual(summary["current_data_reads"],
                                 {"setpoints": 15, "setpoints_read_fewest": 15, "setpoints_refused": 0,
                                  "setpoints_read_max_ms": values[10], "latency_ms": 500})
                self.assertEqual(summary["window_key_to_screen"], {"window_key_to_screen_max_ms": values[6],
                                                                   "window_key_to_screen_mean_ms": 7.5, "reply_ms": 1400})
                self.assertEqual(summary["window_key_to_screen_serial"],
                                 {"window_key_to_screen_max_ms": values[7], "window_key_to_screen_mean_ms": 8.5,
                                  "reply_ms": 1400})
                self.assertEqual(summary["pause_commit_to_wire"],
                                 {"pause_commit_to_wire_max_ms": values[8], "pause_commit_to_wire_mean_ms": 3,
                                  "exchange_ms": 253, "latency_ms": 250, "commits": 20, "written_inside_pause": 18})
                self.assertEqual(summary["cancel_during_scan"],
                                 {"cancel_to_end_max_ms": values[9], "cancel_to_end_mean_ms": 227, "probe_ms": 413,
                                  "ports": 25, "ports_probed_after_cancel": 1})

    def test_figures_not_measured_fail_their_goals(self):
        lines, summary, rows = self.run_table([])
        self.assertEqual(lines, [
            "The link as the operator and an unattended run see it (the chamber's clock)",
            "click during a poll exchange: not measured",
            "longest gap between cycles, notice of a window: not measured",
            "longest gap between cycles, notice of a write committed during a poll exchange: not measured",
            "key during a poll exchange to the screen: not measured",
            "key during a serial poll exchange to the screen: not measured",
            "Ctrl+D during a poll cycle: not measured",
            "Current Data's set points after Ctrl+D during a poll cycle: not measured",
            "F12 during a slow reply: not measured",
            "F12 during a slow serial reply: not measured",
            "commit during a re-query pause: not measured",
            "Cancel during a port scan: not measured",
        ])
        unmeasured_goals = ("<= one exchange + 50 ms", "<= interval + 50 ms", "<= interval + 50 ms", "<= 50 ms",
                            "<= 50 ms", "<= 100 ms", "all read, none refused, <= their exchanges + one + 50 ms", "<= 100 ms",
                            "<= 100 ms", "<= one exchange + 50 ms",
                            "<= one probe + 50 ms")
        self.assertEqual(rows, [(f, "-", g, "not measured") for f, g in zip(FIGURES, unmeasured_goals)])
        self.assertEqual(summary, {"gap_while_box_stands": {}})

    def test_a_failed_run_counts_as_not_measured(self):
        # The TCP and serial runs of one benchmark are told apart: one failing leaves the other.
        cases = [
            (3, "key during a poll exchange to the screen: not measured", "key_to_screen", "key_to_screen_serial"),
            (4, "key during a serial poll exchange to the screen: not measured", "key_to_screen_serial",
             "key_to_screen"),
            (7, "F12 during a slow serial reply: not measured", "window_key_to_screen_serial", "window_key_to_screen"),
        ]
        for failed, line, missing, kept in cases:
            with self.subTest(failed):
                bench = response_bench(260, 2010, 2010, 3.0, 3.5, 8.1, 9.0, 9.5, 5, 371)
                bench[failed]["error_occurred"] = True
                lines, summary, rows = self.run_table(bench)
                self.assertIn(line, lines)
                self.assertNotIn(missing, summary)
                self.assertIn(kept, summary)
                # Ctrl+D's run gives two goal rows: those after it stand one further down.
                row = failed + 1 if failed > 5 else failed
                self.assertEqual([r[3] for r in rows], ["not measured" if i == row else "met" for i in range(11)])


class ToolWindowTable(unittest.TestCase):
    """Tune on screen after F5 with every value read afterwards; Esc to the window closed."""

    def run_table(self, bench):
        lines, summary, goals = [], {}, report.Goals()
        report.tool_window_table({"response_bench": {"benchmarks": bench}}, lines, summary, goals)
        return lines, summary, goals.rows

    @staticmethod
    def bench(shown_max, fewest, before, esc_max):
        return [
            row("BM_TuneShortcutDuringCycle", tune_key_to_screen_max_ms=shown_max, tune_key_to_screen_mean_ms=7.5,
                latency_ms=500, tune_reads=16, tune_reads_fewest=fewest, tune_reads_before_screen_max=before),
            row("BM_EscClosesToolWindowDuringExchange", esc_to_closed_max_ms=esc_max, esc_to_closed_mean_ms=800,
                exchange_ms=1503, latency_ms=1500),
        ]

    def test_met_and_missed(self):
        f5 = "F5 during a poll cycle to Tune on screen, every value read afterwards"
        esc = "Esc during a 1.5-s exchange to a tool window closed"
        f5_goal = "<= 100 ms, all read, <= 1 heard before"
        esc_goal = "<= one exchange + 50 ms (1553 ms)"
        cases = [
            ("met", (100, 16, 1, 1553), [(f5, "100.0 ms, 16/16 read, 1 before", f5_goal, "met"),
                                         (esc, "1553 ms", esc_goal, "met")]),
            ("slow", (100.1, 16, 1, 1554), [(f5, "100.1 ms, 16/16 read, 1 before", f5_goal, "NOT met"),
                                            (esc, "1554 ms", esc_goal, "NOT met")]),
            ("a value unread", (9, 15, 1, 900), [(f5, "9.0 ms, 15/16 read, 1 before", f5_goal, "NOT met"),
                                                 (esc, "900 ms", esc_goal, "met")]),
            ("shown after its reads", (9, 16, 16, 900), [(f5, "9.0 ms, 16/16 read, 16 before", f5_goal, "NOT met"),
                                                         (esc, "900 ms", esc_goal, "met")]),
        ]
        for name, values, rows in cases:
            with self.subTest(name):
                lines, summary, got = self.run_table(self.bench(*values))
                self.assertEqual(got, rows)
                self.assertEqual(lines[1], f"F5 during a poll cycle to Tune on screen, 500 ms latency: max "
                                           f"{values[0]:.1f} ms, mean 7.5 ms; {values[1]} of its 16 reads made at the "
                                           f"fewest, at most {values[2]} heard before it was on screen")
                self.assertEqual(summary["esc_to_closed"]["esc_to_closed_max_ms"], values[3])

    def test_not_measured(self):
        lines, summary, rows = self.run_table([])
        self.assertEqual(lines[1:], ["F5 during a poll cycle: not measured", "Esc during a slow exchange: not measured"])
        self.assertEqual([r[3] for r in rows], ["not measured", "not measured"])
        self.assertEqual(summary, {})


if __name__ == "__main__":
    unittest.main()
