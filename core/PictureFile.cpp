// SPDX-License-Identifier: MIT
#include "PictureFile.h"

#include "BmpFile.h"
#include "FileReplacement.h"

#include <utility>
#include <vector>

namespace sg {

void saveBmp(const Raster& raster, const std::string& path, std::string shownAs)
{
    // Encoding comes first, so a picture too large for the format throws before the path is opened
    // or any file made.
    const std::vector<std::uint8_t> bytes = encodeBmp(raster);
    FileReplacement file(path, bytes.size(), std::move(shownAs));
    file.write(bytes.data(), bytes.size());
    file.commit();
}

} // namespace sg
