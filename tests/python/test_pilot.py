"""The scripted pilot completes missions through the module, and its flight replays."""
import json
import subprocess

import pytest

import caveflyer
from caveflyer.pilot import fly

FRAME_LIMIT = 36000  # twenty minutes of game time


@pytest.mark.parametrize("seed", [1, 3, 7])
def test_the_pilot_completes_a_mission_within_the_frame_limit(seed, binary, tmp_path):
    env = caveflyer.Env(frame_skip=4, max_frames=FRAME_LIMIT)
    total, steps, completed = fly(env, seed)
    assert completed, f"seed {seed}: reward {total} in {steps} steps"
    # Three targets, the last one's shot with the mission's bonus.
    assert total == 3 + caveflyer.MISSION_BONUS
    assert env.state()["endLine1"] == " Mission complete"
    # Its look ahead restored saved states all along: the recording is still the flight.
    script = tmp_path / "flight.txt"
    script.write_text(env.recording())
    dump = tmp_path / "state.json"
    subprocess.run([binary, "--headless", "--script", str(script), "--dump-state", str(dump)], check=True,
                   timeout=300)
    assert json.loads(dump.read_text()) == env.state()
    env.close()

