"""Turns the measured runs into Markdown tables: a summary per folder with
ConvertImg's ratios and targets, then every run of every tool."""

import statistics

# Runs that are timed and not checked: they write no result of the pair.
TIMED_ONLY = ("floor", "write floor", "removal")
# A run over earlier results may take this much of the run into an empty
# folder, plus what removing those results takes on the same disk.
REPLACING_ALLOWANCE = 1.1


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def summarise(runs):
    """Medians of one tool's repetitions."""
    stolen = [s.stolen for s in runs if s.stolen is not None]
    return {
        "wall": median([s.wall for s in runs]),
        "cpu": median([s.cpu for s in runs]),
        "peak": max(s.peak_mb for s in runs),
        "stolen": median(stolen) if stolen else None,
    }


def _fmt(x, digits=2):
    if x is None:
        return "–"
    if x != x:
        return "–"
    return f"{x:.{digits}f}"


def goal_for(best_peer, floor):
    """Half the fastest valid file-parallel peer; where 1.25x the floor (the
    larger of reading the inputs and writing the results) is above that,
    1.25x the floor."""
    if best_peer is None:
        return None
    goal = 0.5 * best_peer
    if floor is not None and 1.25 * floor > goal:
        goal = 1.25 * floor
    return goal


def shared_goal(floor, cpu_term, best_threaded):
    """The goal where one file or a few share the cores: 1.5x the larger of
    the serial floor and CPU time / cores, plus 0.03 s to start the process,
    and at most half the fastest threaded peer (gm with OpenMP, vips)."""
    terms = [t for t in (floor, cpu_term) if t is not None]
    goal = 1.5 * max(terms) + 0.03 if terms else None
    if best_threaded is not None:
        goal = 0.5 * best_threaded if goal is None else min(goal, 0.5 * best_threaded)
    return goal


def pair_summary(result, cores=None):
    """Numbers for one pair: peers by tool, floor, goal, ConvertImg and checks."""
    rows = result["rows"]
    par = {r["tool"]: r for r in rows if r["mode"] == "file-parallel" and r["kind"] == "peer"}
    valid_peers = [r for r in rows if r["kind"] == "peer" and not r["problems"]]
    valid_par = [r for r in valid_peers if r["mode"] == "file-parallel"]
    best_par = min((r["wall"] for r in valid_par), default=None)
    best_any = min((r["wall"] for r in valid_peers), default=None)
    floor = next((r for r in rows if r["kind"] == "floor"), None)
    write_floor = next((r for r in rows if r["kind"] == "write floor"), None)
    # A result appears once its data is on the disk: no converter beats
    # reading the inputs, nor writing and flushing the results.
    floor_wall = max((r["wall"] for r in (floor, write_floor) if r), default=None)
    ci = next((r for r in rows if r["kind"] == "convertimg"), None)
    over = next((r for r in rows if r["kind"] == "convertimg" and r["mode"] == "over results"),
                None)
    removal = next((r for r in rows if r["kind"] == "removal"), None)
    s = {"par": par, "floor": floor, "write_floor": write_floor, "floor_wall": floor_wall,
         "goal": goal_for(best_par, floor_wall), "ci": ci, "over": None,
         "best_par": best_par, "best_any": best_any}
    smallest = min((r["size"] for r in valid_peers), default=None)
    s["smallest"] = smallest
    if ci is None:
        return s
    if result.get("shared") and cores:
        threaded = [r["wall"] for r in valid_peers
                    if (r["tool"], r["mode"]) in (("gm", "one process"), ("vips", "file loop"))]
        s["cpu_term"] = ci["cpu"] / cores
        s["goal"] = shared_goal(floor_wall, s["cpu_term"], min(threaded, default=None))
    s["x_peer"] = ci["wall"] / best_any if best_any else None
    s["x_floor"] = ci["wall"] / floor_wall if floor_wall else None
    s["x_size"] = ci["size"] / smallest if smallest else None
    checks = []
    if ci["problems"]:
        checks.append("invalid: " + "; ".join(ci["problems"]))
    slow = []
    if s["goal"] is not None and ci["wall"] > s["goal"]:
        slow.append(f"slow ({ci['wall'] / s['goal']:.1f}x the goal)")
    if over is not None and over is not ci:
        # The disk frees the replaced files' blocks: what that takes is allowed.
        removing = removal["wall"] if removal else 0.0
        # The window always replaces: the speed goal holds for that run too,
        # with the same allowance for freeing the earlier results.
        if s["goal"] is not None and over["wall"] > s["goal"] + removing:
            slow.append(f"replacing slow ({over['wall'] / (s['goal'] + removing):.1f}x the goal "
                        f"+ removing {removing:.2f} s)")
        s["over"] = over
        s["removal"] = removal
        s["allowance"] = REPLACING_ALLOWANCE * ci["wall"] + removing
        if over["wall"] > s["allowance"]:
            slow.append(f"replacing {over['wall'] / ci['wall']:.2f}x writing anew (allowance "
                        f"{REPLACING_ALLOWANCE}x + removing {removing:.2f} s = "
                        f"{s['allowance']:.2f} s)")
    s["slow"] = bool(slow)
    checks += slow
    if s["x_size"] is not None and s["x_size"] > 1.1:
        checks.append(f"large ({s['x_size']:.2f}x the smallest peer)")
    peer_psnr = [r["measures"].get("psnr") for r in valid_peers]
    peer_psnr = [p for p in peer_psnr if p is not None and p != float("inf")]
    ci_psnr = ci["measures"].get("psnr")
    if peer_psnr and ci_psnr is not None and ci_psnr != float("inf") \
            and ci_psnr < max(peer_psnr) - 0.5:
        checks.append(f"PSNR {ci_psnr:.1f} dB, peers up to {max(peer_psnr):.1f}")
    # The images' share of the peak: the program's own code and libraries
    # (its peak on a 1 x 1 image) do not grow with them.
    # Either of ConvertImg's runs: replacing must not hold more.
    s["peak"] = max(r["peak"] for r in (ci, over) if r is not None)
    images = s["peak"] - result.get("baseline", 0.0)
    if result["memory_limit"] and images > result["memory_limit"]:
        checks.append(f"memory {images:.0f} MB over the program's own "
                      f"{result.get('baseline', 0.0):.0f} MB, limit {result['memory_limit']:.0f}")
    s["checks"] = checks
    return s


def _peer_cell(r):
    if r is None:
        return "–"
    return _fmt(r["wall"]) if not r["problems"] else f"({_fmt(r['wall'])} invalid)"


def _floor_cell(s):
    """The read floor, then the write floor: the larger is the floor."""
    parts = [f"{r['tool']} {_fmt(r['wall'])}" for r in (s["floor"], s["write_floor"]) if r]
    return " / ".join(parts) or "–"


def _over_cell(s):
    """The run over earlier results, and what it may take: 1.1x the run into
    an empty folder plus removing the earlier results."""
    if s.get("over") is None:
        return "–"
    removing = _fmt(s["removal"]["wall"]) if s.get("removal") else "–"
    return f"{_fmt(s['over']['wall'])} ({_fmt(s['allowance'])}; rm {removing})"


def _retimed(res):
    """The attempts timed again for steal, as the load cell tells them."""
    stolen = [a["stolen"] for a in res.get("retimed", []) if a.get("stolen") is not None]
    if not stolen:
        return ""
    return "; retimed after " + ", ".join(f"{x * 100:.0f} %" for x in stolen)


def _row_cells(res, s):
    """The cells both summary tables share: floor, verdict, load, peak memory."""
    floor = _floor_cell(s)
    verdict = "met" if not s.get("checks") else "; ".join(s["checks"])
    load = "–" if "load" not in res else f"{res['load'][0]:.0f}-{res['load'][1]:.0f}"
    # A host that gives the cores to others while every one is busy slows the
    # threaded runs most: what it took from ConvertImg's runs.
    if s["ci"] is not None and s["ci"].get("stolen") is not None:
        load += f" ({s['ci']['stolen'] * 100:.0f} %)"
    load += _retimed(res)
    peak = ("" if s["ci"] is None else
            f"{s['peak']:.0f} ({res.get('baseline', 0):.0f}; {res['memory_limit']:.0f})")
    return floor, verdict, load, peak


def shared_table(set_name, results, cores):
    """One file or a few: the goal's two terms beside the threaded peers."""
    out = [f"### {set_name}: {results[0]['files']} file(s), {cores} cores, seconds (medians)", "",
           "| pair | gm (OpenMP) / im / vips one process | serial floor / write and flush "
           "| CPU / cores | goal | ConvertImg wall (CPU) | over results (allowance; rm) "
           "| x fastest peer | x goal | peak MB (own; limit) | load (stolen) | verdict |",
           "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for res in results:
        s = pair_summary(res, cores)
        one = {r["tool"]: r for r in res["rows"]
               if r["kind"] == "peer" and r["mode"] in ("one process", "file loop")}
        peers = " / ".join(_peer_cell(one.get(t)) for t in ("gm", "im", "vips"))
        floor, verdict, load, peak = _row_cells(res, s)
        ci = s["ci"]
        if ci is None:
            out.append(f"| {res['pair']} | {peers} | {floor} | – | {_fmt(s['goal'])} | not run "
                       "| | | | | | |")
            continue
        x_goal = ci["wall"] / s["goal"] if s["goal"] else None
        out.append(f"| {res['pair']} | {peers} | {floor} | {_fmt(s['cpu_term'])} "
                   f"| {_fmt(s['goal'])} | {_fmt(ci['wall'])} ({_fmt(ci['cpu'])}) "
                   f"| {_over_cell(s)} | {_fmt(s['x_peer'])} | {_fmt(x_goal)} | {peak} | {load} "
                   f"| {verdict} |")
    return out


def summary_table(set_name, results, cores):
    if results and results[0].get("shared"):
        return shared_table(set_name, results, cores)
    out = [f"### {set_name}: {results[0]['files']} files, {cores} cores, seconds (medians)", "",
           "| pair | gm / im / vips file-parallel | floor: read / write and flush | goal "
           "| ConvertImg | over results (allowance; rm) | x fastest peer | x floor "
           "| size x smallest peer | peak MB (own; limit) | load (stolen) | verdict |",
           "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for res in results:
        s = pair_summary(res)
        peers = " / ".join(_peer_cell(s["par"].get(t)) for t in ("gm", "im", "vips"))
        floor, verdict, load, peak = _row_cells(res, s)
        ci = s["ci"]
        if ci is None:
            out.append(f"| {res['pair']} | {peers} | {floor} | {_fmt(s['goal'])} | not run "
                       "| | | | | | | |")
            continue
        out.append(f"| {res['pair']} | {peers} | {floor} | {_fmt(s['goal'])} | {_fmt(ci['wall'])} "
                   f"| {_over_cell(s)} | {_fmt(s['x_peer'])} | {_fmt(s['x_floor'])} "
                   f"| {_fmt(s['x_size'])} | {peak} | {load} | {verdict} |")
    return out


def detail_table(set_name, results):
    out = [f"### {set_name}: every run", "",
           "| pair | tool | mode | wall s | CPU s | peak MB | files/s | output MB | PSNR dB "
           "| notes |", "|---|---|---|---|---|---|---|---|---|---|"]
    for res in results:
        for r in res["rows"]:
            m = r["measures"]
            psnr = m.get("psnr")
            psnr = "lossless" if psnr == float("inf") else _fmt(psnr, 1)
            notes = list(r["problems"])
            if m.get("dither") is not None:
                notes.append(f"error kept after blur {m['dither']:.2f}")
            if m.get("quality"):
                notes.append(f"quality {m['quality']}")
            if r["status"]:
                notes.append(f"exit status {r['status']}")
            size = _fmt(r["size"] / 1e6, 1) if r["size"] is not None else "–"
            out.append(f"| {res['pair']} | {r['tool']} | {r['mode']} | {_fmt(r['wall'])} "
                       f"| {_fmt(r['cpu'])} | {r['peak']:.0f} | {_fmt(res['files'] / r['wall'], 1)} "
                       f"| {size} | {psnr if r['kind'] not in TIMED_ONLY else '–'} "
                       f"| {'; '.join(notes)} |")
    return out
