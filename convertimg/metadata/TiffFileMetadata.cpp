/*
 * Adds metadata to a finished TIFF file by appending, without moving what is already there. The
 * first directory is read back, extended in memory with the tags it lacks, and laid out by a
 * TiffWriter after the directories it links to. Only when those bytes are written does the header
 * get the new offset. Metadata that cannot be addressed in 32 bits is dropped with an Ok result
 * and the file left unchanged, whereas failures to open, read back or write are errors.
 */
#include "convertimg/metadata/TiffFileMetadata.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "convertimg/core/UniqueFd.h"
#include "convertimg/core/WholeTransfer.h"
#include "convertimg/metadata/Exif.h"
#include "convertimg/metadata/TiffStructure.h"

namespace convertimg::metadata {
namespace {

// The file being edited, read through pread.
class EditedFile final : public InputFile {
  public:
    EditedFile(int fd, std::uint64_t size) : InputFile(size), fd_(fd) {}
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        return readFullyAt(fd_, into, offset).bytes;
    }

  private:
    // Borrowed: the UniqueFd in addTiffMetadata() owns the descriptor and, declared earlier,
    // outlives this reader.
    int fd_;
};

Error writeError(const std::string& doing, int error) {
    return fail(ErrorCode::WriteFailed, doing + " (" + systemReason(error) + ")");
}

// The directory libtiff wrote is read whole: its strip tables are a few
// kilobytes even for large photographs.
constexpr std::size_t kDirectoryBudget = std::size_t{64} << 20;

}  // namespace

Status addTiffMetadata(const std::string& path, const Metadata& metadata) {
    if (metadata.empty()) {
        return Ok{};
    }
    const UniqueFd file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0) {
        return writeError("métadonnées TIFF : ouverture impossible", errno);
    }
    const EditedFile in(file.get(), static_cast<std::uint64_t>(st.st_size));
    const auto view = TiffView::open(in);
    std::size_t budget = kDirectoryBudget;
    const auto own = view ? view->directory(view->firstDirectory(), budget) : std::nullopt;
    if (!own) {
        return fail(ErrorCode::WriteFailed, "métadonnées TIFF : en-tête relu illisible");
    }
    const ByteOrder order = view->order();

    TiffDirectory first;
    // Offsets to pixel data in these entries stay valid because new bytes only go after the old
    // end of the file.
    first.entries = own->entries;
    const auto has = [&](std::uint16_t tag) { return first.find(tag) != nullptr; };
    // Rounded up to an even offset, as TIFF wants for directories: a size of 1001 gives 1002,
    // while 1000 stays.
    const std::uint64_t base = (static_cast<std::uint64_t>(st.st_size) + 1) & ~std::uint64_t{1};
    if (base > 0xFFFFFFF0u) {
        return Ok{};
    }
    TiffWriter w(order, static_cast<std::uint32_t>(base));
    // Remembers a failure in any linked directory. add() then returns 0 as the offset, and this
    // flag keeps a directory with such a link from being written.
    bool laidOut = true;
    // Each directory in its own order, turned to the file's as it is written.
    const auto add = [&](const TiffDirectory& dir, ByteOrder from) {
        const auto at = w.add(dir, from);
        laidOut = laidOut && at;
        return at.value_or(0);
    };
    if (const auto parts = exifDirectories(metadata.exif)) {
        for (const TiffEntry& e : parts->image.entries) {
            if (!has(e.tag)) {
                first.entries.push_back(inOrder(e, parts->order, order));
            }
        }
        if (parts->exif) {
            TiffDirectory exif = *parts->exif;
            if (parts->interop) {
                // The link is in the block's order, unlike the two below, because the EXIF
                // directory holding it is still to be converted by add(). The interop directory
                // goes first, since its offset must be known here.
                exif.entries.push_back(
                    linkEntry(kTagInteropIfd, add(*parts->interop, parts->order), parts->order));
            }
            first.entries.push_back(linkEntry(kTagExifIfd, add(exif, parts->order), order));
        }
        if (parts->gps) {
            first.entries.push_back(linkEntry(kTagGpsIfd, add(*parts->gps, parts->order), order));
        }
    }
    if (!metadata.xmp.empty() && !has(kTagXmp)) {
        first.entries.push_back(bytesEntry(kTagXmp, kTypeByte, metadata.xmp));
    }
    if (!metadata.iptc.empty() && !has(kTagIptc)) {
        std::vector<std::uint8_t> padded = metadata.iptc;
        // The tag is stored as 4-byte LONGs, so the data is filled with zeros to a multiple of
        // four: 10 bytes become 12, or three values.
        padded.resize((padded.size() + 3) & ~std::size_t{3}, 0);
        first.entries.push_back(bytesEntry(kTagIptc, kTypeLong, padded));
    }
    // Past what a classic TIFF can address: the picture goes without them.
    const auto at = laidOut ? w.add(first, order) : std::nullopt;
    if (!at) {
        return Ok{};
    }

    std::uint8_t link0[4];
    store32(link0, *at, order);
    // The directories go first and the link at header offset 4 last, so if the first write fails
    // the header still points at the old directory.
    Transfer written = writeFullyAt(file.get(), w.bytes(), base);
    if (written.error == 0) {
        written = writeFullyAt(file.get(), link0, 4);
    }
    if (written.error != 0) {
        return writeError("métadonnées TIFF : écriture impossible", written.error);
    }
    return Ok{};
}

}  // namespace convertimg::metadata
