#!/usr/bin/env python3
"""The built bot (under wine when cross-built) against a scripted game server.

The server side runs natively: under wine a socket bound to a loopback address other
than 127.0.0.1 sends from 127.0.0.1, and one bound to port 1979 holds that port on every
address, so a Windows test program cannot stand in for a server of its own.

  scripted_server.py CASE --bot PATH [--emulator WINE] --server ADDRESS [--foreign ADDRESS]

CASE is one of
  server-size  datagrams of the wrong length from the server end the bot (exit 1, message)
  foreign      datagrams of any length from another address are dropped
  closed-port  keys sent while nothing listens on the server's port do not end the bot
  game         a short lock-step game: every key datagram checked, the bot turns and fires
"""
import argparse
import re
import socket
import subprocess
import sys
import time

SERVER_PORT = 1979
FRAME_BYTES = 1026
RECEIVE_SCRATCH = 2048  # the bot's receive area: beyond it Winsock reports WSAEMSGSIZE
WSAEMSGSIZE = 10040
KEY_BYTES_ALLOWED = {0x40, 0x41, 0x42, 0x48, 0x50}
WAIT = 10.0  # seconds for any one answer of the bot; wine is slow to start a process

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)
    return condition


class Bot:
    def __init__(self, args, server):
        command = ([args.emulator] if args.emulator else []) + [args.bot, server]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def wait_exit(self, seconds):
        """Exit code and standard error, or (None, '') while it still runs."""
        try:
            _, err = self.process.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None, ""
        return self.process.returncode, err.decode("latin-1")

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()  # by its process id
        self.process.wait(timeout=WAIT)


def udp(address, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((address, port))
    s.settimeout(WAIT)
    return s


def receive_keys(server):
    """The next key datagram and its sender, or (None, None) after WAIT seconds."""
    try:
        data, sender = server.recvfrom(64)
    except socket.timeout:
        return None, None
    return data, sender


def frame(frame_no, ping_echo, rock=None, turns=0):
    """A frame; with `rock` (x, y) a large rock there and the ship in the centre. The
    ship's outline changes with each turn step taken, which is what the bot needs to see
    to count the step as done (the drawn direction itself is not what it aims by)."""
    words = [0xE001 if frame_no % 2 else 0xE201]
    if rock:
        words += [0xA000 | rock[1], (0 << 12) | rock[0], 0xC000 | 0x90D]
        words += [0xA000 | 300, (0 << 12) | 512]                   # the ship, centre
        for dx, dy in ((24 + turns % 2, 7), (4, 14)):
            words += [(6 << 12) | sign_magnitude(dy), (12 << 12) | sign_magnitude(dx)]
    words.append(0xB000)  # halt
    ram = bytearray(1024)
    for i, w in enumerate(words):
        ram[2 * i] = w & 0xFF
        ram[2 * i + 1] = w >> 8
    return bytes(ram) + bytes([frame_no & 0xFF, ping_echo & 0xFF])


def sign_magnitude(v):
    return (abs(v) & 0x3FF) | (0x400 if v < 0 else 0)


def first_keys(server, bot):
    keys, sender = receive_keys(server)
    if not check(keys == b"qzmame\x40\x01", "the first key datagram is neutral with ping 1, got %r" % (keys,)):
        bot.stop()
        return None
    return sender


def case_server_size(args):
    # The bot receives into 2048 bytes: a longer datagram fails with WSAEMSGSIZE and that
    # code is in the message; within the area the length alone is wrong.
    for size in (FRAME_BYTES - 1, FRAME_BYTES + 1, RECEIVE_SCRATCH + 1, 4000):
        server = udp(args.server, SERVER_PORT)
        bot = Bot(args, args.server)
        sender = first_keys(server, bot)
        if sender:
            server.sendto(bytes(size), sender)
            code, err = bot.wait_exit(WAIT)
            bot.stop()
            match = re.fullmatch(r"Fehler (-?\d+) bei recvfrom\(\)\.\r?\n", err)
            print("%d bytes from the server: exit %s, %r" % (size, code, err))
            check(code == 1, "%d bytes from the server: exit code 1, got %s" % (size, code))
            if check(match is not None, "%d bytes from the server: the receive message, got %r" % (size, err)):
                if size > RECEIVE_SCRATCH:
                    check(int(match.group(1)) == WSAEMSGSIZE,
                          "%d bytes: error %d in the message, got %s" % (size, WSAEMSGSIZE, match.group(1)))
        server.close()


def case_foreign(args):
    foreign = udp(args.foreign, 0)
    for size in (FRAME_BYTES, FRAME_BYTES + 1, RECEIVE_SCRATCH + 1, 4000):
        server = udp(args.server, SERVER_PORT)
        bot = Bot(args, args.server)
        sender = first_keys(server, bot)
        if sender:
            # The stranger's datagram is queued before the server's frame, so the bot has
            # read it by the time it answers the frame.
            foreign.sendto(bytes(size), sender)
            server.sendto(frame(0, 1), sender)
            keys, _ = receive_keys(server)
            check(keys == b"qzmame\x40\x02", "%d bytes from %s: the frame after it is answered, got %r"
                  % (size, args.foreign, keys))
            check(bot.running(), "%d bytes from %s: the bot still runs" % (size, args.foreign))
            bot.stop()
        server.close()


def case_closed_port(args):
    # Windows reports a send to a closed port as a failed later receive unless the bot
    # turns that off. Wine does not report it, so here this only shows that the bot goes
    # on; on Windows it is the proof of the setting.
    server = udp(args.server, SERVER_PORT)
    bot = Bot(args, args.server)
    sender = first_keys(server, bot)
    if not sender:
        return
    server.close()
    stand_in = udp(args.server, 0)  # the same address, so the bot takes its frame
    stand_in.sendto(frame(0, 1), sender)
    time.sleep(1.0)  # the bot answers into the closed port
    server = udp(args.server, SERVER_PORT)
    stand_in.sendto(frame(1, 2), sender)
    keys, _ = receive_keys(server)
    check(keys == b"qzmame\x40\x03", "after keys into a closed port the next frame is answered, got %r" % (keys,))
    check(bot.running(), "the bot still runs")
    bot.stop()


def case_game(args):
    # First the rock lies straight ahead of the ship, then it jumps to straight above:
    # the bot fires, turns a quarter circle, and fires again.
    phases = (("ahead", (800, 300), 100), ("above", (512, 600), 200))
    server = udp(args.server, SERVER_PORT)
    bot = Bot(args, args.server)
    sender = first_keys(server, bot)
    if not sender:
        return
    n = 0
    turns = 0
    for name, rock, frames in phases:
        seen, turns = play(server, sender, rock, n, frames, turns)
        n += frames
        print("rock %s, key bytes over %d frames: %s" % (name, frames, {hex(k): v for k, v in sorted(seen.items())}))
        check(seen.get(0x42, 0) > 0, "rock %s: the bot fires" % name)
        if name == "ahead":
            check(seen.get(0x48, 0) + seen.get(0x50, 0) == 0, "rock ahead: the bot does not turn")
        else:
            # A quarter circle is 21 steps of the heading table (89.1 degrees), give or
            # take one for the aim's tolerance.
            check(20 <= seen.get(0x50, 0) <= 22, "rock above: the bot turns left about 21 steps")
            check(seen.get(0x48, 0) == 0, "rock above: the bot never turns right")
    check(bot.running(), "the bot still runs")
    bot.stop()


def play(server, sender, rock, start, frames, turns):
    """Plays `frames` frames in lock-step after `start`; counts the key bytes and the turn
    steps."""
    seen = {}
    for n in range(start + 1, start + frames + 1):
        server.sendto(frame(n, n, rock, turns), sender)
        keys, _ = receive_keys(server)
        if not check(keys is not None and len(keys) == 8 and keys[:6] == b"qzmame",
                     "frame %d: a key datagram, got %r" % (n, keys)):
            break
        check(keys[7] == (n + 1) & 0xFF, "frame %d: ping %d, got %d" % (n, n + 1, keys[7]))
        check(keys[6] in KEY_BYTES_ALLOWED, "frame %d: key byte 0x%02x" % (n, keys[6]))
        seen[keys[6]] = seen.get(keys[6], 0) + 1
        if keys[6] in (0x48, 0x50):
            turns += 1
    return seen, turns


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=["server-size", "foreign", "closed-port", "game"])
    parser.add_argument("--bot", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--server", required=True)
    parser.add_argument("--foreign", default="127.0.0.49")
    args = parser.parse_args()
    {"server-size": case_server_size, "foreign": case_foreign,
     "closed-port": case_closed_port, "game": case_game}[args.case](args)
    print("%s: %s" % (args.case, "failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
