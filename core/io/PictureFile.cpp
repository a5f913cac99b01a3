// SPDX-License-Identifier: MIT
#include "io/PictureFile.h"

#include "io/BmpFile.h"
#include "io/FileReplacement.h"

#include <utility>

namespace sg {

void saveBmp(const Raster& raster, const std::string& path, std::string shownAs)
{
    FileReplacement file(path, bmpFileSize(raster), std::move(shownAs));
    encodeBmp(raster, file.sink());
    file.commit();
}

} // namespace sg
