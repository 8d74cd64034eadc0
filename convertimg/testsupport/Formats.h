#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convertimg/batch/FormatRegistry.h"
#include "convertimg/core/Codec.h"

// The format registry's writers as the codec tests cross them, each with what
// a test must know of its files that the registry does not say. A variant
// added to the registry is in every table made here; one with no facts below
// is tested wherever no fact is asked, and fails where one is.
namespace convertimg::test {

enum class Fidelity {
    Exact,    // lossless
    Jpeg,     // within a PSNR bound, alpha flattened onto white
    Palette,  // exact up to 256 colours, else within a PSNR bound; alpha cut at 128
};

// What a write variant's files keep, and the largest picture its header holds.
struct WriterFacts {
    std::string_view token;  // the registry's
    Fidelity fidelity;
    bool keepsAlpha;  // else flattened onto white
    bool keepsGray;   // a gray image is written as gray
    // The widest and tallest picture the header holds; 0 where no test image
    // can reach the limit (said why in the table).
    int maxWidth;
    int maxHeight;
    // Bytes at the end of the file of an image `width` pixels wide that its
    // reader need not see to give every pixel.
    std::size_t (*unreadTail)(int width);
};

// A write variant of the registry, named by its token.
struct Writer {
    std::string name;
    std::string_view extension;  // with its dot
    EncodeFn encode;
    const WriterFacts* facts;  // nullptr for a variant missing from the table of facts
};

void PrintTo(const Writer& writer, std::ostream* out);

// Every write variant of the registry, in its order.
std::vector<Writer> writers();
// The write variants whose facts say `keep` (those without facts are kept,
// so that a test asking for them fails loudly).
std::vector<Writer> writersWhere(bool (*keep)(const WriterFacts&));

// The reader the registry picks for a written file, or nullptr.
const ReadFormat* readerOf(const std::filesystem::path& file);

// The image written by `writer` in a scratch folder, read back by the reader
// the registry picks for the file.
Result<Image> writtenAndRead(const Writer& writer, const Image& image,
                             const EncodeOptions& options = {});

}  // namespace convertimg::test
