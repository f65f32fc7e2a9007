"""Scripts a running editor through the GUI test driver's files.

    with Launcher.start(launcher_exe, "scene.qzr") as app:
        app.command("MOUSE_CLICK 10 20")        # -> "OK"
        app.command("QUERY_RECT ok")            # -> "OK rect=..."

A command is written to the driver's command file through a temporary file and a rename, so the driver
never reads half of it; its reply is awaited in the reply file by its "#req" line. The launcher started
here is ended by its process number when the script is done.
"""

import os
import queue
import re
import shutil
import struct
import subprocess
import threading
import time
import zlib

# Long enough for a sanitised build's software screenshot on a loaded machine; only a hang should reach it.
REPLY_TIMEOUT = 30.0
POLL_INTERVAL = 0.005


class DriverError(RuntimeError):
    pass


def _wine_environment(runner, exe):
    """The environment for a wine program beside `exe` run by `runner`: the same prefix and display
    (scripts/wine-run.sh picks them from the test's lane and LogPixels value)."""
    chosen = subprocess.run([runner, "--environment", exe], capture_output=True, text=True, check=True,
                            stdin=subprocess.DEVNULL).stdout
    environment = dict(os.environ, WINEDEBUG="-all")
    environment.update(line.split("=", 1) for line in chosen.splitlines() if "=" in line)
    return environment


class Client:
    """Talks to the driver of process `pid` whose files live in `folder` (a host path)."""

    def __init__(self, pid, folder):
        self.folder = folder
        self.command_path = os.path.join(folder, "qzr_pid_%d_cmd.txt" % pid)
        self.reply_path = os.path.join(folder, "qzr_pid_%d_resp.txt" % pid)
        self.next_request = 1

    def send(self, lines):
        """Writes the lines as one command file with a new request id; answers that id."""
        request = self.next_request
        self.next_request += 1
        text = "#req %d\n" % request + "".join(line + "\n" for line in lines)
        temporary = self.command_path + ".part"
        with open(temporary, "wb") as out:
            out.write(text.encode("utf-8"))
        os.replace(temporary, self.command_path)
        return request

    def await_reply(self, request, timeout=REPLY_TIMEOUT):
        """The reply text published for `request`, without its request lines."""
        marker = "#req %d\n" % request
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open(self.reply_path, "rb") as reply:
                    text = reply.read().decode("utf-8")
            except FileNotFoundError:
                text = ""
            if text.startswith(marker):
                return text.replace(marker, "")
            time.sleep(POLL_INTERVAL)
        raise DriverError("no reply to request %d within %g s" % (request, timeout))

    def command(self, line):
        """Sends one command and answers its reply without the final line break."""
        return self.await_reply(self.send([line])).rstrip("\n")


class Launcher(Client):
    """A guilauncher process started with the driver switch, and the client of its driver."""

    def __init__(self, process, pid, folder, runner=None, exe=None):
        super().__init__(pid, folder)
        self.process = process
        self.pid = pid
        self.runner = runner
        self.exe = exe

    @classmethod
    def start(cls, exe, scene, runner=None, extra=()):
        """Starts the launcher on a scene file, or on the product's editor when the scene is None."""
        window = ["--ui", scene] if scene is not None else ["--product"]
        return cls._spawn(exe, ["--gui-driver"] + window + list(extra), runner)

    @classmethod
    def start_plugin(cls, exe, bundle, runner=None):
        """Host mode: the plug-in's editor in a minimal host (Windows build). Its further output lines (the
        edits the host receives) are collected in `lines`; closing its standard input ends it."""
        launcher = cls._spawn(exe, ["--gui-driver", "--plugin", bundle], runner, stdin=subprocess.PIPE)
        launcher.lines = queue.Queue()
        reader = threading.Thread(target=launcher._collect, daemon=True)
        reader.start()
        return launcher

    @classmethod
    def _spawn(cls, exe, options, runner, stdin=None):
        arguments = [exe] + options
        if runner:
            arguments = [runner] + arguments
        process = subprocess.Popen(arguments, stdin=stdin, stdout=subprocess.PIPE, text=True)
        first = process.stdout.readline()
        found = re.match(r"pid=(\d+) dir=(.*)", first.strip())
        if not found:
            process.kill()
            process.wait()
            raise DriverError("the launcher did not report its driver: %r" % first)
        folder = found.group(2)
        if runner:
            # The launcher reports a Windows path; wine maps it to the host's.
            environment = _wine_environment(runner, exe)
            folder = subprocess.run(["winepath", "-u", folder], capture_output=True, text=True,
                                    env=environment, check=True).stdout.strip()
        return cls(process, int(found.group(1)), folder, runner, exe)

    def _collect(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def next_line(self, timeout=REPLY_TIMEOUT):
        """The launcher's next output line; DriverError when none comes in time."""
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            raise DriverError("no output line within %g s" % timeout) from None

    def command(self, line):
        """As Client.command; when no reply comes, every thread's stack of the launcher is printed before
        the error, so that a hang's report shows where it waits."""
        try:
            return super().command(line)
        except DriverError:
            print("no reply to %r; the launcher's threads:\n%s" % (line, self.stacks()), flush=True)
            raise

    def stacks(self):
        """Every thread's stack of the launcher under wine, as winedbg prints them (for a hang's report);
        a note instead when the launcher runs natively or the debugger cannot attach."""
        if not self.runner or self.process.poll() is not None:
            return "(no wine process to attach to)"
        environment = _wine_environment(self.runner, self.exe)
        path = os.path.join(self.folder, "qzr_pid_%d_stacks.txt" % self.pid)
        with open(path, "w") as out:
            out.write("attach 0x%x\nbt all\ndetach\nquit\n" % self.pid)
        # The 64-bit loader runs the debugger directly; the "wine" wrapper may not come back from it.
        loader = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else shutil.which("wine")
        debugger = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/winedbg.exe"
        if not os.path.exists(debugger):
            debugger = "winedbg"
        try:
            done = subprocess.run([loader, debugger, "--file", path], capture_output=True, text=True,
                                  env=environment, timeout=120, stdin=subprocess.DEVNULL)
        except (OSError, subprocess.TimeoutExpired) as error:
            return "(winedbg failed: %s)" % error
        # "bt all" walks every process of the prefix: keep this one's threads.
        ours = "in process %04x " % self.pid
        blocks = done.stdout.split("Backtracing for thread ")
        return "".join("Backtracing for thread " + b for b in blocks[1:] if ours in b.split("\n", 1)[0])

    def close_input(self):
        """Closes the launcher's standard input, which ends host mode."""
        self.process.stdin.close()

    def wait(self, timeout=REPLY_TIMEOUT):
        return self.process.wait(timeout=timeout)

    def end(self):
        """Ends the launcher this client started, by its process number, unless it ended already."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.end()
        return False


def png_chunks(png):
    """The (kind, body) of every chunk of a PNG, after its eight-byte signature."""
    at = 8
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        yield kind, png[at + 8:at + 8 + length]
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_rgba_png(png):
    """Width, height and the RGBA bytes of an 8-bit RGBA PNG (any row filter)."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise DriverError("not a PNG")
    width, height, data = 0, 0, b""
    for kind, body in png_chunks(png):
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (8, 6):
                raise DriverError("8-bit RGBA, not depth %d colour %d" % (depth, colour))
        elif kind == b"IDAT":
            data += body
    raw = zlib.decompress(data)
    stride = width * 4
    out = bytearray(stride * height)
    previous = bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            add = (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]
            line[i] = (line[i] + add) & 0xFF
        out[row * stride:(row + 1) * stride] = line
        previous = line
    return width, height, bytes(out)
