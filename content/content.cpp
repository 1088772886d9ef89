/*
 * Constructs Content over its machine and clock, and returns the open archive's handle, base and
 * key.
 */
#include "content/content.h"


namespace kelvo {

Content::Content(platform::Machine& m, FrameClock& clock, std::uint16_t key)
    : archive_key(key), m_(m), clock_(clock) {}

OpenArchive Content::open_archive_value() const { return {archive_file, archive_base, archive_key}; }

}  // namespace kelvo
