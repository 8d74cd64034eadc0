/*
 * Makes EXIF fit the pixels it travels with, in two ways. For a decoded image, attachMetadata has
 * a copy of the block patched in place, so the offsets inside it stay valid. For TIFF files, the
 * directories are gathered without the tags that describe pixel storage, and exifBlock lays them
 * out anew with fresh links. Both ways follow links through the same helper, and one budget is
 * passed by reference through a run of directory reads. The patching way rejects a block with a
 * broken link, while the gathering way leaves that directory out.
 */
#include "convertimg/metadata/Exif.h"

#include <algorithm>
#include <array>

#include "convertimg/metadata/Blocks.h"

namespace convertimg::metadata {
namespace {

// Tags of a first directory that describe how pixels are stored (or a block
// carried on its own): the writer of each file sets its own.
constexpr std::uint16_t kLayoutTags[] = {
    254, 255, 256, 257, 258, 259,     262,      263,   266,   273,   274,   277,   278,   279, 280,
    281, 284, 288, 289, 290, 291,     292,      293,   301,   317,   320,   321,   322,   323, 324,
    325, 330, 332, 338, 339, 340,     341,      347,   512,   513,   514,   515,   517,   518, 519,
    520, 521, 529, 530, 532, kTagXmp, kTagIptc, 34377, 34665, 34675, 34853, 37724, 40965,
};

// A link's value is an offset, good only in the layout it was read from. These entries are
// therefore followed or rebuilt, never copied into a new block.
bool isLink(std::uint16_t tag) {
    return tag == kTagExifIfd || tag == kTagGpsIfd || tag == kTagInteropIfd;
}

bool onlyOrientation(std::uint16_t tag) {
    return tag == kTagOrientation;
}

// The directory that `tag` of `parent` links to; nullopt when the link is
// absent, and an empty optional inside when it is broken.
struct Linked {
    // True with an empty `dir` means a broken link, which readStructure treats as an error and
    // gather ignores.
    bool present = false;
    std::optional<TiffDirectory> dir;
};

Linked linked(const TiffView& view, const TiffDirectory& parent, std::uint16_t tag,
              std::size_t& budget, bool (*keep)(std::uint16_t) = nullptr) {
    Linked out;
    if (!parent.find(tag)) {
        return out;
    }
    out.present = true;
    const auto at = parent.number(tag, view.order());
    // A link back to its own parent counts as broken, so a directory is not read as its own child.
    if (at && *at != parent.at) {
        out.dir = view.directory(*at, budget, keep);
    }
    return out;
}

// Overwrites an entry where it stands: the tag stays, then type, a count of 1 and the value
// follow, and the block keeps its size. 800 is stored as a SHORT, 70000 as a LONG. `e` must come
// from this same block, as `e.at` is used as an offset into it.
void setNumber(std::vector<std::uint8_t>& block, const TiffEntry& e, std::uint32_t value,
               ByteOrder order) {
    std::uint8_t* p = block.data() + e.at;
    store16(p + 2, value <= 0xFFFF ? kTypeShort : kTypeLong, order);
    store32(p + 4, 1, order);
    // A SHORT fills only the first two of the four value bytes; clearing all four first leaves no
    // remains of the old value.
    store32(p + 8, 0, order);
    if (value <= 0xFFFF) {
        store16(p + 8, static_cast<std::uint16_t>(value), order);
    } else {
        store32(p + 8, value, order);
    }
}

// Links of a directory rewritten for a new layout.
TiffDirectory withoutLinks(const TiffDirectory& dir) {
    // Only entries are carried over; the old directory's offset and next link mean nothing in a
    // new layout.
    TiffDirectory out;
    for (const TiffEntry& e : dir.entries) {
        if (!isLink(e.tag)) {
            out.entries.push_back(e);
        }
    }
    return out;
}

}  // namespace

// Works by exclusion, so a tag absent from the list counts as describing the picture and is kept.
// XMP, IPTC and the links are on the list because they are handled separately.
bool describesPicture(std::uint16_t tag) {
    return std::find(std::begin(kLayoutTags), std::end(kLayoutTags), tag) == std::end(kLayoutTags);
}

// Falls back to 1, upright, for every kind of failure, so the caller cannot tell a missing tag
// from a damaged block.
int exifOrientation(std::span<const std::uint8_t> exif) {
    const MemoryFile file(exif);
    const auto view = TiffView::open(file);
    if (!view) {
        return 1;
    }
    std::size_t budget = 4;
    const auto ifd0 = view->directory(view->firstDirectory(), budget, onlyOrientation);
    if (!ifd0) {
        return 1;
    }
    const TiffEntry* e = ifd0->find(kTagOrientation);
    // Just one SHORT is accepted, which matches the two bytes load16 takes from the value.
    if (!e || e->type != kTypeShort || e->count != 1) {
        return 1;
    }
    const int value = load16(e->value.data(), view->order());
    return value >= 1 && value <= 8 ? value : 1;
}

namespace {

// The directories of an EXIF block that hold its fields, all present ones
// readable; nullopt otherwise.
struct Structure {
    TiffView view;
    TiffDirectory ifd0;
    Linked exif, gps, interop;
};

// All or nothing: an absent link is fine, but one that is present and does not read rejects the
// whole block.
std::optional<Structure> readStructure(const MemoryFile& file, std::size_t& budget) {
    const auto view = TiffView::open(file);
    if (!view) {
        return std::nullopt;
    }
    auto ifd0 = view->directory(view->firstDirectory(), budget);
    if (!ifd0) {
        return std::nullopt;
    }
    Structure s{*view, std::move(*ifd0), {}, {}, {}};
    s.exif = linked(s.view, s.ifd0, kTagExifIfd, budget);
    s.gps = linked(s.view, s.ifd0, kTagGpsIfd, budget);
    if ((s.exif.present && !s.exif.dir) || (s.gps.present && !s.gps.dir)) {
        return std::nullopt;
    }
    // The interoperability directory hangs from the EXIF one, so without that there is nothing to
    // look for.
    if (s.exif.dir) {
        s.interop = linked(s.view, *s.exif.dir, kTagInteropIfd, budget);
    }
    if (s.interop.present && !s.interop.dir) {
        return std::nullopt;
    }
    return s;
}

}  // namespace

// Patches a copy rather than rebuilding, so offsets this code knows nothing about, such as those
// inside maker notes, still point to the right bytes. An oversized or unreadable block gives an
// empty result, which drops the EXIF.
std::vector<std::uint8_t> exifForPixels(std::span<const std::uint8_t> exif, int width, int height,
                                        bool turned) {
    if (exif.size() > kMaxBlockBytes) {
        return {};
    }
    const MemoryFile file(exif);
    std::size_t budget = exif.size();
    const auto structure = readStructure(file, budget);
    if (!structure) {
        return {};
    }
    const TiffView* view = &structure->view;
    const TiffDirectory* ifd0 = &structure->ifd0;
    const Linked& exifDir = structure->exif;
    const Linked& gps = structure->gps;
    const Linked& interop = structure->interop;

    // A thumbnail directory that is broken, or whose picture lies outside the
    // block, is dropped like one that no longer matches.
    std::optional<TiffDirectory> ifd1;
    if (ifd0->next != 0 && ifd0->next != ifd0->at) {
        ifd1 = view->directory(ifd0->next, budget);
    }
    if (ifd1) {
        const auto at = ifd1->number(kTagThumbnailOffset, view->order());
        const auto bytes = ifd1->number(kTagThumbnailBytes, view->order());
        // The offset is checked first, so the subtraction cannot wrap. A directory lacking either
        // tag is not rejected here.
        if (at && bytes && (*at > exif.size() || *bytes > exif.size() - *at)) {
            ifd1.reset();
        }
    }

    std::vector<std::uint8_t> out(exif.begin(), exif.end());
    const ByteOrder order = view->order();
    if (const TiffEntry* e = ifd0->find(kTagOrientation); e && e->type == kTypeShort) {
        setNumber(out, *e, 1, order);
    }
    if (exifDir.dir) {
        if (const TiffEntry* e = exifDir.dir->find(kTagPixelWidth)) {
            setNumber(out, *e, static_cast<std::uint32_t>(width), order);
        }
        if (const TiffEntry* e = exifDir.dir->find(kTagPixelHeight)) {
            setNumber(out, *e, static_cast<std::uint32_t>(height), order);
        }
    }
    // After a turn the thumbnail would still show the old orientation, so it is unlinked even when
    // it reads well.
    if (ifd0->next != 0 && (turned || !ifd1)) {
        // The next link follows the 2-byte count and the 12-byte entries: a directory at 8 with 10
        // entries has it at 8 + 2 + 120 = 130. The count comes from the block itself, not from the
        // entries read.
        const std::size_t link = ifd0->at + 2 + std::size_t{12} * load16(&exif[ifd0->at], order);
        store32(out.data() + link, 0, order);
        // Cameras put the thumbnail last: cut it off when nothing else lies there.
        std::uint32_t used = ifd0->end;
        // One directory whose extent is not fully known is enough to forbid the cut, since its
        // data might lie in the part removed.
        bool known = ifd0->fullyKnown;
        for (const Linked* l : std::array<const Linked*, 3>{&exifDir, &gps, &interop}) {
            if (!l->dir) {
                continue;
            }
            used = std::max(used, l->dir->end);
            known = known && l->dir->fullyKnown;
        }
        // Both the thumbnail directory and its picture must start at or after `used`. With `used`
        // at 900 and the directory at 900, a picture at 1000 lets the block shrink to 900; one at
        // 500 leaves the length alone, and only the link is cleared.
        if (known && ifd0->next >= used) {
            const auto at = ifd1 ? ifd1->number(kTagThumbnailOffset, order) : std::nullopt;
            if (!ifd1 || !at || *at >= used) {
                out.resize(used);
            }
        }
    }
    // Directories that overlap can be spoilt by each other's patches: what is
    // kept must read again.
    const MemoryFile patched(out);
    // A fresh budget for the new block, as the first one was handed to the earlier reads.
    std::size_t again = out.size();
    if (!readStructure(patched, again)) {
        return {};
    }
    return out;
}

// Call this once the image has its final width and height, because they are written into the EXIF
// and XMP. `turned` says whether the pixels were rotated or flipped on the way, which makes the
// thumbnail stale. A block that fails is emptied without affecting the other two.
void attachMetadata(Image& image, Metadata found, bool turned) {
    image.metadata = std::move(found);
    Metadata& m = image.metadata;
    if (!m.exif.empty()) {
        m.exif = exifForPixels(m.exif, image.width, image.height, turned);
    }
    // An oversized packet is dropped whole, since a truncated one would not parse, and before
    // xmpForPixels makes its text copy.
    if (m.xmp.size() > kMaxBlockBytes) {
        m.xmp.clear();
    }
    xmpForPixels(m.xmp, image.width, image.height);
    if (m.iptc.size() > kMaxBlockBytes) {
        m.iptc.clear();
    }
}

namespace {

// The picture's tags of a first directory and the directories it links to;
// a link that does not read is left out.
ExifDirectories gather(const TiffView& view, const TiffDirectory& ifd0, std::size_t& budget) {
    // The byte order travels with the entries, whose values are still stored in it.
    ExifDirectories parts;
    parts.order = view.order();
    for (const TiffEntry& e : ifd0.entries) {
        if (describesPicture(e.tag)) {
            parts.image.entries.push_back(e);
        }
    }
    if (const auto exif = linked(view, ifd0, kTagExifIfd, budget).dir) {
        // Must start from the directory as read: withoutLinks removes the very link that leads
        // here.
        parts.interop = linked(view, *exif, kTagInteropIfd, budget).dir;
        parts.exif = withoutLinks(*exif);
    }
    if (const auto gps = linked(view, ifd0, kTagGpsIfd, budget).dir) {
        parts.gps = withoutLinks(*gps);
    }
    return parts;
}

}  // namespace

// More lenient than exifForPixels: only an unreadable header or first directory gives nullopt.
std::optional<ExifDirectories> exifDirectories(std::span<const std::uint8_t> exif) {
    const MemoryFile file(exif);
    const auto view = TiffView::open(file);
    if (!view) {
        return std::nullopt;
    }
    std::size_t budget = exif.size();
    const auto ifd0 = view->directory(view->firstDirectory(), budget);
    if (!ifd0) {
        return std::nullopt;
    }
    return gather(*view, *ifd0, budget);
}

std::vector<std::uint8_t> exifBlock(const ExifDirectories& parts) {
    // Interoperability fields alone do not count, as they can be reached only through an EXIF
    // directory.
    if (parts.image.entries.empty() && !parts.exif && !parts.gps) {
        return {};
    }
    // Directories are written children first, because a link entry needs the offset its target was
    // given: interoperability, EXIF, GPS, then the first directory, which the header is pointed to
    // last. Any failed add gives an empty result instead of a block with a missing part.
    TiffWriter w(parts.order, 0);
    w.header();
    // A copy, since the links are appended to it and `parts` must stay unchanged.
    TiffDirectory image = parts.image;
    if (parts.exif) {
        TiffDirectory exif = *parts.exif;
        if (parts.interop) {
            const auto at = w.add(*parts.interop, parts.order);
            if (!at) {
                return {};
            }
            exif.entries.push_back(linkEntry(kTagInteropIfd, *at, parts.order));
        }
        const auto at = w.add(exif, parts.order);
        if (!at) {
            return {};
        }
        image.entries.push_back(linkEntry(kTagExifIfd, *at, parts.order));
    }
    if (parts.gps) {
        const auto at = w.add(*parts.gps, parts.order);
        if (!at) {
            return {};
        }
        image.entries.push_back(linkEntry(kTagGpsIfd, *at, parts.order));
    }
    const auto first = w.add(image, parts.order);
    if (!first) {
        return {};
    }
    w.setFirst(*first);
    return w.bytes();
}

namespace {

// Lets back in what describesPicture turns away but tiffFileMetadata still needs: links to follow,
// XMP and IPTC to take out, and the orientation, whose presence is tested.
bool keptFromTiff(std::uint16_t tag) {
    return describesPicture(tag) || isLink(tag) || tag == kTagXmp || tag == kTagIptc ||
           tag == kTagOrientation;
}

TiffEntry orientationEntry(ByteOrder order) {
    // The zeros only give the value its two bytes; the 1 is stored afterwards in the block's
    // order, as 01 00 or 00 01.
    const std::uint8_t one[2] = {};
    TiffEntry e = bytesEntry(kTagOrientation, kTypeShort, one);
    store16(e.value.data(), 1, order);
    return e;
}

}  // namespace

// Collects what it can: a file that does not open as TIFF gives empty metadata, not an error.
Metadata tiffFileMetadata(const InputFile& file) {
    Metadata m;
    const auto view = TiffView::open(file);
    if (!view) {
        return m;
    }
    std::size_t budget = kMaxBlockBytes * 3;
    const auto ifd0 = view->directory(view->firstDirectory(), budget, keptFromTiff);
    if (!ifd0) {
        return m;
    }
    for (auto [tag, block] : {std::pair{kTagXmp, &m.xmp}, std::pair{kTagIptc, &m.iptc}}) {
        const TiffEntry* e = ifd0->find(tag);
        // A block over the limit is left out, and the other one is still taken.
        if (e && e->value.size() <= kMaxBlockBytes) {
            *block = e->value;
        }
    }
    // IPTC stored as LONGs ends in up to three bytes of padding.
    m.iptc.resize(iptcLength(m.iptc));
    // Directories reached through links get a budget of their own, so large blocks in the first
    // directory do not use it up.
    std::size_t exifBudget = kMaxBlockBytes;
    ExifDirectories parts = gather(*view, *ifd0, exifBudget);
    // The pixels are decoded as the file's own orientation says.
    if (ifd0->find(kTagOrientation)) {
        // gather has left the file's own entry out, so this adds the sole one, with value 1
        // whatever the file said. A file without the tag gets none.
        parts.image.entries.push_back(orientationEntry(parts.order));
    }
    m.exif = exifBlock(parts);
    return m;
}

}  // namespace convertimg::metadata
