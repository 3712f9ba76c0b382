"""An episode played through the module replays in the game itself to the same state."""
import json
import subprocess

import numpy as np
import pytest

from conftest import decode_png, random_actions


def replay(binary, tmp_path, recording, *extra):
    script = tmp_path / "episode.txt"
    script.write_text(recording)
    state, shot = tmp_path / "state.json", tmp_path / "shot.png"
    subprocess.run([binary, "--headless", "--script", str(script), "--dump-state", str(state),
                    "--screenshot", str(shot), *extra], check=True, timeout=300)
    return json.loads(state.read_text()), shot.read_bytes()


@pytest.mark.parametrize("kwargs,seed,steps", [
    (dict(frame_skip=1), 21, 400),                                   # random flight, often a crash
    (dict(frame_skip=4, sticky_actions=0.3, keys=True), 22, 300),   # keys and sticky repeats
    (dict(frame_skip=2, continuous=True, keys=True), 23, 300),
    (dict(frame_skip=3, noop_max=40, observation=("grey", "state")), 24, 200),  # a no-op start
])
def test_a_random_episode_replays_to_the_same_state_and_picture(make, binary, tmp_path, kwargs, seed, steps):
    env = make(**kwargs)
    obs, info = env.reset(seed=seed)
    ended = False
    for action in random_actions(env.action_space, steps, seed):
        obs, reward, terminated, truncated, info = env.step(action)
        if terminated or truncated:
            ended = True
            break
    state, shot = replay(binary, tmp_path, env.recording())
    assert state == env.state()
    assert shot == env.screenshot()
    if kwargs["frame_skip"] == 1:
        assert np.array_equal(decode_png(shot)[0], obs)
    assert ended or state["frames"] == info["frame"]


def test_a_crash_through_the_module_replays_to_the_end_screen(make, binary, tmp_path):
    env = make(frame_skip=4)
    env.reset(seed=3)
    full_ahead = 2 * (((2 * 5 + 0) * 3) + 1)  # stick centred and full ahead, holding height
    for _ in range(500):
        obs, reward, terminated, truncated, info = env.step(full_ahead)
        if terminated:
            break
    assert terminated and reward == -1.0 and info["crashed"]
    state, shot = replay(binary, tmp_path, env.recording())
    assert state == env.state() and state["endLine1"] == " Engine destroyed"
    assert shot == env.screenshot()
