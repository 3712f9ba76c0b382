"""Builds the module's C++ part with the project's own CMake build, for pip."""
import os
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = tempfile.mkdtemp(prefix="caveflyer-pip-")
        try:
            subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                            "-DCAVEFLYER_WINDOW=OFF", "-DCAVEFLYER_BENCH=OFF", "-DCAVEFLYER_TESTS=OFF",
                            "-DCAVEFLYER_PYTHON=ON",
                            f"-DCAVEFLYER_PYTHON_EXECUTABLE={sys.executable}"], check=True)
            subprocess.run(["cmake", "--build", build, "--target", "caveflyer_python",
                            "-j" + os.environ.get("CAVEFLYER_JOBS", str(os.cpu_count() or 1))], check=True)
            built = os.path.join(build, "python", "caveflyer")
            module = next(f for f in os.listdir(built) if f.startswith("_caveflyer") and f.endswith(".so"))
            target = self.get_ext_fullpath(ext.name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(built, module), target)
        finally:
            shutil.rmtree(build, ignore_errors=True)


setup(ext_modules=[Extension("caveflyer._caveflyer", sources=[])], cmdclass={"build_ext": CMakeBuild})
