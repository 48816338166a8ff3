// Whole-file writes that never leave a half-written file behind: temporary file, fsync, rename.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Vixora::RefCore {

// A file replaced as one step. Write puts the bytes in a temporary file beside the target
// (created with `mode`, so a key is never readable by others, not even for a moment), flushes it
// to the disk, renames it over the target and flushes the folder: a reader sees the old content
// or the new, and a crash leaves at most a stray temporary file, never a torn target. Writers of
// the same file must be serialized by the caller. Failures throw VXCoreException IOError naming
// the file.
class AtomicFile {
public:
    static constexpr unsigned kPrivate = 0600;  // keys
    static constexpr unsigned kPublic = 0644;   // certificates, pins

    // Replaces `path` with `data`, creating the folder when it is missing.
    static void Write(const std::filesystem::path& path, std::string_view data,
                      unsigned mode = kPublic);
    // The whole content of `path`; VXCoreException NotFound when it does not exist, IOError when
    // it cannot be read.
    static std::string Read(const std::filesystem::path& path);
};

}  // namespace Vixora::RefCore
