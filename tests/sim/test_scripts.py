#!/usr/bin/env python3
"""The user's scripts, scripts/play and scripts/evaluate, on the programs of this build
(PLAY_BUILD=no, EVALUATE_BUILD=no): wrong command lines, short games, stopping.

  test_scripts.py CASE --root REPOSITORY --build BUILD_DIR

Exit code 0 passed, 1 failed (with the reason), 77 skipped. The games bind port 1979 on
127.0.0.110-113 and 118-119 (evaluate) and 127.0.0.115-117 (play). Every process is ended by its id;
every wait has a time limit.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
LIMIT = 90  # seconds any one script run may take here; a short game takes well under one


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def run(command, env, cwd=None, timeout=LIMIT):
    try:
        return subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failed("%s did not end within %d s" % (" ".join(command), timeout))


def one_line_refusal(done, script, words, code=2):
    """The script ended with `code` and one line on standard error that names `words`."""
    lines = done.stderr.strip().splitlines()
    what = "%s (exit code %d, standard error %r)" % (" ".join(done.args), done.returncode, done.stderr)
    check(done.returncode == code, "exit code %d wanted: %s" % (code, what))
    check(len(lines) == 1 and lines[0].startswith(script + ": "), "one line of %s wanted: %s" % (script, what))
    for w in words:
        check(w in lines[0], "'%s' wanted in the message: %s" % (w, what))
    check("Traceback" not in done.stderr, what)


# --- scripts/evaluate ---------------------------------------------------------------

def evaluate_env(o, addresses="127.0.0.110-113"):
    return dict(os.environ, BUILD_DIR=o.build, EVALUATE_BUILD="no", EVALUATE_ADDRESSES=addresses)


def case_evaluate_arguments(o):
    evaluate = os.path.join(o.root, "scripts", "evaluate")
    with tempfile.TemporaryDirectory() as tmp:
        locked = os.path.join(tmp, "locked")
        os.mkdir(locked, 0o500)
        cases = [
            (["--frames", "-5"], ["--frames", "-5"]),
            (["--frames", "0"], ["--frames"]),
            (["--games", "0"], ["--games"]),
            (["--jobs", "0"], ["--jobs"]),
            (["--frames", "many"], ["--frames", "many"]),
            # A number is ASCII digits within what the games take: no blank, sign,
            # underscore or other script's digit (all of which int() reads), nothing
            # that only the game server would refuse, with its usage.
            (["--frames", "99999999999999999999999"], ["--frames", "'99999999999999999999999'"]),
            (["--frames", "18446744073709551616"], ["--frames", "18446744073709551615"]),
            (["--frames", " 5"], ["--frames", "' 5'"]),
            (["--frames", "5 "], ["--frames", "'5 '"]),
            (["--frames", "+5"], ["--frames", "'+5'"]),
            (["--frames", "5_000"], ["--frames", "'5_000'"]),
            (["--frames", "\u0665"], ["--frames"]),
            (["--games", "100001"], ["--games", "100000", "'100001'"]),
            (["--games", "99999999999999999999999"], ["--games"]),
            (["--games", " 3"], ["--games", "' 3'"]),
            (["--jobs", "1025"], ["--jobs", "'1025'"]),
            (["--jobs", "99999999999999999999999"], ["--jobs"]),
            (["--seeds", "1", "1"], ["twice"]),
            (["--seeds", "-1"], ["-1"]),
            (["--seeds", "+1"], ["'+1'"]),
            (["--seeds", "4294967296"], ["4294967296"]),
            (["--games", "3", "--seeds", "5", "6"], ["--games", "--seeds"]),
            (["--seeds", "5", "6", "--games", "3"], ["--games", "--seeds"]),
            (["--server", "arcade", "--roms", tmp, "--games", "2", "--frames", str(2 ** 63)],
             ["--frames times --games", str(2 ** 64)]),
            # One run plays the arcade's games in a row: as many as its summary lists.
            (["--server", "arcade", "--roms", tmp, "--games", "10001"], ["--games", "at most 10000", "10001"]),
            (["--frames", "5"], ["EVALUATE_CORES"], {"EVALUATE_CORES": "0-99999999999"}),
            (["--frames", "5"], ["EVALUATE_CORES"], {"EVALUATE_CORES": "\u0661"}),
            (["--frames", "5"], ["EVALUATE_ADDRESSES"], {"EVALUATE_ADDRESSES": "127.0.0.1-99999999999999"}),
            (["--frames", "5"], ["EVALUATE_ADDRESSES"], {"EVALUATE_ADDRESSES": "127.0.0.\u0661"}),
            (["--svg", os.path.join(tmp, "no", "chart.svg")], ["does not exist"]),
            (["--svg", tmp], ["folder"]),
            (["--bot", ""], ["--bot"]),
            (["--bot", "no-such-program-here x"], ["no-such-program-here"]),
            (["--bot", "'unclosed"], ["--bot"]),
            (["--server", "arcade"], ["--roms"]),
            (["--roms", tmp], ["--server arcade"]),
            (["--server", "arcade", "--roms", tmp, "--seeds", "3"], ["seed"]),
            (["--server", "arcade", "--roms", tmp, "--network"], ["--network"]),
            (["--server", "moon"], ["moon"]),
            (["--bogus"], ["--bogus"]),
        ]
        if os.geteuid() != 0:  # root writes anywhere
            cases.append((["--svg", os.path.join(locked, "chart.svg")], ["not writable"]))
        for args, words, *env in cases:
            one_line_refusal(run([evaluate] + args, dict(evaluate_env(o), **(env[0] if env else {}))),
                             "scripts/evaluate", words)
        check(os.listdir(tmp) == ["locked"], "a refused run wrote %s" % os.listdir(tmp))


def table(stdout):
    """The table of scores: its header line and, per seed, the scores."""
    lines = stdout.splitlines()
    check(lines and lines[0].split()[0] == "seed", "no table of scores in:\n" + stdout)
    rows = {}
    for line in lines[1:]:
        if not line.strip():
            break
        cells = line.split()
        rows[int(cells[0])] = [int(c) for c in cells[1:]]
    return lines[0], rows


def case_evaluate_bot(o):
    """A bot of another's, in Python, started as COMMAND ADDRESS: the spin pilot over UDP
    plays the built-in spin pilot's very games, so its paired difference to the spin
    pilot is 0 and every seed's score is the same. Our bot scores alike in one process
    and over the network."""
    evaluate = os.path.join(o.root, "scripts", "evaluate")
    pilot = os.path.join(o.root, "scripts", "pilot")
    with tempfile.TemporaryDirectory() as tmp:
        chart = os.path.join(tmp, "chart.svg")
        common = ["--seeds", "5", "9", "--frames", "600", "--jobs", "3"]
        done = run([evaluate] + common + ["--bot", "%s %s spin" % (sys.executable, pilot), "--svg", chart],
                   evaluate_env(o))
        check(done.returncode == 0, "evaluate failed:\n" + done.stderr)
        header, rows = table(done.stdout)
        check(header.split() == ["seed", "bot", "pilot", "spin", "idle", "spin"],
              "contenders bot, pilot spin, idle, spin wanted:\n" + done.stdout)
        check(sorted(rows) == [5, 9], done.stdout)
        for seed, scores in rows.items():
            check(len(scores) == 4, done.stdout)
            check(scores[1] == scores[3], "seed %d: the UDP spin pilot scored %d, the built-in one %d"
                  % (seed, scores[1], scores[3]))
        check(any(rows[s][3] > 0 for s in rows), "the spin pilot scored nothing:\n" + done.stdout)
        # The difference to our bot, paired by seed: the mean of the differences and the
        # half-width of Student's 95% interval (t = 12.706 for one degree of freedom).
        for name, column in (("pilot spin", 1), ("spin", 3)):
            diffs = [rows[s][column] - rows[s][0] for s in sorted(rows)]
            mean = sum(diffs) / 2
            half = 12.706 * abs(diffs[0] - diffs[1]) / 2  # the standard error of two: |d1 - d2| / 2
            line = re.search(r"^  %s +([-+][0-9.]+) \+- ([0-9.]+)" % name, done.stdout, re.M)
            check(line, "no difference of %s to our bot:\n%s" % (name, done.stdout))
            check(abs(float(line.group(1)) - mean) < 0.06 and abs(float(line.group(2)) - half) < 0.06,
                  "%s - bot: %s +- %s printed, %.1f +- %.1f wanted" % (name, line.group(1), line.group(2), mean, half))
        check("ships lost" in done.stdout and "every game's score" in done.stdout, done.stdout)
        svg = open(chart).read()
        for name in ["bot", "pilot spin", "idle", "spin"]:
            check(">%s</text>" % name in svg, "the chart has no row for %s" % name)
        check("600 frames" in svg and "seeds 5, 9" in svg and "95% confidence interval" in svg,
              "the chart's title does not say what it shows")

        done = run([evaluate] + common + ["--network", "--svg", chart], evaluate_env(o))
        check(done.returncode == 0, "evaluate --network failed:\n" + done.stderr)
        _, network = table(done.stdout)
        for seed in rows:
            check(network[seed][0] == rows[seed][0], "seed %d: our bot scored %d in one process, %d over loopback"
                  % (seed, rows[seed][0], network[seed][0]))


def case_evaluate_arcade(o):
    """On the arcade game (our 6502 test program in MAME), every contender plays its games
    in a row in one run; the UDP spin pilot given as --bot plays the same games as the
    spin pilot evaluate brings, and a game cut off by the frame limit is left out."""
    roms = os.path.join(o.build, "arcade", "roms")
    mame = shutil.which("mame") or ("/usr/games/mame" if os.access("/usr/games/mame", os.X_OK) else None)
    if not mame or not os.path.isdir(os.path.join(roms, "asteroid")):
        print("skipped: no MAME or no test program (cc65)")
        return SKIP
    evaluate = os.path.join(o.root, "scripts", "evaluate")
    pilot = os.path.join(o.root, "scripts", "pilot")
    with tempfile.TemporaryDirectory() as tmp:
        # The test program's game lasts 600 frames and scores 10 for each frame with
        # fire held; two games and most of a third fit into 3 x 600 frames.
        done = run([evaluate, "--server", "arcade", "--roms", roms, "--games", "3", "--frames", "600",
                    "--bot", "%s %s spin" % (sys.executable, pilot), "--svg", os.path.join(tmp, "chart.svg")],
                   evaluate_env(o, "127.0.0.118-119"), timeout=180)
        check(done.returncode == 0, "evaluate failed:\n" + done.stdout + done.stderr)
        scores = {}
        for line in done.stdout.split("every game's score on the arcade game, in order:\n")[1].splitlines():
            if not line.strip():
                break
            name = re.match(r"  (\S+( spin)?) ", line)
            if name and not line.strip().startswith("("):
                scores[name.group(1)] = [int(v) for v in line[len(name.group(0)):].split()]
        check(set(scores) == {"bot", "pilot spin", "idle", "spin"}, "contenders: %s\n%s" % (scores, done.stdout))
        check(scores["pilot spin"] == scores["spin"], "the spin pilot's games differ:\n" + done.stdout)
        check(scores["idle"] and not any(scores["idle"]), "idle scored:\n" + done.stdout)
        check(done.stdout.count("cut off by the frame limit and is left out") == 4, done.stdout)
        check(re.search(r"^  spin +[0-9.]+ \S+ [0-9.]+ \(n=2\)", done.stdout, re.M), done.stdout)


# --- scripts/play -------------------------------------------------------------------

def play_env(o, address, **extra):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env.update(BUILD_DIR=o.build, PLAY_BUILD="no", PLAY_ADDRESS=address)
    env.update(extra)
    return env


def case_play_arguments(o):
    play = os.path.join(o.root, "scripts", "play")
    cases = [
        ([], {"PLAY_ADDRESS": "localhost"}, ["PLAY_ADDRESS", "localhost"]),
        ([], {"PLAY_ADDRESS": "127.0.0.300"}, ["127.0.0.300"]),
        (["--bind", "127.1"], {}, ["--bind", "127.1"]),
        (["--bogus"], {}, ["--bogus"]),
        (["--seed"], {}, ["--seed"]),
        (["--seed", "seven"], {}, ["--seed"]),
        (["--frames", "-3"], {}, ["--frames"]),
        (["7"], {}, ["'7'"]),
        (["--port", "2000"], {}, ["--port"]),
        (["--pilot", "spin"], {}, ["--pilot"]),
        (["--video"], {}, ["--arcade"]),
        (["--arcade"], {}, ["--arcade"]),
        (["--version"], {}, ["--version"]),
        (["--mame", "/usr/games/mame"], {}, ["--mame"]),  # the arcade's option, not the simulator's
    ]
    for args, env, words in cases:
        one_line_refusal(run([play] + args, play_env(o, "127.0.0.115", **env)), "scripts/play", words)


def case_play_no_display(o):
    play = os.path.join(o.root, "scripts", "play")
    done = run([play, "--watch"], play_env(o, "127.0.0.115"))
    one_line_refusal(done, "scripts/play", ["--watch", "display"], code=1)


def case_play_game(o):
    """Short lock-step games: the summary, a last line that says how the game ended (at
    the frame limit; by game over well before five minutes), the recording where the
    user is."""
    play = os.path.join(o.root, "scripts", "play")
    with tempfile.TemporaryDirectory() as tmp:
        done = run([play, "--fast", "--frames", "300", "--record", "game.rec"], play_env(o, "127.0.0.115"), cwd=tmp)
        check(done.returncode == 0, "play failed:\n" + done.stdout + done.stderr)
        check(os.path.getsize(os.path.join(tmp, "game.rec")) > 300 * 1026, "no recording in the folder of the run")
        check(re.search(r"^frames 300, ", done.stdout, re.M), "no summary:\n" + done.stdout)
        last = done.stdout.strip().splitlines()[-1]
        check(re.fullmatch(r"time is up after 0:04 of game time \(frame 300\), score [0-9]+", last),
              "the last line does not say the game ran to its frame limit: " + last)
    # Seed 3's game is over after some 13 minutes of game time (46278 frames with the
    # bot of today), seconds in lock-step; the frame limit is far beyond.
    done = run([play, "--fast", "--seed", "3", "--frames", "500000"], play_env(o, "127.0.0.115"))
    check(done.returncode == 0, "play failed:\n" + done.stdout + done.stderr)
    last = done.stdout.strip().splitlines()[-1]
    check(re.fullmatch(r"game over after [0-9]+:[0-9]{2} of game time \(frame [0-9]+\), score [0-9]+", last),
          "the last line does not say game over: " + last)


def play_started(play, errors, limit=30):
    """Waits until the game server listens; returns its standard error so far."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        check(play.poll() is None, "play ended early:\n" + open(errors).read())
        text = open(errors).read()
        if "waiting for the bot" in text:
            return text
        time.sleep(0.05)
    raise Failed("the game server did not start within %d s" % limit)


def end_play(play):
    if play.poll() is None:
        os.kill(play.pid, signal.SIGKILL)
    play.wait()


def play_stopped(o, args, env, stop, what):
    """Runs scripts/play, does `stop(play)` once its game server listens, and waits for
    it to end; returns its exit code, standard output and standard error."""
    with tempfile.TemporaryDirectory() as tmp:
        out, err = os.path.join(tmp, "out"), os.path.join(tmp, "err")
        with open(out, "w") as o_file, open(err, "w") as e_file:
            play = subprocess.Popen([os.path.join(o.root, "scripts", "play")] + args, env=env, stdout=o_file,
                                    stderr=e_file)
        try:
            play_started(play, err)
            stop(play)
            play.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            raise Failed("play did not end after %s" % what)
        finally:
            end_play(play)
        return play.returncode, open(out).read(), open(err).read()


def case_play_stop(o):
    """Ctrl-C in a real-time game: the summary so far, exit code 130."""
    def interrupt(play):
        time.sleep(1.0)  # some frames of the game
        os.kill(play.pid, signal.SIGINT)

    code, text, errors = play_stopped(o, [], play_env(o, "127.0.0.116"), interrupt, "SIGINT")
    check(code == 130, "exit code %d after SIGINT:\n%s%s" % (code, text, errors))
    check(re.search(r"^score [0-9]+ in ", text, re.M), "no summary so far:\n" + text)
    check("stopped" in text.strip().splitlines()[-1], "the last line does not say it was stopped:\n" + text)


def children(pid):
    with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
        return [int(p) for p in f.read().split()]


def command_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def case_play_watch_closed(o):
    """--watch, and the viewer is closed during the game: the bot ends with SIGPIPE, play
    says so, stops the server and prints the summary so far."""
    if not os.access(os.path.join(o.build, "asteroids-viewer"), os.X_OK):
        print("skipped: the viewer is not built (no SDL2)")
        return SKIP

    def close_viewer(play):
        deadline = time.monotonic() + 30
        viewer = None
        while viewer is None and time.monotonic() < deadline:
            viewer = next((p for p in children(play.pid) if command_name(p).startswith("asteroids-view")), None)
            time.sleep(0.05)
        check(viewer is not None, "no viewer started")
        time.sleep(1.0)  # the viewer draws the game for a while
        os.kill(viewer, signal.SIGTERM)  # as its window's close button does

    env = play_env(o, "127.0.0.117", SDL_VIDEODRIVER="dummy")
    code, text, errors = play_stopped(o, ["--watch"], env, close_viewer, "the viewer was closed")
    check(code == 0, "exit code %d:\n%s%s" % (code, text, errors))
    last = text.strip().splitlines()[-1]
    check(last.startswith("the viewer was closed; the bot ended"), "last line: " + last)


CASES = {
    "evaluate-arguments": case_evaluate_arguments,
    "evaluate-bot": case_evaluate_bot,
    "evaluate-arcade": case_evaluate_arcade,
    "play-arguments": case_play_arguments,
    "play-no-display": case_play_no_display,
    "play-game": case_play_game,
    "play-stop": case_play_stop,
    "play-watch-closed": case_play_watch_closed,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", required=True)
    o = parser.parse_args()
    o.build = os.path.abspath(o.build)
    o.root = os.path.abspath(o.root)
    try:
        return CASES[o.case](o) or 0
    except Failed as e:
        print("FAILED: %s" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
