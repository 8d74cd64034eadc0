/*
 * Turns the error codes and messages of the JPEG, PNG, GIF and TIFF libraries into short French
 * reasons. The first three are looked up by code in constant tables; libtiff gives only text, so
 * its messages are recognised by pattern and their numbers carried over. Whatever no table knows
 * gives an empty string, which withReason then leaves out of the final message. A new reason
 * therefore needs only a new table entry.
 */
#include "convertimg/codecs/LibraryReasons.h"

#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
// jerror.h after jpeglib.h: it lists the message codes.
#include <regex>
#include <vector>

#include <jerror.h>
#include <spng.h>

namespace convertimg::detail {

namespace {

// One row of a code table. The text must be a string literal or live as long, since textOf returns
// the pointer itself.
struct CodeText {
    int code;
    const char* text;  // may hold "%d" for the first parameter, then the second
};

// N is deduced from the array, so a table can grow without a count to keep up to date. The search
// is linear and the first entry with the code wins; a second entry for the same code would never
// be reached.
template <std::size_t N>
const char* textOf(const CodeText (&table)[N], int code) {
    for (const CodeText& entry : table) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // Null marks an unknown code, and each caller tests it before formatting or building a string.
    return nullptr;
}

// `text` is used as a printf format, so it may hold at most two conversions, both for an int, and
// a literal percent sign must be doubled. Texts with fewer conversions are fine: printf ignores
// surplus arguments.
std::string withParameters(const char* text, int first, int second) {
    char buffer[256];
    // snprintf cuts a text that would pass 255 bytes and still ends it with a zero. Accented
    // letters take two bytes each in UTF-8.
    std::snprintf(buffer, sizeof buffer, text, first, second);
    return buffer;
}

// Warnings (JWRN) and errors (JERR) share one numbering in libjpeg, so one table serves both.
// These texts go through withParameters: for JERR_COMPONENT_COUNT with 5 and 4 the result is "trop
// de composantes de couleur (5, au plus 4)", and a marker of 195 under 0x%02x shows as 0xc3.
constexpr CodeText kJpegTexts[] = {
    {JWRN_JPEG_EOF, "fin du fichier avant la fin de l'image"},
    {JWRN_HIT_MARKER, "données interrompues avant la fin d'un segment"},
    {JWRN_HUFF_BAD_CODE, "code de Huffman invalide"},
    {JWRN_ARITH_BAD_CODE, "code arithmétique invalide"},
    {JWRN_NOT_SEQUENTIAL, "paramètres de passe invalides"},
    {JWRN_TOO_MUCH_DATA, "lignes en trop"},
    {JWRN_MUST_RESYNC, "marqueur de reprise perdu"},
    {JERR_BAD_PROGRESSION, "suite de passes progressives incohérente (composante %d)"},
    {JERR_BAD_PRECISION, "précision de %d bits non prise en charge"},
    {JERR_BAD_HUFF_TABLE, "table de Huffman invalide"},
    {JERR_NO_HUFF_TABLE, "table de Huffman %d absente"},
    {JERR_HUFF_MISSING_CODE, "code absent de la table de Huffman"},
    {JERR_HUFF_CLEN_OVERFLOW, "table de Huffman invalide"},
    {JERR_NO_QUANT_TABLE, "table de quantification %d absente"},
    {JERR_DQT_INDEX, "index de table de quantification %d invalide"},
    {JERR_DHT_INDEX, "index de table de Huffman %d invalide"},
    {JERR_BAD_LENGTH, "longueur de segment invalide"},
    {JERR_UNKNOWN_MARKER, "type de marqueur 0x%02x inconnu"},
    {JERR_BAD_COMPONENT_ID, "composante %d inconnue dans une passe"},
    {JERR_COMPONENT_COUNT, "trop de composantes de couleur (%d, au plus %d)"},
    {JERR_BAD_SAMPLING, "facteurs d'échantillonnage invalides"},
    {JERR_BAD_MCU_SIZE, "facteurs d'échantillonnage trop grands"},
    {JERR_BAD_J_COLORSPACE, "espace de couleur invalide"},
    {JERR_BAD_DCT_COEF, "coefficient hors limites"},
    {JERR_BAD_SCAN_SCRIPT, "suite de passes invalide"},
    {JERR_EMPTY_IMAGE, "image vide"},
    {JERR_IMAGE_TOO_BIG, "image trop grande pour le format (au plus %d pixels de côté)"},
    {JERR_WIDTH_OVERFLOW, "image trop large"},
    {JERR_NO_IMAGE, "aucune image dans le fichier"},
    {JERR_NO_SOI, "ce n'est pas un fichier JPEG"},
    {JERR_SOI_DUPLICATE, "deux débuts d'image"},
    {JERR_SOF_DUPLICATE, "deux en-têtes d'image"},
    {JERR_SOF_NO_SOS, "aucune donnée d'image"},
    {JERR_SOS_NO_SOF, "données avant l'en-tête d'image"},
    {JERR_SOF_UNSUPPORTED, "procédé JPEG 0x%02x non pris en charge"},
    {JERR_EOI_EXPECTED, "plus d'une passe dans un fichier séquentiel"},
    {JERR_ARITH_NOTIMPL, "codage arithmétique non pris en charge"},
    {JERR_NO_ARITH_TABLE, "table arithmétique 0x%02x absente"},
    {JERR_DAC_INDEX, "index de table arithmétique %d invalide"},
    {JERR_DAC_VALUE, "valeur de table arithmétique invalide"},
    {JERR_CCIR601_NOTIMPL, "échantillonnage CCIR601 non pris en charge"},
    {JERR_FRACT_SAMPLE_NOTIMPL, "échantillonnage fractionnaire non pris en charge"},
    {JERR_CONVERSION_NOTIMPL, "conversion de couleurs non prise en charge"},
    {JERR_NOTIMPL, "fonctions incompatibles demandées"},
    {JERR_INPUT_EMPTY, "fichier vide"},
    {JERR_INPUT_EOF, "fin du fichier avant la fin de l'image"},
    {JERR_FILE_READ, "erreur de lecture"},
    {JERR_FILE_WRITE, "erreur d'écriture"},
    {JERR_OUT_OF_MEMORY, "mémoire insuffisante"},
    {JERR_MISSING_DATA, "données manquantes"},
    {JERR_TOO_LITTLE_DATA, "lignes manquantes"},
};

// Unlike the JPEG texts, these are returned as they stand and never used as a format, so a "%d"
// here would reach the user unchanged.
constexpr CodeText kSpngTexts[] = {
    {SPNG_EINVAL, "argument invalide"},
    {SPNG_EMEM, "mémoire insuffisante"},
    {SPNG_EOVERFLOW, "dépassement de capacité"},
    {SPNG_ESIGNATURE, "signature PNG absente"},
    {SPNG_EWIDTH, "largeur invalide"},
    {SPNG_EHEIGHT, "hauteur invalide"},
    {SPNG_EUSER_WIDTH, "largeur au-delà de la limite"},
    {SPNG_EUSER_HEIGHT, "hauteur au-delà de la limite"},
    {SPNG_EBIT_DEPTH, "profondeur de couleur invalide"},
    {SPNG_ECOLOR_TYPE, "type de couleur invalide"},
    {SPNG_ECOMPRESSION_METHOD, "méthode de compression invalide"},
    {SPNG_EFILTER_METHOD, "méthode de filtrage invalide"},
    {SPNG_EINTERLACE_METHOD, "méthode d'entrelacement invalide"},
    {SPNG_EIHDR_SIZE, "taille d'en-tête invalide"},
    {SPNG_ENOIHDR, "en-tête absent"},
    {SPNG_ECHUNK_POS, "bloc mal placé"},
    {SPNG_ECHUNK_SIZE, "taille de bloc invalide"},
    {SPNG_ECHUNK_CRC, "somme de contrôle de bloc fausse"},
    {SPNG_ECHUNK_TYPE, "type de bloc invalide"},
    {SPNG_ECHUNK_UNKNOWN_CRITICAL, "bloc indispensable inconnu"},
    {SPNG_EDUP_PLTE, "palette en double"},
    {SPNG_EDUP_CHRM, "bloc cHRM en double"},
    {SPNG_EDUP_GAMA, "bloc gAMA en double"},
    {SPNG_EDUP_ICCP, "profil ICC en double"},
    {SPNG_EDUP_SBIT, "bloc sBIT en double"},
    {SPNG_EDUP_SRGB, "bloc sRGB en double"},
    {SPNG_EDUP_BKGD, "bloc bKGD en double"},
    {SPNG_EDUP_HIST, "bloc hIST en double"},
    {SPNG_EDUP_TRNS, "transparence en double"},
    {SPNG_EDUP_PHYS, "bloc pHYs en double"},
    {SPNG_EDUP_TIME, "bloc tIME en double"},
    {SPNG_EDUP_OFFS, "bloc oFFs en double"},
    {SPNG_EDUP_EXIF, "bloc eXIf en double"},
    {SPNG_ECHRM, "bloc cHRM invalide"},
    {SPNG_EPLTE_IDX, "indice de palette invalide"},
    {SPNG_ETRNS_COLOR_TYPE, "transparence invalide pour ce type de couleur"},
    {SPNG_ETRNS_NO_PLTE, "transparence sans palette"},
    {SPNG_EGAMA, "bloc gAMA invalide"},
    {SPNG_EICCP_NAME, "nom de profil ICC invalide"},
    {SPNG_EICCP_COMPRESSION_METHOD, "compression de profil ICC invalide"},
    {SPNG_ESBIT, "bloc sBIT invalide"},
    {SPNG_ESRGB, "bloc sRGB invalide"},
    {SPNG_ETEXT, "texte invalide"},
    {SPNG_ETEXT_KEYWORD, "mot-clé de texte invalide"},
    {SPNG_EZTXT, "texte compressé invalide"},
    {SPNG_EZTXT_COMPRESSION_METHOD, "compression de texte invalide"},
    {SPNG_EITXT, "texte international invalide"},
    {SPNG_EITXT_COMPRESSION_FLAG, "compression de texte invalide"},
    {SPNG_EITXT_COMPRESSION_METHOD, "compression de texte invalide"},
    {SPNG_EITXT_LANG_TAG, "langue de texte invalide"},
    {SPNG_EITXT_TRANSLATED_KEY, "mot-clé traduit invalide"},
    {SPNG_EBKGD_NO_PLTE, "couleur de fond sans palette"},
    {SPNG_EBKGD_PLTE_IDX, "couleur de fond hors de la palette"},
    {SPNG_EHIST_NO_PLTE, "histogramme sans palette"},
    {SPNG_EPHYS, "bloc pHYs invalide"},
    {SPNG_ESPLT_NAME, "nom de palette suggérée invalide"},
    {SPNG_ESPLT_DUP_NAME, "palette suggérée en double"},
    {SPNG_ESPLT_DEPTH, "profondeur de palette suggérée invalide"},
    {SPNG_ETIME, "date invalide"},
    {SPNG_EOFFS, "bloc oFFs invalide"},
    {SPNG_EEXIF, "données EXIF invalides"},
    {SPNG_EIDAT_TOO_SHORT, "données d'image trop courtes"},
    {SPNG_EIDAT_STREAM, "flux de données d'image invalide"},
    {SPNG_EZLIB, "données compressées invalides"},
    {SPNG_EFILTER, "filtre de ligne invalide"},
    {SPNG_EIO, "erreur de lecture"},
    {SPNG_EOF, "fin du fichier avant la fin de l'image"},
    {SPNG_ENOPLTE, "palette absente"},
    {SPNG_ECHUNK_LIMITS, "bloc au-delà de la limite"},
    {SPNG_ECHUNK_STDLEN, "longueur de bloc invalide"},
    {SPNG_EOI, "fin de l'image atteinte"},
};

// giflib numbers its decoding errors (D_GIF) and encoding errors (E_GIF) in separate ranges, so
// both fit in one table without a clash. Like the PNG texts, these take no parameters.
constexpr CodeText kGifTexts[] = {
    {D_GIF_ERR_OPEN_FAILED, "ouverture impossible"},
    {D_GIF_ERR_READ_FAILED, "fin du fichier avant la fin de l'image"},
    {D_GIF_ERR_NOT_GIF_FILE, "ce n'est pas un fichier GIF"},
    {D_GIF_ERR_NO_SCRN_DSCR, "descripteur d'écran absent"},
    {D_GIF_ERR_NO_IMAG_DSCR, "descripteur d'image absent"},
    {D_GIF_ERR_NO_COLOR_MAP, "palette absente"},
    {D_GIF_ERR_WRONG_RECORD, "type de bloc invalide"},
    {D_GIF_ERR_DATA_TOO_BIG, "plus de données que de pixels"},
    {D_GIF_ERR_NOT_ENOUGH_MEM, "mémoire insuffisante"},
    {D_GIF_ERR_CLOSE_FAILED, "fermeture impossible"},
    {D_GIF_ERR_NOT_READABLE, "fichier illisible"},
    {D_GIF_ERR_IMAGE_DEFECT, "données de l'image défectueuses"},
    {D_GIF_ERR_EOF_TOO_SOON, "fin du fichier avant la fin de l'image"},
    {E_GIF_ERR_WRITE_FAILED, "erreur d'écriture"},
    {E_GIF_ERR_DATA_TOO_BIG, "plus de données que de pixels"},
    {E_GIF_ERR_NOT_ENOUGH_MEM, "mémoire insuffisante"},
    {E_GIF_ERR_DISK_IS_FULL, "plus de place sur le disque"},
};

// libtiff's texts, by their form; the numbers they carry are kept.
struct TiffPattern {
    // Written as a raw string with the delimiter re, because some patterns contain )" themselves,
    // which would end a plain raw string too early.
    const char* english;  // an ECMAScript pattern
    const char* french;   // with $1, $2... for the pattern's groups
};

// Order matters, as the first pattern found wins. "Sorry, can not handle image" must follow the
// two about samples, whose messages may contain it, and "Premature EOF" must follow the form with
// a line number, or that number would be lost. Groups are numbered by the parentheses alone: in
// the tile read error the row and column are not captured, so $1 is the tile.
constexpr TiffPattern kTiffTexts[] = {
    {R"re(can not handle images with (\d+)-bit samples)re", "échantillons de $1 bits"},
    {R"re(can not handle images with IEEE floating-point samples)re",
     "échantillons en virgule flottante"},
    {R"re(Sorry, can not handle image)re", "organisation des données non prise en charge"},
    {R"re(Incorrect count for "([^"]+)")re", "nombre de valeurs faux pour l'étiquette $1"},
    {R"re(Invalid tile byte count for tile (\d+)\. Expected (\d+), got (\d+))re",
     "taille de la tuile $1 fausse ($2 octets attendus, $3 annoncés)"},
    {R"re(Not enough data at scanline (\d+))re", "données insuffisantes à la ligne $1"},
    {R"re(Read error at row \d+, col \d+, tile (\d+); got (\d+) bytes, expected (\d+))re",
     "tuile $1 incomplète ($2 octets sur $3)"},
    {R"re(Read error at row (\d+), col \d+; got (\d+) bytes, expected (\d+))re",
     "données incomplètes à la ligne $1 ($2 octets sur $3)"},
    {R"re(Read error at scanline \d+; got (\d+) bytes, expected (\d+))re",
     "bande incomplète ($1 octets sur $2)"},
    {R"re(Premature EOF at line (\d+))re", "données finies avant la fin de la page (ligne $1)"},
    {R"re(Premature EOF)re", "données finies avant la fin de la page"},
    {R"re(Failed to read directory at offset (\d+))re", "répertoire illisible à la position $1"},
    {R"re(Bad code word)re", "mot de code invalide"},
    {R"re(Corrupted LZW table)re", "table LZW endommagée"},
    {R"re(LZWDecode: Strip \d+ not terminated)re", "bande LZW non terminée"},
    {R"re(Wrong data type (\d+) for "([^"]+)")re", "type de données $1 faux pour l'étiquette $2"},
    {R"re(Not a TIFF)re", "ce n'est pas un fichier TIFF"},
    {R"re(Cannot read TIFF directory count)re", "répertoire TIFF illisible"},
    {R"re(Cannot handle zero number of (\w+))re", "aucune valeur pour $1"},
    {R"re(TIFF directory is missing required "([^"]+)" field)re",
     "étiquette obligatoire $1 absente"},
    {R"re(Decoding error at scanline (\d+))re", "erreur de décodage à la ligne $1"},
    {R"re(Seek error)re", "déplacement impossible dans le fichier"},
};

}  // namespace

// "lecture" with the reason "image vide" gives "lecture (image vide)"; with an empty reason it
// gives "lecture" alone, so an unknown code leaves no empty parentheses.
std::string withReason(std::string_view doing, const std::string& reason) {
    std::string text(doing);
    if (!reason.empty()) {
        text += " (" + reason + ")";
    }
    return text;
}

// `first` and `second` are the numbers that go with the message. They may hold anything when the
// text has no place for them.
std::string jpegReason(int messageCode, int first, int second) {
    const char* text = textOf(kJpegTexts, messageCode);
    // The test comes before formatting because a null format is undefined behaviour in snprintf.
    return text ? withParameters(text, first, second) : std::string();
}

std::string spngReason(int code) {
    const char* text = textOf(kSpngTexts, code);
    // Building a std::string from a null pointer is undefined behaviour, hence the test. SPNG_OK
    // is not in the table, so it too gives an empty reason.
    return text ? text : std::string();
}

// Takes the code of either a decoding or an encoding failure.
std::string gifReason(int code) {
    const char* text = textOf(kGifTexts, code);
    return text ? text : std::string();
}

// Goes through the patterns in table order and returns the French text of the first that occurs
// anywhere in the message, so words around it do not matter. The static list is built on the first
// call; if several threads arrive together, one builds it while the others wait, and after that it
// is only read.
std::string tiffReason(std::string_view text) {
    // Compiled once: libtiff may report many times in one file.
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> compiled;
        // Compiled in table order, because the search below uses one index for both the pattern
        // and its French text.
        for (const TiffPattern& entry : kTiffTexts) {
            compiled.emplace_back(entry.english);
        }
        return compiled;
    }();
    // A named copy is needed: the match keeps iterators into this string, which must still exist
    // when format reads the groups.
    const std::string english(text);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::smatch found;
        if (std::regex_search(english, found, patterns[i])) {
            // format returns only the French text with its groups filled in, not the rest of the
            // message. "Read error at row 0, col 0, tile 3; got 10 bytes, expected 64" becomes
            // "tuile 3 incomplète (10 octets sur 64)".
            return found.format(kTiffTexts[i].french);
        }
    }
    // A message of no known form gives an empty reason, so the English text is dropped, not shown.
    return {};
}

}  // namespace convertimg::detail
