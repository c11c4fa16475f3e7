# Type stubs for the extension module kelvor._ext.
from typing import SupportsIndex

import numpy as np
import numpy.typing as npt

MAX_RULE_LENGTH: int  # the largest order of a whole rule or a slice, 2**60 - 1
MAX_ORDER: int  # the largest order of a single pair, 2**64 - 1

def pair(n: SupportsIndex, k: SupportsIndex, *, faithful: bool = False) -> tuple[float, float, float]: ...
def rule_slice(
    n: SupportsIndex,
    start: SupportsIndex,
    stop: SupportsIndex,
    *,
    faithful: bool = False,
    out: tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]] | None = None,
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
