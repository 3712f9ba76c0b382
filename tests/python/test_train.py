"""A short run of the baseline trainer writes a policy, a curve and an evaluation that parse,
resumes from its checkpoint, and its policy plays again through caveflyer.evaluate into a
recording that the game replays."""
import json
import subprocess
import sys

import pytest

torch = pytest.importorskip("torch")
pytest.importorskip("matplotlib")
pytest.importorskip("tqdm")


def run(*args):
    result = subprocess.run([sys.executable, *args], capture_output=True, text=True, timeout=600)
    assert result.returncode == 0, result.stderr
    return result


def test_a_short_training_run_writes_its_files_and_resumes(tmp_path, binary):
    out = tmp_path / "run"
    common = ["-m", "caveflyer.train", "--out", str(out), "--envs", "4", "--workers", "2", "--rollout", "64",
              "--eval-episodes", "3", "--max-frames", "600"]
    run(*common, "--steps", "1024")
    report = json.loads((out / "eval.json").read_text())
    for name in ("trained", "random"):
        assert report[name]["episodes"] == 3
        for key in ("mean_return", "targets_per_episode", "missions_completed"):
            assert isinstance(report[name][key], (int, float))
        assert [e["seed"] for e in report[name]["per_episode"]] == [1, 2, 3]
    assert (out / "curve.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    saved = torch.load(out / "policy.pt", weights_only=False)
    assert saved["steps"] == 1024 and saved["options"]["observation"] == "state"

    # Started again with a larger budget, it goes on from the checkpoint.
    resumed = run(*common, "--steps", "2048")
    assert "resuming from" in resumed.stdout
    assert torch.load(out / "policy.pt", weights_only=False)["steps"] == 2048

    script, state = tmp_path / "episode.txt", tmp_path / "state.json"
    shown = run("-m", "caveflyer.evaluate", str(out), "--episodes", "2", "--workers", "2", "--json",
                str(tmp_path / "again.json"), "--record", str(script), "--record-seed", "7",
                "--record-state", str(tmp_path / "expected.json"))
    assert "trained: 2 episodes" in shown.stdout
    assert json.loads((tmp_path / "again.json").read_text())["trained"]["episodes"] == 2
    subprocess.run([binary, "--headless", "--script", str(script), "--dump-state", str(state)], check=True,
                   timeout=300)
    assert script.read_text().startswith("seed 7\n")
    assert json.loads(state.read_text()) == json.loads((tmp_path / "expected.json").read_text())


def test_the_trainer_runs_on_pixels(tmp_path):
    out = tmp_path / "pixels"
    run("-m", "caveflyer.train", "--out", str(out), "--observation", "pixels", "--envs", "2", "--workers", "2",
        "--rollout", "32", "--steps", "128", "--eval-episodes", "2", "--max-frames", "200")
    assert json.loads((out / "eval.json").read_text())["trained"]["episodes"] == 2
