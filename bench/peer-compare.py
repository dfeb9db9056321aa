#!/usr/bin/env python3
"""Start-up and peak memory of the game side by side with other GL programs, all under
the same software GL on a virtual X screen (Xvfb, whose framebuffer is watched in a file).

  bench/peer-compare.py --game build/test/src/padride [--peer "COMMAND"]
                        [--peer-play "COMMAND"] [--runs 3]

For each program: the time from launch to its first drawn picture, the time until the
picture holds still for 0.3 s (a menu that never holds still has none), and the peak
resident memory. A bare GL program (glxgears) is measured too: the software GL driver
alone takes most of a GL program's memory, so the figures that matter are what each
program adds above it. The programs run round by round (each once a round); the first
round warms the caches and is not counted.

--peer-play starts the peer straight into playing its first level; the game then also
plays (its own first level, riding the hint route, --game-play), and the memory goal is
judged on those peaks: memory while playing. The menus' peaks are still printed.
"""
import argparse
import os
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time


def start_xvfb(fbdir):
    # Xvfb picks a free display and writes its number to the pipe once it is ready.
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "540x960x24", "-fbdir", fbdir,
                             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write)
    number = os.read(read, 16).decode().strip()
    os.close(read)
    if not number:
        proc.kill()
        proc.wait()
        sys.exit("peer-compare: no virtual X screen could start (is Xvfb installed?)")
    return proc, ":" + number


class Screen:
    def __init__(self, path):
        self.file = open(path, "rb")
        header = self.file.read(100)
        size = struct.unpack(">I", header[:4])[0]
        colours = struct.unpack(">I", header[76:80])[0]
        self.offset = size + colours * 12

    def sample(self):
        self.file.seek(self.offset)
        data = self.file.read()
        return data[::4 * 61]  # a thin sample of the pixels is enough to see a change


def measure(command, display, screen, seconds, env_extra):
    env = dict(os.environ)
    env.pop("SDL_VIDEODRIVER", None)
    env.update({"DISPLAY": display, "LIBGL_ALWAYS_SOFTWARE": "1"})
    env.update(env_extra)
    black = screen.sample()
    start = time.monotonic()
    proc = subprocess.Popen(shlex.split(command), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    first = settled = None
    last, changed = black, start
    usage = None
    while time.monotonic() - start < seconds:
        pid, _, used = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            usage = used
            break
        now = time.monotonic()
        picture = screen.sample()
        if picture != last:
            last, changed = picture, now
            if first is None and picture != black:
                first = now - start
        elif first is not None and settled is None and now - changed >= 0.3:
            settled = changed - start
        time.sleep(0.002)
    if usage is None:
        os.killpg(proc.pid, signal.SIGTERM)
        _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0  # reaped here, not by subprocess
    time.sleep(0.3)  # the screen goes back to black before the next run
    return first, settled, usage.ru_maxrss / 1024.0


def median(values):
    values = sorted(v for v in values if v is not None)
    return values[len(values) // 2] if values else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--peer", default="")
    parser.add_argument("--peer-play", default="")
    parser.add_argument("--game-play", default="--autoplay --level 1")
    parser.add_argument("--play-seconds", type=float, default=6.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=4.0)
    args = parser.parse_args()
    fbdir = tempfile.mkdtemp(prefix="padride-peer-")
    data = tempfile.mkdtemp(prefix="padride-peer-data-")
    xvfb, display = start_xvfb(fbdir)
    try:
        screen = Screen(os.path.join(fbdir, "Xvfb_screen0"))
        programs = [("game", f"{args.game} --data-dir {data}", args.seconds)]
        if shutil.which("glxgears"):
            programs.append(("bare GL program (glxgears)", "glxgears", args.seconds))
        if args.peer:
            programs.append(("peer", args.peer, args.seconds))
        if args.peer_play:
            programs.append(("game playing", f"{args.game} {args.game_play}", args.play_seconds))
            programs.append(("peer playing", args.peer_play, args.play_seconds))
        # Round by round, each program once a round, so a change in the machine's load
        # between rounds falls on every program alike. The first round warms the caches.
        runs = {name: [] for name, _, _ in programs}
        for round_ in range(args.runs + 1):
            for name, command, seconds in programs:
                result = measure(command, display, screen, seconds, {})
                if round_ > 0:
                    runs[name].append(result)
        results = {name: tuple(median([r[i] for r in rs]) for i in range(3)) for name, rs in runs.items()}

        def ms(v):
            return "-" if v is None else f"{v * 1000:.0f} ms"

        for name, (first, settled, peak) in results.items():
            if name.endswith(" playing"):
                print(f"{name}: peak memory {peak:.1f} MB")
            else:
                print(f"{name}: first picture {ms(first)}, picture still {ms(settled)}, peak memory {peak:.1f} MB")
        bare = results.get("bare GL program (glxgears)")

        def above(game, peer, what, judged):
            game_add, peer_add = results[game][2] - bare[2], results[peer][2] - bare[2]
            verdict = (" ok" if game_add <= peer_add / 2 else " MISSED") if judged else ""
            print(f"memory {what} above the bare GL program: game {game_add:.1f} MB, peer {peer_add:.1f} MB "
                  f"(half the peer's: {peer_add / 2:.1f} MB){verdict}")

        if bare and args.peer:
            above("game", "peer", "at the menu", not args.peer_play)
        if bare and args.peer_play:
            above("game playing", "peer playing", "while playing", True)
        if args.peer:
            game_first, peer_still = results["game"][0], results["peer"][1] or results["peer"][0]
            if game_first and peer_still:
                print(f"game's first picture vs half the peer's menu time: {ms(game_first)} vs {ms(peer_still / 2)} "
                      f"{'ok' if game_first <= peer_still / 2 else 'MISSED'}")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(fbdir, ignore_errors=True)
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main()
