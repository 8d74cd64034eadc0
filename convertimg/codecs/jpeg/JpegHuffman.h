// Huffman tables of a JPEG's own statistics without keeping its coefficients
// whole, as libjpeg's optimize_coding does (3 bytes a pixel): libjpeg finds
// the best tables for a sample of the image's rows, and every symbol the
// sample never met is given a code beside them, since the image at large may
// use it. The file is then written in one pass with those tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs size_t and FILE first
#include <vector>

#include <jpeglib.h>

namespace convertimg::detail {

struct RowSpan {
    int first;
    int count;
};

// The bands of rows, spread over the image, whose statistics stand for the
// whole: every band when the image is small (then libjpeg's own optimisation
// serves).
std::vector<RowSpan> huffmanSample(int width, int height);
// The rows the sample holds, all of them one after another.
int rowsOf(const std::vector<RowSpan>& sample);

// A table in JPEG's form: codes of each length (bits[1] ... bits[16]), then
// the symbols in the order of their codes.
struct HuffmanTable {
    std::array<std::uint8_t, 17> bits{};
    std::vector<std::uint8_t> values;
};

// The symbols a DC or an AC table of 8-bit samples must have a code for.
const std::vector<std::uint8_t>& symbolsOf(bool dc);

// `sampled` (libjpeg's best table for the sample), with a code for every
// symbol of `symbols` besides: a symbol the sample used keeps about the
// length it had; the others take the longest codes.
HuffmanTable coveringTable(const JHUFF_TBL& sampled, const std::vector<std::uint8_t>& symbols);

// The Huffman code of the given symbol frequencies, at most 16 bits a code
// and none all ones (JPEG's Annex K.2 and K.3). Every symbol whose frequency
// is not 0 gets a code.
HuffmanTable optimalTable(const std::array<std::uint64_t, 256>& frequencies);

}  // namespace convertimg::detail
