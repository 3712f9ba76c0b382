"""The offline install: a venv over the system's packages, then pip without build isolation."""
import os
import shutil
import subprocess
import sys

import pytest


@pytest.mark.skipif(not os.environ.get("CAVEFLYER_SOURCE_DIR"), reason="needs the source tree")
def test_pip_installs_the_module_offline_into_a_venv(tmp_path):
    venv = tmp_path / "venv"
    if subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)]).returncode != 0:
        pytest.skip("this Python has no venv")
    python = str(venv / "bin" / "python")
    source = os.path.abspath(os.environ["CAVEFLYER_SOURCE_DIR"])
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", CAVEFLYER_JOBS="4")
    env.pop("PYTHONPATH", None)
    # Build from a copy: pip's in-tree build leaves its egg-info and build folders behind.
    copy = tmp_path / "src"
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            check=True, capture_output=True).stdout.decode().split("\0")
    for name in filter(None, listed):
        if os.path.isfile(os.path.join(source, name)):
            (copy / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(os.path.join(source, name), copy / name)
    subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "-q", str(copy)], check=True,
                   env=env, cwd=tmp_path, timeout=900)
    out = subprocess.run([python, "-c", "import caveflyer, sys; e = caveflyer.Env(); o, _ = e.reset(seed=1); "
                          "print(caveflyer.__file__, o.shape)"],
                         check=True, capture_output=True, text=True, env=env, cwd=tmp_path).stdout
    assert str(venv) in out and "(200, 320)" in out
