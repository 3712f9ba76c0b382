#!/usr/bin/env python3
"""Runs every example the README and the docs give, so that one that stops working fails
the suite.

    check_examples.py --source DIR --build DIR --binary PROGRAM

The README and then each page of docs/ (in PAGES order) are read now, not copied: each code block is a settings file, a script, or
commands, and each command is matched to one check below. A command no check knows fails,
so a new example gets a check when it is written. The examples run in that order in one
scratch folder (a recording made by one is replayed by the next), with a scratch HOME and
config folder, and those that open a window run on a private Xvfb.

`./play ARGS` builds the game and then runs `build/caveflyer ARGS` (its last line, checked
below): here the program under test runs ARGS directly, so that no build starts beside the
other tests, with --frames added so that the window ends by itself.

Not run, and why (each is still checked as far as it can be without running it):
  ./play --web         builds the browser version (the browser tests build and drive it) and
                       serves until stopped; here its server runs for real on a free port
                       over the page's files, and ./play is checked to hand --web to it.
  ./test               this check is part of it.
  tools/windows-build
                       a cross build of SDL2 and the game, minutes long, which the Windows
                       test runs; here its syntax, and the archive name the README gives.
  tools/check-replays /usr/lib/wine/wine64 build-windows/caveflyer.exe
                       needs that Windows build (the Windows test replays the corpus under
                       Wine); here the command prefix is checked to be one the script takes.
  python3 -m venv ..., venv/bin/pip install ...
                       a build of the whole game into a venv, which the Python tests make
                       the same way (tests/python/test_install.py); here, that they still do.

`python3` in the Python examples is the Python the build made its module for (Debian's).
"""

import argparse
import glob
import json
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

# A guard against a hang, not a measure of speed.
HANG_GUARD = 300


class Failure(Exception):
    pass


class Skip(Exception):
    """An example this build cannot run, with the reason."""


def code_blocks(text):
    """The README's code blocks, fenced or indented by four spaces: (first line, lines,
    the fence's language or "")."""
    blocks, lines = [], text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            start, body, language = i + 1, [], line[3:].strip()
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            blocks.append((start + 1, body, language))
        elif line.startswith("    ") and line.strip() and (i == 0 or not lines[i - 1].strip()):
            start, body = i, []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            while body and not body[-1].strip():
                body.pop()
            blocks.append((start + 1, body, ""))
            continue
        i += 1
    return blocks


def kind_of(body, language):
    if language == "python":
        return "python"
    lines = [l for l in body if l.strip()]
    if all(re.match(r"^[a-z][a-z0-9.-]*\s*=", l) for l in lines):
        return "settings"
    if all(re.match(r"^(seed |at \d+ |#)", l) for l in lines):
        return "script"
    return "commands"


def without_note(command):
    """A command without its trailing `# note`, as a shell would read it."""
    words = shlex.split(command, comments=True)
    return words


class Examples:
    def __init__(self, source, build, binary):
        self.source, self.build, self.binary = source, build, binary
        self.pages = [(name, open(os.path.join(source, name), encoding="utf-8").read())
                      for name in self.PAGES if os.path.exists(os.path.join(source, name))]
        self.readme = "\n".join(text for _, text in self.pages)
        self.page = "README.md"
        self.scratch = tempfile.mkdtemp(prefix="caveflyer-readme-")
        self.home = os.path.join(self.scratch, "home")
        self.config = os.path.join(self.scratch, "config")
        self.work = os.path.join(self.scratch, "work")
        for d in (self.home, self.config, self.work):
            os.makedirs(d)
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config)
        self.xvfb = None
        self.display = None
        self.live_states = {}  # recording -> the state dump of the window that made it
        self.passed, self.failed, self.skipped = 0, 0, 0

    # --- running things --------------------------------------------------------------

    def run(self, argv, env=None, expect=0):
        try:
            done = subprocess.run(argv, cwd=self.work, env=env or self.env, capture_output=True,
                                  text=True, timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            raise Failure(f"{shlex.join(argv)} did not end")
        if expect is not None and done.returncode != expect:
            raise Failure(f"{shlex.join(argv)} exited {done.returncode}, not {expect}:\n"
                          f"{done.stdout[-2000:]}{done.stderr[-2000:]}")
        return done

    def start_display(self):
        if self.display:
            return
        if not shutil.which("Xvfb"):
            raise Failure("Xvfb is missing (tools/deps.sh installs it)")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=[write],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as f:
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode()
        # The window system's libraries keep memory to the end: no leak reports for them.
        asan = os.environ.get("ASAN_OPTIONS", "")
        self.window_env = dict(self.env, DISPLAY=self.display, SDL_VIDEODRIVER="x11",
                               ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")

    def stop_display(self):
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()

    def window_geometry(self, process):
        """The real X geometry the game's window last had while `process` ran, or None."""
        seen = None
        while process.poll() is None:
            tree = subprocess.run(["xwininfo", "-root", "-tree", "-display", self.display],
                                  capture_output=True, text=True).stdout
            m = re.search(r'"caveflyer[^"]*":.*?\s(\d+)x(\d+)\+', tree)
            if m:
                seen = int(m.group(1)), int(m.group(2))
            time.sleep(0.05)
        return seen

    def window(self, args, frames=45, geometry=False):
        """Runs the window with `args` until --frames ends it; returns (stderr, geometry)."""
        self.start_display()
        argv = [self.binary] + args + ["--frames", str(frames)]
        process = subprocess.Popen(argv, cwd=self.work, env=self.window_env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        seen = self.window_geometry(process) if geometry else None
        try:
            out, err = process.communicate(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            process.kill()
            raise Failure(f"{shlex.join(argv)} did not end")
        if process.returncode != 0:
            raise Failure(f"{shlex.join(argv)} exited {process.returncode}:\n{err[-2000:]}")
        return err, seen

    # --- the checks, one per kind of example ---------------------------------------------

    def check_play(self, words):
        last = open(os.path.join(self.source, "play")).read().rstrip().split("\n")[-1]
        if last != 'exec "$root/build/caveflyer" "$@"':
            raise Failure(f"./play no longer ends by running build/caveflyer with its arguments: {last}")
        args = words[1:]
        if args[:1] == ["--web"]:
            return self.check_web(args[1:])
        if args[:1] == ["--record"]:
            recording = args[1]
            live = recording + ".live.json"
            self.window(args + ["--dump-state", live])
            if not open(os.path.join(self.work, recording)).read().startswith("seed "):
                raise Failure(f"--record wrote no recording to {recording}")
            self.live_states[recording] = os.path.join(self.work, live)
            return
        err, seen = self.window(args, geometry=True)
        if err.strip():
            raise Failure(f"the window printed: {err.strip()}")
        if seen is None:
            raise Failure("no window showed")
        if "--fullscreen" in args and seen != (1280, 1024):
            raise Failure(f"--fullscreen left the window at {seen[0]}x{seen[1]} on a 1280x1024 screen")

    def check_web(self, args):
        play = open(os.path.join(self.source, "play")).read()
        if 'tools/serve-web.mjs" "$root/build-web"' not in play:
            raise Failure("./play --web no longer serves build-web with tools/serve-web.mjs")
        page = os.path.join(self.source, "src", "frontend", "web", "page")
        argv = ["node", os.path.join(self.source, "tools", "serve-web.mjs"), page, "0"] + args
        server = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            line = server.stdout.readline()
            m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
            if not m:
                raise Failure(f"the server said {line!r}{server.stderr.read() if server.poll() is not None else ''}")
            with urllib.request.urlopen(f"http://127.0.0.1:{m.group(1)}/", timeout=30) as response:
                body = response.read().decode("utf-8", "replace")
            if "<canvas" not in body:
                raise Failure("the served page has no canvas")
        finally:
            server.terminate()
            server.wait()

    def check_program(self, words):
        args = words[1:]
        if args == ["--headless", "[options]"]:  # the usage line: no options at all
            args = ["--headless"]
        outputs = dict(zip(args, args[1:]))
        if "--script" in outputs and not os.path.exists(os.path.join(self.work, outputs["--script"])):
            # Made by a Python example above: skipped with it where this build has no module.
            self.module_env()
        done = self.run([self.binary] + args)
        if "--script" in outputs and outputs["--script"] in self.live_states:
            self.same_state(self.live_states[outputs["--script"]], os.path.join(self.work, outputs["--dump-state"]))
        if "--screenshot" in outputs:
            self.png_of(outputs["--screenshot"], 320, 200)
        if "--dump-state" in outputs:
            state = json.load(open(os.path.join(self.work, outputs["--dump-state"])))
            if "--frames" in outputs and state["frames"] != int(outputs["--frames"]):
                raise Failure(f"the state dump says {state['frames']} frames, not {outputs['--frames']}")
        return done

    def check_readme_picture(self, words):
        """The README's picture is the game's own: made again from the corpus's recording, it
        holds the same pixels and palette as the committed one."""
        args = [os.path.join(self.source, a) if a.startswith("tests/") else a for a in words[1:]]
        shot = "readme-picture.png"
        args[args.index("docs/screenshot.png")] = shot
        self.run([self.binary] + args)
        digest = os.path.join(self.source, "tools", "png-digest")
        made, kept = (self.run([sys.executable, digest, path]).stdout.split()[0]
                      for path in (os.path.join(self.work, shot), os.path.join(self.source, "docs", "screenshot.png")))
        if made != kept:
            raise Failure("docs/screenshot.png is not the picture this command makes")

    def same_state(self, live_path, replay_path):
        # What follows the real clock, and how the run ended, differ between a window and
        # its replay; everything else is the same game.
        def game(path):
            state = json.load(open(path))
            for name in ("framesPerSecond", "fpsClock", "exit"):
                state.pop(name, None)
            return state
        live, replay = game(live_path), game(replay_path)
        if live != replay:
            differ = sorted(k for k in live if live.get(k) != replay.get(k))
            raise Failure(f"the replay's state differs from the window's in {differ}")

    def png_of(self, name, width, height):
        data = open(os.path.join(self.work, name), "rb").read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise Failure(f"{name} is no PNG")
        w, h = struct.unpack(">II", data[16:24])
        if (w, h) != (width, height):
            raise Failure(f"{name} is {w}x{h}, not {width}x{height}")

    def check_install(self, words):
        if words[:3] != ["cmake", "--install", "build"] or words[3] != "--prefix":
            raise Failure("an install command this check does not know")
        prefix = os.path.join(self.home, words[4].removeprefix("~/"))
        self.run(["cmake", "--install", self.build, "--prefix", prefix])
        for f in ("bin/caveflyer", "share/man/man6/caveflyer.6", "share/applications/caveflyer.desktop"):
            if not os.path.isfile(os.path.join(prefix, f)):
                raise Failure(f"{f} was not installed under {words[4]}")

    def check_cpack(self, words):
        # The same package as in the build folder, made in the scratch folder instead.
        out = os.path.join(self.scratch, "package")
        self.run(["cpack", "-G", "DEB", "--config", os.path.join(self.build, "CPackConfig.cmake"), "-B", out])
        named = re.search(r"\./(caveflyer_[^ `]*\.deb)", self.readme)
        if not named:
            raise Failure("the README names no package file")
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
        expected = named.group(1).replace("_amd64.deb", f"_{arch}.deb")
        if not os.path.isfile(os.path.join(out, expected)):
            raise Failure(f"cpack made {sorted(os.listdir(out))}, not the README's {expected}")

    def check_deps(self, words):
        done = self.run([os.path.join(self.source, words[0])] + words[1:])
        lists = " ".join(w for w in words[1:] if not w.startswith("-"))
        if f"lists: {lists}" not in done.stdout or "would install:" not in done.stdout:
            raise Failure(f"the dry run printed {done.stdout!r}")

    def check_replays(self, words):
        script = os.path.join(self.source, "tools", "check-replays")
        rest = words[1:]
        if rest[:1] == ["/usr/lib/wine/wine64"]:
            if "COMMAND" not in open(script).read():
                raise Failure("tools/check-replays no longer takes a command prefix")
            return
        # The default (build/caveflyer) and "another build" are both the build under test.
        done = self.run([script, self.binary])
        if not re.search(r"^\d+ passed, 0 failed$", done.stdout, re.M):
            raise Failure(f"the corpus did not pass: {done.stdout[-2000:]}")

    def check_windows_build(self, words):
        script = os.path.join(self.source, words[0])
        self.run(["bash", "-n", script])
        version = re.search(r"project\(caveflyer VERSION (\S+)", open(os.path.join(self.source, "CMakeLists.txt")).read())
        named = re.search(r"caveflyer-(\S+)-windows-x64\.zip", self.readme)
        if not version or not named or named.group(1) != version.group(1):
            raise Failure(f"the README names {named and named.group(0)}, the version is {version and version.group(1)}")

    def check_test(self, words):
        if "ctest" not in open(os.path.join(self.source, "test")).read():
            raise Failure("./test no longer runs ctest")

    def check_settings(self, body):
        folder = os.path.join(self.config, "caveflyer")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "settings"), "w") as f:
            f.write("\n".join(body) + "\n")
        err, seen = self.window([], geometry=True)
        if err.strip():
            raise Failure(f"the window warns about the README's settings: {err.strip()}")
        scale = re.search(r"^scale\s*=\s*(\d+)", "\n".join(body), re.M)
        if scale and seen != (320 * int(scale.group(1)), 240 * int(scale.group(1))):
            raise Failure(f"scale = {scale.group(1)} gave a window of {seen}")
        os.remove(os.path.join(folder, "settings"))

    def check_script(self, body):
        name = "readme-script.txt"
        with open(os.path.join(self.work, name), "w") as f:
            f.write("\n".join(body) + "\n")
        self.run([self.binary, "--headless", "--script", name, "--dump-state", "readme-script.json"])
        state = json.load(open(os.path.join(self.work, "readme-script.json")))
        last = [l for l in body if l.startswith("at ")][-1].split()
        if last[2:] == ["key", "esc"] and (state["exit"], state["frames"]) != ("esc", int(last[1]) + 1):
            raise Failure(f"the script ended with {state['exit']} after {state['frames']} frames")

    def python(self):
        """The Python the build made its module for (Debian's, whose numpy it uses)."""
        cache = open(os.path.join(self.build, "CMakeCache.txt")).read()
        m = re.search(r"^CAVEFLYER_PYTHON_EXECUTABLE:FILEPATH=(.*)$", cache, re.M)
        return m.group(1) if m else "python3"

    def module_env(self):
        folder = os.path.join(self.build, "python")
        if not glob.glob(os.path.join(folder, "caveflyer", "_caveflyer*.so")):
            raise Skip("this build has no Python module (pybind11 not found)")
        cache = open(os.path.join(self.build, "CMakeCache.txt")).read()
        if re.search(r"^CAVEFLYER_SANITIZE:BOOL=ON$", cache, re.M):
            raise Skip("a sanitizer build's module loads only with its runtime preloaded; "
                       "the Release build runs this")
        return dict(self.env, PYTHONPATH=folder)

    def check_python_import(self, words):
        # `PYTHONPATH=build/python python3 -c ...`: the module of the build under test, in the
        # Python it was built for.
        done = self.run([self.python()] + words[2:], env=self.module_env())
        return done

    def check_python(self, body):
        with open(os.path.join(self.work, "readme-example.py"), "w") as f:
            f.write("\n".join(body) + "\n")
        self.run([self.python(), "readme-example.py"], env=self.module_env())
        if not open(os.path.join(self.work, "episode.txt")).read().startswith("seed "):
            raise Failure("the example's episode.txt is no recording")

    def check_venv(self, words):
        # Not run: the Python tests make the same venv and install the module into it the
        # same way (a build of the whole game); here, that they still do.
        test = open(os.path.join(self.source, "tests", "python", "test_install.py")).read()
        for flag in words[1:]:
            if flag.startswith("--") and flag not in test:
                raise Failure(f"tests/python/test_install.py no longer uses {flag}")

    # The trainer, its evaluation and the cluster's play run as given, scaled down to a few
    # seconds: a tiny budget, a few short episodes on two cores.
    SMALL = {"train": ["--steps", "512", "--envs", "2", "--workers", "2", "--rollout", "64",
                       "--eval-episodes", "2", "--max-frames", "400"],
             "evaluate": ["--episodes", "2", "--workers", "2", "--max-frames", "400"],
             "dataset": ["--seeds", "1:3", "--max-frames", "400", "--workers", "1", "--threads", "2"],
             "cluster": ["--seeds", "1:3", "--max-frames", "400"]}
    AGENT_MODULES = {"train": ("torch", "matplotlib", "tqdm"), "evaluate": ("torch",),
                     "dataset": ("distributed", "h5py"), "cluster": ("distributed",)}

    def check_agents(self, words):
        tool = words[2].split(".")[1]
        env = self.module_env()
        missing = [m for m in self.AGENT_MODULES[tool]
                   if subprocess.run([self.python(), "-c", f"import {m}"], capture_output=True).returncode]
        if missing:
            raise Skip(f"this Python has no {', '.join(missing)}")
        args = words[3:]
        if tool == "train":
            args = [a for i, a in enumerate(args) if a != "--minutes" and (i == 0 or args[i - 1] != "--minutes")]
        if tool == "cluster" and "--scheduler" in args:
            raise Skip("needs that cluster's scheduler")
        self.run([self.python(), "-m", words[2]] + args + self.SMALL[tool], env=env)
        out = args[args.index("--out") + 1] if "--out" in args else None
        if tool == "train" and not os.path.exists(os.path.join(self.work, out or "runs/baseline", "eval.json")):
            raise Failure("the trainer wrote no eval.json")
        if tool == "dataset" and not os.path.exists(os.path.join(self.work, out or "dataset", "manifest.json")):
            raise Failure("the dataset has no manifest.json")

    def check_measure_dataset(self, words):
        env = self.module_env()
        if subprocess.run([self.python(), "-c", "import distributed, h5py"], capture_output=True).returncode:
            raise Skip("this Python has no distributed or h5py")
        done = self.run([self.python(), os.path.join(self.source, words[0]), "--build", self.build, "--workers", "1",
                         "--threads", "2", "--episodes", "1", "--max-frames", "400"], env=env)
        if "| 1 x 2 |" not in done.stdout:
            raise Failure(f"measure-dataset printed {done.stdout!r}")

    # The README first, then the docs, each page's examples in its own order.
    PAGES = ["README.md", "docs/install.md", "docs/settings.md", "docs/headless.md", "docs/web.md",
             "docs/windows.md", "docs/agents.md", "docs/development.md", "docs/design.md",
             "docs/performance.md"]

    COMMANDS = [
        (r"^PYTHONPATH=build/python python3 -c\b", "check_python_import"),
        (r"^python3 -m venv\b", "check_venv"),
        (r"^venv/bin/pip install\b", "check_venv"),
        (r"^\./play\b", "check_play"),
        (r"^\./test$", "check_test"),
        (r"^build/caveflyer .*--view-screenshot docs/screenshot\.png$", "check_readme_picture"),
        (r"^build/caveflyer\b", "check_program"),
        (r"^cmake --install\b", "check_install"),
        (r"^cd build && cpack -G DEB$", "check_cpack"),
        (r"^tools/deps\.sh --dry-run\b", "check_deps"),
        (r"^tools/check-replays\b", "check_replays"),
        (r"^tools/windows-build$", "check_windows_build"),
        (r"^python3 -m caveflyer\.(train|evaluate|dataset|cluster)\b", "check_agents"),
        (r"^measure/measure-dataset\b", "check_measure_dataset"),
    ]

    def check(self, line, what, action):
        try:
            action()
            self.passed += 1
            print(f"pass  {self.page}:{line}: {what}")
        except Skip as reason:
            self.skipped += 1
            print(f"skip  {self.page}:{line}: {what}: {reason}")
        except Failure as failure:
            self.failed += 1
            print(f"FAIL  {self.page}:{line}: {what}\n      {failure}")

    def run_all(self):
        try:
            for self.page, text in self.pages:
                for line, body, language in code_blocks(text):
                    self.check_block(line, body, language)
        finally:
            self.stop_display()
            shutil.rmtree(self.scratch, ignore_errors=True)
        print(f"{self.passed} passed, {self.failed} failed, {self.skipped} skipped")
        return 1 if self.failed or not self.passed else 0

    def check_block(self, line, body, language):
        kind = kind_of(body, language)
        if kind == "python":
            self.check(line, "the Python example", lambda: self.check_python(body))
        elif kind == "settings":
            self.check(line, "the settings block", lambda: self.check_settings(body))
        elif kind == "script":
            self.check(line, "the script", lambda: self.check_script(body))
        else:
            for offset, command in enumerate(body):
                if command.strip():
                    self.check(line + offset, command.strip(), lambda: self.check_command(command))

    def check_command(self, command):
        plain = " ".join(without_note(command))
        for pattern, method in self.COMMANDS:
            if re.search(pattern, plain):
                return getattr(self, method)(without_note(command))
        raise Failure("no check knows this example: add one to tests/readme/check_examples.py")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--binary", required=True)
    a = parser.parse_args()
    return Examples(os.path.abspath(a.source), os.path.abspath(a.build), os.path.abspath(a.binary)).run_all()


if __name__ == "__main__":
    sys.exit(main())
