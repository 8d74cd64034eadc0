/*
 * Holds the French wording and the grouping that describe the window's controls to assistive
 * technology, as one constant table handed out by a single accessor. A row is tied to its control
 * by the name in .control, and .group points to another row by the same kind of name. Each group
 * named here has its own row earlier in the table. These links are plain strings, so the compiler
 * does not notice when a control is renamed in one place only. Fields that a row leaves out take
 * the defaults of viewkit::AccessRow.
 */
#include "frontend/core/ControlAccessTable.h"

#include <array>

namespace frontend {
namespace {

using Row = viewkit::AccessRow;

// Names are the captions but where a control has none. The write buttons
// stand on the window over the " Ecriture" box, and the frames over the two
// label panels: each is told the group it lies in.
constexpr std::array kRows = {
    Row{.control = "Form1",
        .description = "Convertit une image, ou toutes les images d'un dossier, d'un format "
                       "dans un autre"},
    Row{.control = "Label1",
        .description = "Les formats lus et les formats écrits",
        .groupsOthers = true},
    Row{.control = "Label5",
        .description = "La qualité Jpeg et l'ajustement de la couleur",
        .groupsOthers = true},
    Row{.control = "Frame3", .description = "Le format des images à lire", .group = "Label1"},
    Row{.control = "Option1", .description = "Lire des images BMP"},
    Row{.control = "Option4", .description = "Lire des images PCX"},
    Row{.control = "Option5", .description = "Lire des images TGA, compressées ou non"},
    Row{.control = "Option6", .description = "Lire des images GIF"},
    Row{.control = "Option7", .description = "Lire des images JPEG"},
    Row{.control = "Option8", .description = "Lire des images TIFF, compressées ou non"},
    Row{.control = "Option9", .description = "Lire des images PNG"},
    Row{.control = "Frame4", .description = "Le format des images à écrire", .group = "Label1"},
    Row{.control = "Option10", .description = "Écrire en BMP", .group = "Frame4"},
    Row{.control = "Option13", .description = "Écrire en PCX", .group = "Frame4"},
    Row{.control = "Option14", .description = "Écrire en TGA non compressé", .group = "Frame4"},
    Row{.control = "Option15", .description = "Écrire en TGA compressé (RLE)", .group = "Frame4"},
    Row{.control = "Option16", .description = "Écrire en GIF, 256 couleurs", .group = "Frame4"},
    Row{.control = "Option17",
        .description = "Écrire en JPEG, à la qualité choisie",
        .group = "Frame4"},
    Row{.control = "Option18", .description = "Écrire en TIFF non compressé", .group = "Frame4"},
    Row{.control = "Option19",
        .description = "Écrire en TIFF compressé (PackBits)",
        .group = "Frame4"},
    Row{.control = "Option20", .description = "Écrire en TIFF compressé (LZW)", .group = "Frame4"},
    Row{.control = "Option22", .description = "Écrire en PNG", .group = "Frame4"},
    Row{.control = "Frame5", .description = "Un seul fichier ou tout un dossier"},
    Row{.control = "Option23", .description = "Convertir le seul fichier choisi"},
    Row{.control = "Option24",
        .description = "Convertir tous les fichiers du format lu dans le dossier du fichier "
                       "choisi"},
    Row{.control = "Command1", .description = "Choisir un fichier et lancer la conversion"},
    Row{.control = "Command2", .description = "Fermer le programme"},
    Row{.control = "Command3", .description = "Ouvrir la fenêtre A propos"},
    Row{.control = "Command4", .description = "Ouvrir l'aide"},
    Row{.control = "Frame2",
        .description = "La qualité des images Jpeg écrites",
        .group = "Label5"},
    Row{.control = "Slider1",
        .name = "Qualité Jpeg",
        .description = "De 0 (fichiers les plus petits) à 100 (meilleure qualité) ; 80 par "
                       "défaut"},
    Row{.control = "Line1",
        .name = "Séparation",
        .description = "Entre la qualité Jpeg et l'ajustement de la couleur",
        .group = "Label5"},
    Row{.control = "Frame1",
        .description = "Tramer les couleurs quand il faut les réduire (GIF)",
        .group = "Label5"},
    Row{.control = "Option25", .description = "Tramer les couleurs"},
    Row{.control = "Option26", .description = "Prendre la couleur la plus proche, sans trame"},
    Row{.control = "Text1",
        .name = "État de la conversion",
        .description = "Où vont les résultats, ou pourquoi la conversion n'a pas eu lieu"},
};

}  // namespace

// The span points into a constexpr array with static storage, so it stays valid for the whole run
// and callers may keep it, but they cannot change the rows. The array deduces its length from its
// initialisers, so a new row needs no count adjusted. The order matters, as the window's row has
// to stay first. The slider's range and its default of 80 are only words in a description: nothing
// in the table ties them to the slider itself, so a change there has to be repeated in the text.
std::span<const viewkit::AccessRow> controlAccessTable() {
    return kRows;
}

}  // namespace frontend
