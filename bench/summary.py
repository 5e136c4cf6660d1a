#!/usr/bin/env python3
"""The one table of bench/run.sh: every figure of its runs.

    python3 bench/summary.py RESULTS

RESULTS holds one directory per run (run-1, run-2, ...), each with the files
bench/run.sh leaves there: idle.txt, NAME.csv of every Google Benchmark
executable, pty.txt of the pseudo-terminal runs. A figure measured against a
baseline of the same run shows the median of its runs and, over several runs,
the range of its ratio. A benchmark added to bench/ appears without a change
here: a row with a "ratio" counter is shown with its baseline.
"""

import csv
import glob
import os
import re
import statistics
import sys

# What a benchmark measures, in words, by the start of its name.
WORDS = [
    ("BM_SalesEntry/", "Sales entry in-process (F4, 1 piece), {n} authors"),
    ("BM_Payout/", "Payout in-process (F3, ENTER, F7, ENTER), {n} authors"),
    ("BM_RecordView/", "Record view in-process (F3, ENTER), {n} authors"),
    ("BM_StartHelp/", "`tvkplaty --help` (the start)"),
    ("BM_StartOwed/", "`tvkplaty owed`, 1 record of 2 authors (the start)"),
    ("BM_Check/", "`tvkplaty check`, 10,000 records of 5 authors"),
    ("BM_Owed/", "`tvkplaty owed`, the same"),
    ("BM_Export/", "`tvkplaty export`, the same"),
    ("BM_ExportLedger/", "`tvkplaty export --ledger`, the same"),
    ("BM_List/", "`tvkplaty list`, the same"),
    ("BM_AuthorStatementAll/", "`tvkplaty author-statement --all --dir DIR`, 10,000 records of 5 authors, 100,000 sales"),
    ("BM_HistoryWithoutSummary/", "`tvkplaty history` read from the journal (its summary removed), 1,000,000 sales"),
    ("BM_HistoryCsvWithoutSummary/", "`tvkplaty history --csv` read from the journal (its summary removed), 1,000,000 sales"),
    ("BM_HistoryFilteredCsv/", "`tvkplaty history --csv --from DATE` (rows from the summary)"),
    ("BM_HistoryFiltered/", "`tvkplaty history --from DATE` (rows from the summary)"),
    ("BM_HistoryRecord/", "`tvkplaty history RECORD --to DATE` (rows from the summary)"),
    ("BM_HistoryCsv/", "`tvkplaty history --csv` (from its summary)"),
    ("BM_History/", "`tvkplaty history` (from its summary)"),
    ("BM_Import/", "`tvkplaty import`, 10,000 rows over 1,000 records of 5 authors"),
]

BASELINES = [("copy_ms", "copy and sync"), ("cat_ms", "cat"), ("baseline_ms", "the records read, written and synced")]

# Figures against another way of making them, in the same run: (what, ours, theirs, against).
PAIRS = [
    ("ExponentForm", "BM_ExponentForm", "BM_SnprintfExponent", "snprintf %.14Le"),
    ("FixedForm, 0 decimals", "BM_FixedForm/0", "BM_SnprintfFixed/0", "snprintf %.0Lf"),
    ("FixedForm, 3 decimals", "BM_FixedForm/3", "BM_SnprintfFixed/3", "snprintf %.3Lf"),
    ("Reading a number word (ParseRealWord)", "BM_ParseRealWord", "BM_Strtold", "strtold"),
    ("A sale's journal entry of 100,000 authors checked by SHA-256", "BM_EntryCheckSha256/100000",
     "BM_EntryCheckFnv1a/100000", "FNV-1a"),
    ("A sale's journal entry of 1,000,000 authors checked by SHA-256", "BM_EntryCheckSha256/1000000",
     "BM_EntryCheckFnv1a/1000000", "FNV-1a"),
]

# Figures of their own: (what, benchmark, column, scale, form).
PLAIN = [
    ("Reading a record of 20,000 authors through the streams (ReadText, ReadReal, SkipLine)", "BM_ReadRecord/20000",
     "bytes_per_second", 1e-6, "%.1f MB/s"),
    ("Writing it (WriteText, WriteExponent, EndLine)", "BM_WriteRecord/20000", "bytes_per_second", 1e-6, "%.1f MB/s"),
    ("The chain's link for the entry after one of 1,000,000 authors", "BM_ChainLink/1000000", "real_time", 1, "%.1f us"),
]

IDLE = [
    ("Idle CPU at the main screen", r"^idle CPU over (\d+) s: .* = ([0-9.]+)% of one core$", "{1} % of one core over {0} s"),
    ("Bytes to the terminal per idle second", r"^bytes to the terminal while idle: .* = ([0-9.]+) per second$", "{0}"),
    ("Clock updates while idle (5 s)", r"^clock updates in 5 s: (.*)$", "{0}"),
    ("One full redraw (resize to 80x26)", r"^one full redraw .*: (\d+) bytes$", "{0} bytes"),
    ("Start to complete main screen (tmux start and polling included)", r"^start to complete main screen: (\d+) ms", "{0} ms"),
    ("F10 to the quit dialog on screen (tmux and polling included)", r"^F10 to the quit dialog on screen: (\d+) ms", "{0} ms"),
]


def runs(results):
    found = sorted(glob.glob(os.path.join(results, "run-*")), key=lambda d: int(d.rsplit("-", 1)[1]))
    return found or [results]


def read_csv(path):
    """Rows of a Google Benchmark CSV file (after its preamble), by name."""
    rows = {}
    if not os.path.exists(path):
        return rows
    with open(path, newline="") as f:
        lines = f.read().splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith("name,")), None)
    if start is None:
        return rows
    for row in csv.DictReader(lines[start:]):
        rows[row["name"]] = row
    return rows


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def shown(value, form):
    return "-" if value is None else form % value


def ratio_cell(values):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    if len(values) == 1:
        return "%.2f" % values[0]
    return "%.2f (%.2f to %.2f)" % (statistics.median(values), min(values), max(values))


# The edits of commands_bench, by their kind's number (BM_Edit/kind:K/authors:N).
EDITS = ["rename", "rename-author", "set-price", "add-author", "remove-author", "set-share"]


def words_for(name):
    edit = re.match(r"BM_Edit/kind:(\d+)/authors:(\d+)/", name)
    if edit and int(edit.group(1)) < len(EDITS):
        return "`tvkplaty %s`, a record of %s authors (against the copies of the record and of the journal it leaves)" % (
            EDITS[int(edit.group(1))], "{:,}".format(int(edit.group(2))))
    size = re.search(r"/(\d+)/", name + "/")
    for prefix, words in WORDS:
        if name.startswith(prefix):
            return words.format(n="{:,}".format(int(size.group(1))) if size else "")
    return "`" + name + "`"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: summary.py RESULTS")
    dirs = runs(sys.argv[1])
    out = []
    out.append("| Figure | Measured | Against, in the same run | Ratio |")
    out.append("|---|---|---|---|")

    idle = ""
    path = os.path.join(dirs[0], "idle.txt")
    if os.path.exists(path):
        idle = open(path).read()
    for what, pattern, form in IDLE:
        m = re.search(pattern, idle, re.M)
        out.append("| %s | %s | - | - |" % (what, form.format(*m.groups()) if m else "-"))

    tables = {}
    for d in dirs:
        for path in glob.glob(os.path.join(d, "*.csv")):
            tables.setdefault(os.path.basename(path)[:-4], []).append(read_csv(path))

    def column(table, name, key):
        return [number(rows.get(name, {}).get(key)) for rows in tables.get(table, [])]

    for what, ours, theirs, against in PAIRS:
        table = next((t for t, all_rows in tables.items() if any(ours in rows for rows in all_rows)), None)
        if table is None:
            continue
        a, b = column(table, ours, "real_time"), column(table, theirs, "real_time")
        unit = next((rows[ours]["time_unit"] for rows in tables[table] if ours in rows), "")
        out.append("| %s | %s %s | %s %s %s | %s |" % (
            what, shown(median(a), "%.2f"), unit, against, shown(median(b), "%.2f"), unit,
            ratio_cell([x / y if x is not None and y else None for x, y in zip(a, b)])))

    for what, name, key, scale, form in PLAIN:
        values = [number(rows[name].get(key)) for all_rows in tables.values() for rows in all_rows if name in rows]
        if values:
            out.append("| %s | %s | - | - |" % (what, shown(median(values) * scale, form)))

    for table in sorted(tables):
        names = []
        for rows in tables[table]:
            names += [n for n in rows if n not in names]
        for name in names:
            first = next(rows[name] for rows in tables[table] if name in rows)
            if number(first.get("ratio")) is None:
                continue
            base = next(((key, words) for key, words in BASELINES if number(first.get(key)) is not None), None)
            against = "-"
            if base:
                against = "%s %s ms" % (base[1], shown(median(column(table, name, base[0])), "%.2f"))
            out.append("| %s | %s %s | %s | %s |" % (
                words_for(name), shown(median(column(table, name, "real_time")), "%.2f"), first.get("time_unit", ""),
                against, ratio_cell(column(table, name, "ratio"))))

    pty = {}
    order = []
    for d in dirs:
        path = os.path.join(d, "pty.txt")
        if not os.path.exists(path):
            continue
        for line in open(path):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            # 7 cells, or 9 with the baseline that puts the copy in place.
            if len(cells) not in (7, 9) or number(cells[3]) is None:
                continue
            key = (cells[0], cells[1])
            if key not in pty:
                order.append(key)
            pty.setdefault(key, []).append([number(c) for c in cells[2:]])
    for key in order:
        values = pty[key]
        op, authors = key
        out.append("| %s of a record of %s authors (%s MB), the real program in a pseudo-terminal | %s ms | "
                   "the disk's own time for its bytes %s ms | %s |" % (
                       op, "{:,}".format(int(authors)), shown(values[0][0], "%.3f"),
                       shown(median([v[1] for v in values]), "%.2f"), shown(median([v[2] for v in values]), "%.2f"),
                       ratio_cell([v[3] for v in values])))
        placed = [v for v in values if len(v) == 7]
        if placed:
            out.append("| %s of a record of %s authors, the same | %s ms | the same with the copy renamed into "
                       "place and its directory synced %s ms | %s |" % (
                           op, "{:,}".format(int(authors)), shown(median([v[1] for v in placed]), "%.2f"),
                           shown(median([v[4] for v in placed]), "%.2f"), ratio_cell([v[5] for v in placed])))
    print("\n".join(out))


if __name__ == "__main__":
    main()
