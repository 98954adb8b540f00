#!/usr/bin/env python3
"""asteroids-arcade in lock-step with the built bot on the 6502 test program, beside MAME
alone running the same program unthrottled: wall time and CPU time per frame of each.

    arcade_lockstep.py ARCADE BOT MAME ROMS ADDRESS FRAMES OUT.json

Each side runs twice, FRAMES and a tenth of that, and the figures are the difference
divided by the frames between: MAME's start-up, the same in both, drops out. CPU time is
that of the server and MAME together (the bot's is its own, and not counted); MAME
alone is MAME's. Writes the four figures as benchmark rows for scripts/bench's tables.
"""
import json
import os
import resource
import subprocess
import sys
import time

RATE = 12096000.0 / 4096.0 / 12.0 / 4.0  # the arcade's frames per second


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def mame_alone(mame, roms, frames):
    seconds = frames / RATE
    cpu, start = children_cpu(), time.monotonic()
    subprocess.run([mame, "asteroid", "-rompath", roms, "-video", "none", "-sound", "none", "-skip_gameinfo",
                    "-nothrottle", "-seconds_to_run", "%.3f" % seconds],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=600)
    return time.monotonic() - start, children_cpu() - cpu


def arcade(program, bot, roms, address, frames):
    cpu, start = children_cpu(), time.monotonic()
    server = subprocess.Popen([program, "--roms", roms, "--bind", address, "--lockstep", "--frames", str(frames),
                               "--json"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    said = b""
    while b"waiting for the bot" not in said:  # the port is bound, MAME is up
        line = server.stderr.readline()
        if not line:
            sys.exit("arcade_lockstep.py: asteroids-arcade did not come up: " + said.decode())
        said += line
    player = subprocess.Popen([bot, address], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        out, err = server.communicate(timeout=600)
        err = said + err
    finally:
        player.kill()
    wall = time.monotonic() - start
    # The bot's CPU is its own: taken out of the children's, which then hold the server's
    # and MAME's (reaped by the server).
    usage = os.wait4(player.pid, 0)[2]
    player.returncode = -9
    if server.returncode != 0:
        sys.exit("arcade_lockstep.py: asteroids-arcade failed (%d): %s" % (server.returncode, err.decode()))
    summary = json.loads(out)
    if summary["frames"] != frames or summary["lost_keys"] != 0:
        sys.exit("arcade_lockstep.py: a run of %d frames made %d with %d lost keys" %
                 (frames, summary["frames"], summary["lost_keys"]))
    return wall, children_cpu() - cpu - usage.ru_utime - usage.ru_stime


def main():
    program, bot, mame, roms, address, frames, out = sys.argv[1:8]
    frames = int(frames)
    short = max(frames // 10, 100)
    rows = []

    def figure(name, long_run, short_run, label):
        rows.append({"name": name, "per_frame": (long_run - short_run) / (frames - short), "label": label})

    alone_long, alone_short = mame_alone(mame, roms, frames), mame_alone(mame, roms, short)
    arcade_long, arcade_short = arcade(program, bot, roms, address, frames), arcade(program, bot, roms, address, short)
    figure("Arcade/LockStep/wall", arcade_long[0], arcade_short[0], "asteroids-arcade + MAME, lock-step with the bot")
    figure("Arcade/LockStep/cpu", arcade_long[1], arcade_short[1], "CPU of asteroids-arcade + MAME")
    figure("Arcade/MameAlone/wall", alone_long[0], alone_short[0], "MAME alone, unthrottled, same program")
    figure("Arcade/MameAlone/cpu", alone_long[1], alone_short[1], "CPU of MAME alone")
    with open(out, "w") as f:
        json.dump({"benchmarks": rows}, f)


if __name__ == "__main__":
    main()
