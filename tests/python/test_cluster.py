"""Datasets played on a real Dask cluster (a scheduler and two workers on the loopback address):
a worker killed mid-run loses nothing, a stopped run resumes, two runs into one directory
refuse, and every listed episode replays in the game to its final state and arrays."""
import json
import os
import signal
import socket
import subprocess
import sys
import time

import numpy as np
import pytest

distributed = pytest.importorskip("distributed")
h5py = pytest.importorskip("h5py")

import caveflyer  # noqa: E402

SEEDS = "1:9"
# The pilot flies long enough for a kill to land mid-episode; 1200 frames keep the run short.
ARGS = ["--seeds", SEEDS, "--policy", "pilot", "--max-frames", "1200"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(*command):
    return subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()


@pytest.fixture
def cluster():
    port = free_port()
    address = f"tcp://127.0.0.1:{port}"
    scheduler = start("dask", "scheduler", "--host", "127.0.0.1", "--port", str(port), "--no-dashboard")
    workers = [start("dask", "worker", address, "--host", "127.0.0.1", "--nthreads", "2", "--no-dashboard",
                     "--name", f"w{i}") for i in range(2)]
    try:
        with distributed.Client(address, timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
        yield address, workers
    finally:
        for p in workers + [scheduler]:
            stop(p)


def dataset(out, *extra, wait=True):
    command = [sys.executable, "-m", "caveflyer.dataset", "--out", str(out), *ARGS, *extra]
    if not wait:
        return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                start_new_session=True)
    return subprocess.run(command, capture_output=True, text=True, timeout=600)


def listed(out):
    path = out / "manifest.json"
    return json.loads(path.read_text())["episodes"] if path.exists() else []


def wait_for_episodes(out, count, process, timeout=300):
    deadline = time.monotonic() + timeout
    while len(listed(out)) < count:
        assert process.poll() is None, process.communicate()
        assert time.monotonic() < deadline
        time.sleep(0.05)


def check_episodes(out, binary, tmp_path):
    manifest = json.loads((out / "manifest.json").read_text())
    episodes = manifest["episodes"]
    assert [e["seed"] for e in episodes] == list(range(1, 9))
    assert manifest["options"]["policy"] == "pilot" and manifest["options"]["env"]["max_frames"] == 1200
    env_options = manifest["options"]["env"]
    env = caveflyer.Env(**env_options)
    for e in episodes:
        # The recording replays in the game itself to the listed final state.
        dump = tmp_path / "dump.json"
        subprocess.run([binary, "--headless", "--script", str(out / e["recording"]), "--dump-state", str(dump)],
                       check=True, timeout=300)
        assert json.loads(dump.read_text()) == json.loads((out / e["final_state"]).read_text())
        # The arrays are what the same actions give in a local game.
        with h5py.File(out / e["arrays"], "r") as f:
            actions = f["actions"][:]
            obs, info = env.reset(seed=e["seed"])
            assert np.array_equal(f["observations"][0], obs)
            for step, action in enumerate(actions):
                obs, reward, terminated, truncated, info = env.step(int(action))
                assert np.array_equal(f["observations"][step + 1], obs)
                assert f["rewards"][step] == reward
                assert f["terminated"][step] == terminated and f["truncated"][step] == truncated
                assert np.array_equal(f["states"][step + 1], info["features"])
            assert terminated or truncated
            assert len(actions) == e["steps"] and info["frame"] == e["frames"]
    env.close()
    assert not [p for p in (out / "episodes").iterdir() if p.name.endswith(".part")]


def test_a_worker_killed_mid_run_costs_only_its_episodes(cluster, binary, tmp_path):
    address, workers = cluster
    out = tmp_path / "data"
    run = dataset(out, "--scheduler", address, wait=False)
    wait_for_episodes(out, 1, run)
    stop(workers[0])
    stdout, stderr = run.communicate(timeout=600)
    assert run.returncode == 0, stderr
    check_episodes(out, binary, tmp_path)


def test_a_stopped_run_resumes_keeping_what_it_finished(cluster, binary, tmp_path):
    address, _ = cluster
    out = tmp_path / "data"
    run = dataset(out, "--scheduler", address, wait=False)
    wait_for_episodes(out, 2, run)
    os.killpg(run.pid, signal.SIGKILL)
    run.wait()
    before = listed(out)
    kept = {e["seed"]: (out / e["arrays"]).read_bytes() for e in before}
    assert 2 <= len(before) < 8
    again = dataset(out, "--scheduler", address)
    assert again.returncode == 0, again.stderr
    after = {e["seed"]: e for e in listed(out)}
    for e in before:
        assert after[e["seed"]] == e and (out / e["arrays"]).read_bytes() == kept[e["seed"]]
    check_episodes(out, binary, tmp_path)
    # The same arguments again find nothing to do.
    assert dataset(out, "--scheduler", address).returncode == 0 and len(listed(out)) == 8


def test_two_runs_into_one_directory_refuse(cluster, tmp_path):
    address, _ = cluster
    out = tmp_path / "data"
    first = dataset(out, "--scheduler", address, wait=False)
    wait_for_episodes(out, 1, first)
    second = dataset(out, "--scheduler", address)
    assert second.returncode != 0 and "being written by another caveflyer.dataset run" in second.stderr
    stdout, stderr = first.communicate(timeout=600)
    assert first.returncode == 0, stderr
    assert len(listed(out)) == 8


def test_other_options_into_the_same_directory_refuse(cluster, tmp_path):
    address, _ = cluster
    out = tmp_path / "data"
    assert dataset(out, "--scheduler", address, "--seeds", "1:2").returncode == 0
    other = dataset(out, "--scheduler", address, "--seeds", "1:2", "--frame-skip", "2")
    assert other.returncode != 0 and "made with other options" in other.stderr


def test_an_evaluation_on_the_cluster_agrees_with_playing_locally(cluster):
    from caveflyer import cluster as play
    address, _ = cluster
    options = dict(frame_skip=4, max_frames=1200, observation="state")
    result = play.evaluate(address, "pilot", range(1, 5), options)
    assert result["episodes"] == 4
    env = caveflyer.Env(frame_skip=4, max_frames=1200, observation="grey")
    from caveflyer.pilot import fly
    local = [fly(env, seed, max_steps=10**6)[0] for seed in range(1, 5)]
    assert [e["ret"] for e in result["per_episode"]] == local
