#!/usr/bin/env python3
"""A Windows bot, asteroids-bot or asteroids-ace (under wine when cross-built), plays a
short lock-step game against the native game simulator and scores; with --native-bot the
native build of the same bot plays the same game too, and both games must end alike,
since lock-step makes the game depend on the bot's decisions alone.

  sim_game.py --bot PATH [--emulator WINE] --sim PATH --server ADDRESS [--native-bot PATH]
"""
import argparse
import re
import subprocess
import sys
import time

FRAMES = 3000  # about 49 s of game time: the first waves, some hits, no game over
SEED = 3
WAIT = 120.0


def play(sim, bot_command, server):
    """Runs one game; returns the simulator's summary lines, or None."""
    sim_process = subprocess.Popen(
        [sim, "--lockstep", "--timeout-ms", "10000", "--bind", server, "--frames", str(FRAMES),
         "--seed", str(SEED)],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(0.2)
    if sim_process.poll() is not None:
        print("the simulator did not start: %r" % sim_process.stderr.read())
        return None
    bot = subprocess.Popen(bot_command + [server], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        summary, _ = sim_process.communicate(timeout=WAIT)
    except subprocess.TimeoutExpired:
        sim_process.kill()  # by its process id
        sim_process.wait()
        summary = None
    if bot.poll() is None:
        bot.kill()  # by its process id
    _, bot_errors = bot.communicate(timeout=WAIT)
    if bot_errors:
        print("the bot wrote on standard error: %r" % bot_errors)
    if summary is None or sim_process.returncode != 0:
        print("the simulator did not finish the game")
        return None
    return summary.decode("latin-1").splitlines()


def counts(summary):
    text = "\n".join(summary)
    fields = {}
    for name, pattern in (("score", r"^score (\d+)"), ("frames", r"^frames (\d+)"),
                          ("lost", r"lost keys (\d+)"), ("received", r"keys received (\d+)"),
                          ("bad", r"bad datagrams (\d+)")):
        m = re.search(pattern, text, re.M)
        fields[name] = int(m.group(1)) if m else None
    return fields


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bot", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--sim", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--native-bot", default="")
    args = parser.parse_args()

    windows_bot = ([args.emulator] if args.emulator else []) + [args.bot]
    summary = play(args.sim, windows_bot, args.server)
    if summary is None:
        return 1
    print("\n".join(summary))
    c = counts(summary)
    failures = []
    if c["frames"] != FRAMES:
        failures.append("the game ran %s frames, not %d" % (c["frames"], FRAMES))
    if c["received"] != FRAMES + 1 or c["lost"] != 0 or c["bad"] != 0:
        failures.append("one well-formed key datagram per frame and one before the first")
    if not c["score"]:
        failures.append("the bot scored nothing")

    if args.native_bot:
        native = play(args.sim, [args.native_bot], args.server)
        # Everything but the speed must agree.
        same = lambda lines: [l for l in lines if not l.startswith("frames per second")]
        if native is None:
            failures.append("the native bot's game did not finish")
        elif same(native) != same(summary):
            print("native bot:\n" + "\n".join(native))
            failures.append("the Windows and the native bot played different games")
        else:
            print("the native bot played the same game")

    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
