#!/usr/bin/env python3
"""Checks and report of bench/run.sh.

  bench.py files HASHES DIR EXT      every value of HASHES is one file <name>.<EXT>
                                     below DIR with the same SHA-256, and
                                     there is no other file
  bench.py merged HASHES FILE SIZE   FILE is every value of HASHES (each SIZE
                                     bytes) followed by CR LF, in any order
  bench.py report RESULTS MACHINE OUT  writes the results table (Markdown)

HASHES is the server's own "name<TAB>sha256 hex" list of the values
(COPY ... TO STDOUT of encode(sha256(data), 'hex')). A check that fails prints
what differs and exits with status 1.
"""

import hashlib
import os
import sys

CHUNK = 1 << 20


def load_hashes(path):
    hashes = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            name, digest = line.rstrip("\n").split("\t")
            hashes[name] = digest
    return hashes


def file_sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(CHUNK)
            if not block:
                return h.hexdigest()
            h.update(block)


def report_differences(what, problems):
    if not problems:
        return 0
    print(f"CHECK FAILED: {what}: {len(problems)} problem(s)", file=sys.stderr)
    for p in problems[:10]:
        print(f"  {p}", file=sys.stderr)
    if len(problems) > 10:
        print(f"  ... and {len(problems) - 10} more", file=sys.stderr)
    return 1


def check_files(hashes_path, folder, ext):
    expected = load_hashes(hashes_path)
    suffix = "." + ext
    problems = []
    seen = set()
    for root, _dirs, files in os.walk(folder):
        for file_name in files:
            path = os.path.join(root, file_name)
            if not file_name.endswith(suffix):
                problems.append(f"unexpected file {path}")
                continue
            name = file_name[: -len(suffix)]
            if name in seen:
                problems.append(f"{name} written twice")
                continue
            seen.add(name)
            if name not in expected:
                problems.append(f"unexpected file {path}")
            elif file_sha256(path) != expected[name]:
                problems.append(f"{path}: content differs from the server's value")
    problems += [f"{name}{suffix} missing" for name in sorted(set(expected) - seen)]
    status = report_differences(f"files in {folder}", problems)
    if status == 0:
        print(f"check: {len(seen)} files match the server's values")
    return status


def check_merged(hashes_path, path, size):
    expected = sorted(load_hashes(hashes_path).values())
    found = []
    problems = []
    with open(path, "rb") as f:
        while True:
            value = f.read(size)
            if not value:
                break
            end = f.read(2)
            if len(value) != size or end != b"\r\n":
                problems.append(f"value {len(found) + 1} is cut short or not followed by CR LF")
                break
            found.append(hashlib.sha256(value).hexdigest())
    if not problems and sorted(found) != expected:
        problems.append(
            f"{len(found)} values in the file, {len(expected)} on the server; "
            "their contents differ"
        )
    status = report_differences(f"merged file {path}", problems)
    if status == 0:
        print(f"check: the merged file holds the {len(found)} values of the server")
    return status


# What each case of ours is measured against. For the export and the merge,
# the slower of the two floors: whichever of the wire and the disk limits the
# copy.
REFERENCES = {
    "export": ("wire", "files"),
    "merge": ("wire", "files"),
    "import": ("insert",),
    "update": ("updatefloor",),
}

# Shown beside the main ratio: the merge writes one file, so the many files
# of the file-system floor may be the slower floor where the wire bounds it.
ALSO = {"merge": "wire"}

TARGETS = {
    ("export", None): 0.9,
    ("merge", None): 0.9,
    ("import", "S1"): 0.8,
    ("import", "S2"): 0.9,
    ("update", "S1"): 0.5,
}

# An export holds at most twice its largest value, and this much besides
# (the program's libraries and its own bookkeeping).
EXPORT_MEMORY_BESIDES_MIB = 30

LABELS = {
    "wire": "wire floor: psql COPY (SELECT id, data) TO STDOUT (FORMAT binary) > /dev/null",
    "files": "file-system floor: pgq_bench_data split (same files, same bytes)",
    "export": "**export**: PGQuenby task=export.elt",
    "merge": "**merge**: TLobMerger (pgq_bench_merge)",
    "insert": "insert floor: psql \\copy t FROM file (FORMAT binary)",
    "import": "**import, insert**: PGQuenby task=import.ilt",
    "updatefloor": "update floor: \\copy into a temporary table, UPDATE ... FROM",
    "update": "**import, update**: PGQuenby task=update.ilt",
    "memsmall": "export for the memory check, N rows",
    "membig": "export for the memory check, 10 N rows",
}


def load_results(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            data_set, case, count, size, seconds, rss_kb, runs, cpu = fields
            rows.append(
                {
                    "set": data_set,
                    "case": case,
                    "rows": int(count),
                    "bytes": int(size),
                    "seconds": float(seconds),
                    "rss_kb": int(rss_kb),
                    "runs": int(runs),
                    "cpu": float(cpu),
                }
            )
    return rows


def throughput(row):
    seconds = max(row["seconds"], 1e-9)
    return row["bytes"] / (1 << 20) / seconds, row["rows"] / seconds


def target_of(case, data_set):
    return TARGETS.get((case, data_set), TARGETS.get((case, None)))


def ratio_text(row, by_case):
    refs = [by_case[r] for r in REFERENCES.get(row["case"], ()) if r in by_case]
    if not refs:
        return "", "", ""
    slowest = min(refs, key=lambda r: throughput(r)[0])
    ratio = throughput(row)[0] / throughput(slowest)[0]
    text = f"{ratio:.2f} of {slowest['case']}"
    also = by_case.get(ALSO.get(row["case"], ""))
    if also and also is not slowest:
        text += f" ({throughput(row)[0] / throughput(also)[0]:.2f} of {also['case']})"
    target = target_of(row["case"], row["set"])
    verdict = ""
    if target is not None:
        verdict = f">= {target:.2f}: " + ("met" if ratio >= target else "**missed**")
    return text, verdict, slowest["case"]


def human_size(n):
    for unit, size in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if n >= size and n % size == 0:
            return f"{n // size} {unit}"
    return f"{n} B"


def write_report(results_path, machine_path, out_path):
    rows = load_results(results_path)
    with open(machine_path, encoding="utf-8") as f:
        machine = f.read().strip()
    lines = ["# PGQuenby benchmark results", "", machine, ""]
    lines += [
        "| Set | Case | Rows | MiB | s | Runs | CPU s | MiB/s | rows/s | Ratio | Target | Peak RSS MiB |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|---|---|---:|",
    ]
    missed = []
    sets = []
    for row in rows:
        if row["set"] not in sets:
            sets.append(row["set"])
    for data_set in sets:
        by_case = {r["case"]: r for r in rows if r["set"] == data_set}
        for row in (r for r in rows if r["set"] == data_set):
            mib_s, rows_s = throughput(row)
            ratio, verdict, _ = ratio_text(row, by_case)
            if "missed" in verdict:
                missed.append(f"{data_set} {row['case']}: {ratio}")
            lines.append(
                f"| {data_set} | {LABELS.get(row['case'], row['case'])} | {row['rows']:,} "
                f"| {row['bytes'] / (1 << 20):,.0f} | {row['seconds']:.2f} | {row['runs']} | {row['cpu']:.2f} "
                f"| {mib_s:,.1f} "
                f"| {rows_s:,.0f} | {ratio} | {verdict} | {row['rss_kb'] / 1024:,.1f} |"
            )
    memory_ok = True
    mem = {r["case"]: r for r in rows if r["case"] in ("memsmall", "membig")}
    if len(mem) == 2:
        small, big = mem["memsmall"], mem["membig"]
        growth = big["rss_kb"] / small["rss_kb"] - 1
        memory_ok = abs(growth) <= 0.10
        lines += [
            "",
            "## Memory check",
            "",
            f"Peak resident memory of an export of {small['rows']:,} rows and of "
            f"{big['rows']:,} rows of {human_size(small['bytes'] // max(small['rows'], 1))}: "
            f"{small['rss_kb'] / 1024:.1f} MiB and {big['rss_kb'] / 1024:.1f} MiB, "
            f"{growth * 100:+.1f}% (within 10%: {'yes' if memory_ok else '**no**'}).",
        ]
    for row in rows:
        if row["case"] != "export" or row["rows"] == 0:
            continue
        value_mib = row["bytes"] / row["rows"] / (1 << 20)
        limit = 2 * value_mib + EXPORT_MEMORY_BESIDES_MIB
        peak = row["rss_kb"] / 1024
        verdict = "met" if peak <= limit else "**missed**"
        if peak > limit:
            missed.append(f"{row['set']} export memory: {peak:.1f} MiB")
        lines += [
            "",
            f"Peak memory of the {row['set']} export ({human_size(row['bytes'] // row['rows'])} "
            f"values): {peak:.1f} MiB, against at most 2 x the value + "
            f"{EXPORT_MEMORY_BESIDES_MIB} MiB = {limit:.1f} MiB: {verdict}.",
        ]
    lines += [
        "",
        "s: the median of the case's runs (every case of a set runs as often); CPU s: the "
        "client's user and system time in the median run (the rest is waiting for the server or the "
        "disk). "
        "Ratio: MiB/s of the case over MiB/s of its reference (the export's and the merge's is "
        "the slower of the wire and file-system floors). Peak RSS: the largest of the client process's runs "
        "(/usr/bin/time -v), not the server's. Every run's output was checked against the "
        "server's SHA-256 of each value.",
    ]
    if missed:
        lines += ["", "Targets missed: " + "; ".join(missed) + "."]
    text = "\n".join(lines) + "\n"
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)
    print(text)
    if not memory_ok:
        print("MEMORY CHECK FAILED: peak memory grows with the number of rows", file=sys.stderr)
        return 1
    return 0


def main(argv):
    if len(argv) == 5 and argv[1] == "files":
        return check_files(argv[2], argv[3], argv[4])
    if len(argv) == 5 and argv[1] == "merged":
        return check_merged(argv[2], argv[3], int(argv[4]))
    if len(argv) == 5 and argv[1] == "report":
        return write_report(argv[2], argv[3], argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
