/*
 * Holds the wording of the About and Help windows as two compile-time tables of UTF-8 literals and
 * hands each out as a QStringList. Both public functions go through one template, which decodes a
 * table entry by entry and keeps the order, the blanks and the empty entries. Nothing is cached,
 * so each call builds a fresh list for its caller.
 */
#include "infowindows/core/InfoTexts.h"

#include <array>

namespace infowindows {
namespace {

// UTF-8 source lines; the indentation is counted in blanks.
constexpr std::array kAboutLines = {
    "", "      © Conversion d'images", "", "            auteur@example.org",
    "", "         www.example.org",
};

// The array takes its length from the initialisers, 34 entries here. Each entry is one printed
// row, so a comma left out would join two literals and move the rows after them up by one.
constexpr std::array kHelpLines = {
    "",
    "   Ce programme confie la conversion des images à ConvertImg.exe, le convertisseur",
    "   gratuit qui l'accompagne. Pour qu'il fonctionne, les contrôles et les",
    "   bibliothèques dont le programme a besoin doivent être installés sur le",
    "   système. Tous ces éléments se trouvent dans le dossier du programme, où",
    "   ConvertImg.exe doit rester.",
    "",
    "   Ce logiciel permet de convertir les fichiers *.bmp, *.pcx, *.tga, *.gif, *.jpg,",
    "   *.tif, *.png en fichiers de l'une ou l'autre de ces extensions. Il existe cependant",
    "   quelques incompatibilités que le programme signale. Par ailleurs, suivant les",
    "   caractéristiques du fichier lu, la conversion peut s'avérer impossible ou",
    "   décevante dans quelques cas très rares.",
    "",
    "   On peut convertir un seul fichier à la fois ou tous les fichiers d'un dossier",
    "   au cours d'un seul passage.",
    "",
    "   Plusieurs autres options sont disponibles, notamment l'ajustement de la qualité",
    "   des images Jpeg en sortie. Cet ajustement s'effectue au moyen d'un curseur.",
    "   Plus la valeur est haute (maximum 100), plus la qualité est bonne et plus la taille",
    "   du fichier est élevée. Plus la valeur est faible (minimum 0), plus la qualité est",
    "   médiocre et plus la taille du fichier est réduite. Par défaut, la valeur est mise",
    "   à 80 ce qui donne généralement un bon compromis qualité/dimension du fichier.",
    "",
    "   Le résultat est écrit dans un dossier Pelvar figurant dans le dossier temporaire",
    "   de Windows (Temp). Les fichiers écrits portent le même nom que les fichiers lus,",
    "   sauf l'extension qui est bien sûr modifiée.",
    "",
    "   Ce programme est un logiciel libre : vous pouvez le redistribuer et le modifier",
    "   selon les termes de la licence publique générale GNU, version 3 ou ultérieure.",
    "   Il est fourni tel quel, SANS AUCUNE GARANTIE, ni expresse ni implicite, pas même",
    "   de qualité marchande ou d'adéquation à un usage particulier. Les auteurs ne",
    "   sauraient être tenus responsables des dommages nés de son utilisation.",
    "",
    "   Informations et suggestions : auteur@example.org",
};

// N is deduced from the table, so one body serves the 6 About entries and the 34 Help entries.
template <std::size_t N>
QStringList toLines(const std::array<const char*, N>& table) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(N));
    for (const char* line : table) {
        // The literals are UTF-8 bytes, two for an é; read as Latin-1 they would give two wrong
        // characters. An empty literal still appends an empty string and so keeps its row.
        lines.append(QString::fromUtf8(line));
    }
    return lines;
}

}  // namespace

QStringList aboutText() {
    return toLines(kAboutLines);
}
QStringList helpText() {
    return toLines(kHelpLines);
}

}  // namespace infowindows
