# Type stubs for the extension module kelvor._ext.
from collections.abc import Sequence
from typing import Any, SupportsIndex

import numpy as np
import numpy.typing as npt

MAX_RULE_LENGTH: int  # the largest order of a whole rule or a slice, 2**60 - 1
MAX_ORDER: int  # the largest order of a single pair, 2**64 - 1

# The rule families, one dict per family (name, title, aliases, parameters, min_order, ...).
def families() -> tuple[dict[str, Any], ...]: ...
def largest_order(kind: str, params: tuple[float, ...] = ()) -> int: ...
def check_order(kind: str, n: SupportsIndex, params: tuple[float, ...] = ()) -> None: ...
def total_weight(kind: str, params: tuple[float, ...] = ()) -> float: ...

# kind: "legendre", "lobatto", "radau-left" or "radau-right" (the last three with faithful=True only)
def pair(
    n: SupportsIndex,
    k: SupportsIndex,
    *,
    faithful: bool = False,
    kind: str = "legendre",
    params: Sequence[float] = (),
    weights: str = "plain",
) -> tuple[float, float, float]: ...
def rule_slice(
    n: SupportsIndex,
    start: SupportsIndex,
    stop: SupportsIndex,
    *,
    faithful: bool = False,
    kind: str = "legendre",
    out: tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]] | None = None,
    params: Sequence[float] = (),
    weights: str = "plain",
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def legendre_rule(
    n: SupportsIndex, faithful: bool, /
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def mapped_rule(
    n: SupportsIndex,
    start: SupportsIndex,
    stop: SupportsIndex,
    faithful: bool,
    kind: str,
    a: float,
    b: float,
    out: tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]] | None,
    params: Sequence[float] = (),
    weights: str = "plain",
    /,
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]] | None: ...
def placed_rule(
    n: SupportsIndex,
    start: SupportsIndex,
    stop: SupportsIndex,
    faithful: bool,
    kind: str,
    loc: float,
    scale: float,
    out: tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]] | None,
    params: Sequence[float] = (),
    weights: str = "plain",
    /,
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]] | None: ...
def barycentric_weights(
    n: SupportsIndex, faithful: bool, kind: str, params: Sequence[float] = (), /
) -> npt.NDArray[np.float64]: ...
def affine_map(a: float, b: float, /) -> tuple[float, float, float, float, float]: ...
