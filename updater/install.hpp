#pragma once
// Installing a release found by the release check in place of the running
// executable. The new version takes effect on the next start.

#include <expected>
#include <filesystem>

#include "updater/check.hpp"
#include "updater/checksum.hpp"
#include "updater/extract.hpp"

namespace vandorelle::updater {

// False when the executable's path is unknown, lies in a folder named
// "target" (any case), or inside this project's own build folder: development
// builds never update themselves.
bool is_updatable_install();

// Downloads the archive into a temporary folder beside the executable,
// verifies it against its checksum file, unpacks the binary and puts it in
// place of the executable. The temporary folder is gone afterwards, whatever
// the outcome; nothing before the last step touches the installed program.
std::expected<void, UpdateError> download_and_install(const ReleaseSource& source, const UpdateInfo& info);

}  // namespace vandorelle::updater
