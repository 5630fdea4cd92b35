#!/usr/bin/python3
"""Time from the main window's close to the program's exit, under a virtual X server.

    scripts/closetime.py [--runs N] [--settle SECONDS] PROGRAM DOCUMENT

Each run starts a private Xvfb and the program with the document (no splash, settings in a temporary
file), waits until the main window names the document and the scene has run for a while, asks the
window to close as a window manager does (WM_DELETE_WINDOW), and waits for the process. This script is
the program's parent and reaps it at once, so the time is the program's own, not a shell's or a
poller's. Prints every run and the median, in milliseconds.

Needs the Debian packages xvfb and python3-xlib.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, display, protocol


def free_display():
    for n in range(91, 160):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    sys.exit("closetime: no free display")


def main_window(d, pid, name):
    """The top-level window of process pid whose title holds name, or None."""
    pid_atom = d.intern_atom("_NET_WM_PID")
    for w in d.screen().root.query_tree().children:
        try:
            p = w.get_full_property(pid_atom, Xatom.CARDINAL)
            title = w.get_wm_name() or ""
            attrs = w.get_attributes()
        except Exception:
            continue
        if p and p.value[0] == pid and name in title and " - Quillstorm" in title and attrs.map_state == X.IsViewable:
            return w
    return None


def one_run(program, document, settle):
    n = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        d = None
        for _ in range(100):
            try:
                d = display.Display(f":{n}")
                break
            except Exception:
                time.sleep(0.1)
        if d is None:
            sys.exit("closetime: Xvfb did not start")
        with tempfile.TemporaryDirectory(prefix="closetime-") as tmp:
            env = dict(os.environ, DISPLAY=f":{n}", XDG_RUNTIME_DIR=tmp, XDG_CACHE_HOME=tmp,
                       XDG_DATA_HOME=tmp, XDG_CONFIG_HOME=tmp)
            env.pop("WAYLAND_DISPLAY", None)
            proc = subprocess.Popen([program, "--no-splash", "--settings", os.path.join(tmp, "settings.ini"), document],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            name = os.path.basename(document)
            w = None
            deadline = time.monotonic() + 60
            while w is None and time.monotonic() < deadline:
                if proc.poll() is not None:
                    sys.exit(f"closetime: the program ended before its window showed (status {proc.returncode})")
                w = main_window(d, proc.pid, name)
                if w is None:
                    time.sleep(0.1)
            if w is None:
                proc.kill()
                proc.wait()
                sys.exit("closetime: no main window naming the document in 60 s")
            time.sleep(settle)
            event = protocol.event.ClientMessage(
                window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
                data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
            w.send_event(event, event_mask=X.NoEventMask)
            d.flush()
            closed = time.monotonic()
            try:
                _, status = os.waitpid(proc.pid, 0)
            except ChildProcessError:
                status = 0
            ended = time.monotonic()
            proc.returncode = os.waitstatus_to_exitcode(status)
            d.close()
            if proc.returncode != 0:
                print(f"closetime: the program ended with status {proc.returncode}", file=sys.stderr)
            return (ended - closed) * 1000.0
    finally:
        xvfb.terminate()
        xvfb.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=2.0, help="seconds the scene runs before the close")
    parser.add_argument("program")
    parser.add_argument("document")
    args = parser.parse_args()
    times = []
    for i in range(args.runs):
        ms = one_run(os.path.abspath(args.program), os.path.abspath(args.document), args.settle)
        times.append(ms)
        print(f"run {i + 1}: {ms:.0f} ms", flush=True)
    print(f"median {statistics.median(times):.0f} ms, min {min(times):.0f} ms, max {max(times):.0f} ms")


if __name__ == "__main__":
    main()
