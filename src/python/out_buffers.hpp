// Caller-provided output of a rule: the `out=(x, w)` keyword. The two arrays
// are checked completely before anything is written, so that a refused pair
// is left as it was: each must be a NumPy array of native float64, 1-D, of
// exactly the rule's length, C-contiguous, aligned and writeable, and the two
// must not share any byte (the rule writes every element of both).
#ifndef KELVOR_PYTHON_OUT_BUFFERS_HPP
#define KELVOR_PYTHON_OUT_BUFFERS_HPP

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvor_py {

struct OutBuffers {
    pybind11::array x;  // keep both arrays alive (and unresizable) while the rule is written
    pybind11::array w;
};

inline pybind11::array checked_out_array(const pybind11::handle& item, const char* name,
                                         unsigned long length) {
    namespace py = pybind11;
    if (!py::isinstance<py::array>(item)) {
        throw py::type_error(std::string("out: ") + name +
                             " must be a numpy.ndarray of float64, got " +
                             std::string(py::str(py::type::of(item).attr("__name__"))));
    }
    py::array a = py::reinterpret_borrow<py::array>(item);
    if (!a.dtype().equal(py::dtype::of<double>())) {
        throw py::type_error(std::string("out: ") + name +
                             " must have dtype float64 (native byte order), got " +
                             std::string(py::str(a.dtype())));
    }
    if (a.ndim() != 1) {
        throw py::value_error(std::string("out: ") + name + " must be 1-D, got " +
                              std::to_string(a.ndim()) + " dimensions");
    }
    if (static_cast<unsigned long>(a.shape(0)) != length) {
        throw py::value_error(std::string("out: ") + name + " must have length " +
                              std::to_string(length) + ", got " + std::to_string(a.shape(0)));
    }
    if (length > 1 && (a.flags() & py::array::c_style) == 0) {
        throw py::value_error(std::string("out: ") + name + " must be C-contiguous");
    }
    if (!a.writeable()) throw py::value_error(std::string("out: ") + name + " is read-only");
    if (reinterpret_cast<std::uintptr_t>(a.data()) % alignof(double) != 0) {
        throw py::value_error(std::string("out: ") + name + " is not aligned for float64");
    }
    return a;
}

// ---- two maps of one file --------------------------------------------------
//
// Two arrays at different addresses can still be the same bytes: two shared
// maps of one file (np.memmap, mmap.mmap) at overlapping offsets. Whether a
// buffer lies in such a map is read from /proc/self/maps, which costs tens of
// microseconds, so only arrays whose memory NumPy did not allocate (their
// chain of bases ends in an object other than a capsule, such as an mmap) are
// looked up. What this cannot see (a file mapped by another process, or two
// names of one file on different mounts) is documented, as NumPy documents
// it for its own out= arguments.

// Whether NumPy or this module owns the memory of `a` (a chain of bases ending
// in None, or in the capsule of a rule handed over by numpy_handoff.hpp).
inline bool owns_its_memory(const pybind11::array& a) {
    pybind11::handle owner = a;
    while (pybind11::isinstance<pybind11::array>(owner)) {
        PyObject* const base = pybind11::detail::array_proxy(owner.ptr())->base;
        if (base == nullptr) return true;
        owner = base;
    }
    return PyCapsule_CheckExact(owner.ptr()) != 0;
}

// A stretch of a file mapped shared into this process.
struct FileStretch {
    unsigned major;
    unsigned minor;
    unsigned long inode;
    unsigned long long begin;  // byte offsets in the file
    unsigned long long end;
};

// The stretches of files that the bytes [p, p + bytes) of this process map
// shared (empty for memory of no file, or mapped privately: copy-on-write
// pages are this process's own).
inline std::vector<FileStretch> shared_file_stretches(std::uintptr_t p, std::uintptr_t bytes) {
    std::vector<FileStretch> found;
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return found;
    char line[4096];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start, stop, inode;
        unsigned long long offset;
        unsigned major, minor;
        char perms[5];
        if (std::sscanf(line, "%lx-%lx %4s %llx %x:%x %lu", &start, &stop, perms, &offset, &major,
                        &minor, &inode) != 7) {
            continue;
        }
        if (perms[3] != 's' || inode == 0 || stop <= p || p + bytes <= start) continue;
        const std::uintptr_t lo = std::max<std::uintptr_t>(start, p);
        const std::uintptr_t hi = std::min<std::uintptr_t>(stop, p + bytes);
        found.push_back({major, minor, inode, offset + (lo - start), offset + (hi - start)});
    }
    std::fclose(maps);
    return found;
}

inline bool same_file_bytes(const std::vector<FileStretch>& x, const std::vector<FileStretch>& w) {
    for (const FileStretch& a : x) {
        for (const FileStretch& b : w) {
            if (a.major == b.major && a.minor == b.minor && a.inode == b.inode && a.begin < b.end &&
                b.begin < a.end) {
                return true;
            }
        }
    }
    return false;
}

// The checked pair (x, w) of a rule of `length` positions; throws TypeError
// or ValueError naming the problem otherwise.
inline OutBuffers checked_out(const pybind11::object& out, unsigned long length) {
    namespace py = pybind11;
    if (!py::isinstance<py::tuple>(out)) {
        throw py::type_error("out must be a tuple (x, w) of two float64 arrays, got " +
                             std::string(py::str(py::type::of(out).attr("__name__"))));
    }
    if (py::len(out) != 2) {
        throw py::type_error(
            "out must be a tuple (x, w) of two float64 arrays, "
            "got a tuple of length " +
            std::to_string(py::len(out)));
    }
    const py::tuple pair = py::reinterpret_borrow<py::tuple>(out);
    OutBuffers b{checked_out_array(pair[0], "x", length), checked_out_array(pair[1], "w", length)};
    const auto xb = reinterpret_cast<std::uintptr_t>(b.x.data());
    const auto wb = reinterpret_cast<std::uintptr_t>(b.w.data());
    const std::uintptr_t bytes = length * sizeof(double);
    if (bytes > 0 && xb < wb + bytes && wb < xb + bytes) {
        throw py::value_error("out: x and w overlap in memory; they must be two separate arrays");
    }
    if (bytes > 0 && !owns_its_memory(b.x) && !owns_its_memory(b.w) &&
        same_file_bytes(shared_file_stretches(xb, bytes), shared_file_stretches(wb, bytes))) {
        throw py::value_error(
            "out: x and w map the same bytes of one file (shared maps at overlapping offsets); "
            "they must be two separate arrays");
    }
    return b;
}

}  // namespace kelvor_py

#endif  // KELVOR_PYTHON_OUT_BUFFERS_HPP
