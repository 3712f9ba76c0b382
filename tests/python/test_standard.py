"""What the field's tools expect of an environment: render modes, ids, spec, generator,
context managers, stubs, and save states that travel between processes."""
import ast
import copy
import os
import pickle
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import caveflyer
from conftest import random_actions


def test_render_modes_are_checked_and_none_renders_nothing(make):
    with pytest.raises(ValueError, match=r"render_mode must be None or one of \"rgb_array\", \"human\", got 'rgb'"):
        caveflyer.Env(render_mode="rgb")
    quiet = make()
    quiet.reset(seed=1)
    assert quiet.render() is None
    shown = make(render_mode="rgb_array")
    shown.reset(seed=1)
    assert shown.render().shape == (200, 320, 3)
    assert set(caveflyer.Env.metadata["render_modes"]) == {"rgb_array", "human"}


def test_ids_spec_generator_and_context_managers():
    assert "caveflyer/Hunt-v0" in caveflyer.REGISTERED
    with caveflyer.make("caveflyer/HuntGrey-v0", frame_skip=2) as env:
        assert env.spec.id == "caveflyer/HuntGrey-v0"
        assert env.spec.kwargs["observation"] == "grey" and env.spec.kwargs["frame_skip"] == 2
        assert env.unwrapped is env
        env.reset(seed=5)
        a = env.np_random.integers(1 << 30, size=4)
        env.reset(seed=5)
        assert np.array_equal(a, env.np_random.integers(1 << 30, size=4))
    with pytest.raises(RuntimeError, match="closed"):
        env.step(0)
    assert caveflyer.Env().spec.id == "caveflyer/Hunt-v0"
    with pytest.raises(ValueError, match="id must be one of"):
        caveflyer.make("caveflyer/Nothing-v0")
    with caveflyer.VectorEnv(2, workers=1) as vec:
        assert vec.unwrapped is vec
    assert vec.closed


def test_the_stub_names_everything_the_compiled_part_has():
    stub = os.path.join(os.path.dirname(caveflyer.__file__), "_caveflyer.pyi")
    tree = ast.parse(open(stub).read())
    declared = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            declared[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            declared[node.target.id] = node
    compiled = caveflyer._caveflyer
    public = {n for n in dir(compiled) if not n.startswith("_")}
    assert public <= set(declared), public - set(declared)
    for name in ("Game", "Pool", "State"):
        methods = {n.name for n in declared[name].body if isinstance(n, ast.FunctionDef)}
        have = {n for n in dir(getattr(compiled, name)) if not n.startswith("_")}
        assert have <= methods, (name, have - methods)


def test_a_state_pickles_copies_and_restores_in_another_process(make, tmp_path):
    env = make(observation="grey", frame_skip=2, sticky_actions=0.2)
    env.reset(seed=13)
    for action in random_actions(env.action_space, 15, 1):
        env.step(action)
    saved = env.clone_state()
    assert copy.copy(saved) is saved and copy.deepcopy(saved) is saved
    actions = random_actions(env.action_space, 30, 2)
    expected = [env.step(a)[0] for a in actions]
    (tmp_path / "state").write_bytes(pickle.dumps(saved))
    (tmp_path / "actions").write_bytes(pickle.dumps(actions))
    program = f"""
import pickle, sys, numpy as np, caveflyer
state = pickle.loads(open({str(tmp_path / 'state')!r}, 'rb').read())
actions = pickle.loads(open({str(tmp_path / 'actions')!r}, 'rb').read())
env = caveflyer.Env(observation="grey", frame_skip=2, sticky_actions=0.2)
env.restore_state(state)
np.save({str(tmp_path / 'seen.npy')!r}, np.stack([env.step(a)[0] for a in actions]))
print(env.recording(), end="")
"""
    out = subprocess.run([sys.executable, "-c", program], check=True, capture_output=True, text=True,
                         env=dict(os.environ))
    assert np.array_equal(np.load(tmp_path / "seen.npy"), np.stack(expected))
    assert out.stdout == env.recording()
    with pytest.raises(ValueError, match="observation"):
        make(observation="rgb").restore_state(pickle.loads(pickle.dumps(saved)))
    with pytest.raises(ValueError, match="not a saved state"):
        caveflyer._caveflyer.State.__new__(caveflyer._caveflyer.State).__setstate__(b"nonsense")


def test_a_game_in_a_worker_process_is_the_same_game(make):
    here = make(observation=("grey", "state"), frame_skip=2, noop_max=9)
    there = make(observation=("grey", "state"), frame_skip=2, noop_max=9, worker=True)
    actions = random_actions(here.action_space, 400, 21)
    for env in (here, there):
        env.reset(seed=31)
    for a in actions:
        x, y = here.step(a), there.step(a)
        assert all(np.array_equal(x[0][k], y[0][k]) for k in x[0]) and x[1:4] == y[1:4]
        assert {k: x[4][k] for k in ("frame", "seed", "crashed", "noops")} == \
            {k: y[4][k] for k in ("frame", "seed", "crashed", "noops")}
        if x[2] or x[3]:
            break
    assert x[2] or x[3], "the random flight ends"
    assert here.recording() == there.recording() and here.state() == there.state()
    assert here.screenshot() == there.screenshot()
    for env in (here, there):
        with pytest.raises(RuntimeError, match="after the episode ended"):
            env.step(0)
    there.reset(seed=2)
    saved = there.clone_state()
    here.restore_state(saved)  # a worker's state plays on in this process
    assert np.array_equal(here.step(5)[0]["grey"], there.step(5)[0]["grey"])
    there.close()
    with pytest.raises(RuntimeError, match="closed"):
        there.step(0)


@pytest.mark.parametrize("worker", [False, True])
def test_two_threads_play_two_games_each_as_alone(make, worker):
    actions = random_actions(make().action_space, 200, 4)

    def run(env, seed, out):
        env.reset(seed=seed)
        for a in actions:
            obs, reward, terminated, truncated, info = env.step(a)
            out.append((obs.tobytes(), reward, terminated))
            if terminated or truncated:
                env.reset()
    alone = {}
    for seed in (1, 2):
        alone[seed] = []
        run(make(observation="grey"), seed, alone[seed])
    together = {1: [], 2: []}
    threads = [threading.Thread(target=run, args=(make(observation="grey", worker=worker), s, together[s]))
               for s in (1, 2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert together == alone


def test_human_mode_opens_the_game_window_on_the_episode(binary, tmp_path):
    if not os.path.exists("/usr/bin/Xvfb"):
        pytest.skip("no Xvfb")
    # A display of its own: Xvfb picks a free number and says which.
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-noreset", "-screen", "0",
                             "640x480x24"], stderr=subprocess.DEVNULL, pass_fds=(write,))
    os.close(write)
    display = ":" + os.read(read, 16).decode().strip()
    os.close(read)
    try:
        # On a loaded machine the server may take a moment more to answer.
        for _ in range(100):
            if subprocess.run(["xwininfo", "-root"], env=dict(os.environ, DISPLAY=display),
                              capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        env_vars = dict(os.environ, DISPLAY=display, CAVEFLYER_BINARY=binary, HOME=str(tmp_path))
        program = """
import subprocess, time, caveflyer
from caveflyer.pilot import discrete
env = caveflyer.Env(render_mode="human")
env.reset(seed=3)
for _ in range(10):
    env.step(discrete(column=1))
assert env.render() is None
for _ in range(100):
    names = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    if "caveflyer" in names:
        break
    time.sleep(0.1)
print("caveflyer" in names, env._viewer.poll() is None)
env.close()
print(env._viewer.poll() is not None)
"""
        out = subprocess.run([sys.executable, "-c", program], env=env_vars, capture_output=True, text=True,
                             timeout=120)
        assert out.stdout.split() == ["True", "True", "True"], out.stderr
    finally:
        xvfb.terminate()
        xvfb.wait()
