#pragma once

#include <string>

#include "convertimg/core/Error.h"
#include "convertimg/core/Metadata.h"

namespace convertimg::metadata {

// Gives the single-page TIFF file at `path`, as libtiff wrote and closed it,
// the EXIF (image tags, EXIF and GPS directories), XMP and IPTC of `metadata`:
// a new first directory holding the file's own tags and these is written at
// the end of the file with the directories it links to, then the header is
// pointed at it (the old directory stays behind as a few unused bytes). Tags
// the file already has are kept as libtiff wrote them.
Status addTiffMetadata(const std::string& path, const Metadata& metadata);

}  // namespace convertimg::metadata
