#pragma once

// The file that asked for an exchange, for the nested-wait figure. Not std::source_location: the
// clang the fuzz targets build with has no builtin for it, and the file is all that is needed.
struct CallSite {
    const char *file = "";
    static constexpr CallSite current(const char *f = __builtin_FILE()) noexcept { return CallSite{f}; }
    constexpr const char *file_name() const noexcept { return file; }
};
