# Type stubs for the extension module kelvor._ext.
from typing import SupportsIndex

import numpy as np
import numpy.typing as npt

def pair(n: SupportsIndex, k: SupportsIndex, *, faithful: bool = False) -> tuple[float, float, float]: ...
def rule_slice(
    n: SupportsIndex, start: SupportsIndex, stop: SupportsIndex, *, faithful: bool = False
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
