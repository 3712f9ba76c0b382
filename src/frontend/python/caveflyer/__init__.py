from ._caveflyer import *
