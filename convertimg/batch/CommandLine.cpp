/*
 * Turns the program's arguments into a CommandLine or a BadArguments error, recognises the
 * one-argument requests for help or version, and builds the usage text. parseCommandLine consumes
 * leading arguments for as long as isOption accepts them and passes each to applyOption, which
 * fills in the line; what remains must be a source and a folder. Both helpers look names up in the
 * write formats first and then in the switch table, so an argument accepted by one is found by the
 * other.
 */
#include "convertimg/batch/CommandLine.h"

#include <charconv>

#include "convertimg/batch/PathNames.h"

namespace convertimg {

namespace {

Error bad(std::string detail) {
    return fail(ErrorCode::BadArguments, std::move(detail));
}

// Accepts one to three digits and nothing else: "080" gives 80, while "+80", "101" and "0100" are
// refused. With at most three digits the value cannot exceed 999, so from_chars has no overflow to
// report. `quality` is left alone on failure.
bool parseQuality(std::string_view text, int& quality) {
    if (text.empty() || text.size() > 3) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > 100) {
        return false;
    }
    quality = value;
    return true;
}

// The switches beside the write formats' tokens, by name after the slash in
// any capitals, as on Windows; a valued one is its name and then its value
// ("/Fact=80").
enum class Switch { Silent, Replace, Dither, Quality };
// For a valued switch `name` is a prefix that includes the equals sign, and the value is whatever
// follows it.
struct SwitchName {
    std::string_view name;
    bool valued;
    Switch which;
};
constexpr SwitchName kSwitches[] = {
    {"S", false, Switch::Silent},
    {"R", false, Switch::Replace},
    {"Dither", false, Switch::Dither},
    {"Fact=", true, Switch::Quality},
};

// Returns an entry of the static table, valid for the whole run, or null for an unknown name. Both
// sides are folded, so capitals do not matter.
const SwitchName* findSwitch(std::string_view name) {
    const std::string folded = foldCase(name);
    for (const SwitchName& s : kSwitches) {
        const std::string switchName = foldCase(s.name);
        // A plain switch must match whole, so "Sx" is not "S"; a valued one matches by its start,
        // so "Fact=80" and a bare "Fact=" are both found, but "Fact" is not.
        if (s.valued ? folded.starts_with(switchName) : folded == switchName) {
            return &s;
        }
    }
    return nullptr;
}

// One of our options, by its form alone ("/Fact=" whatever its value).
bool isOption(std::string_view arg) {
    // A lone "/" is the root folder, never an option.
    if (arg.size() < 2 || arg[0] != '/') {
        return false;
    }
    const std::string_view name = arg.substr(1);
    return findWriteFormat(name) || findSwitch(name);
}

// Looks like an option the user meant but we do not know ("/Q", "/webp",
// "--aide" among others): a single component after the slash, as no source or
// folder would be given next to two other positional arguments.
bool looksLikeOption(std::string_view arg) {
    if (arg.starts_with("--")) {
        return true;
    }
    // "/webp" passes; "/home/a.bmp" does not, because of its second slash.
    return arg.size() >= 2 && arg[0] == '/' && arg.find('/', 1) == std::string_view::npos;
}

// Needs an argument that isOption has accepted: the slash is cut off unchecked and the switch
// lookup is dereferenced without a null test.
Status applyOption(std::string_view arg, CommandLine& line, bool& qualityGiven) {
    const std::string_view name = arg.substr(1);
    if (const WriteFormat* format = findWriteFormat(name)) {
        // Refused even when the same format is repeated; /S, /R and /Dither may be repeated, since
        // setting them again changes nothing.
        if (line.format) {
            return bad("format d'écriture donné deux fois : " + std::string(arg));
        }
        line.format = format;
        return Ok{};
    }
    const SwitchName& given = *findSwitch(name);
    switch (given.which) {
        case Switch::Silent:  // the converter never asks anything
            break;
        case Switch::Replace:
            line.replace = true;
            break;
        case Switch::Dither:
            line.encode.dither = true;
            break;
        case Switch::Quality:
            // A separate flag is needed because jpegQuality starts with a default, so its value
            // cannot tell whether /Fact was given.
            if (qualityGiven) {
                return bad("qualité donnée deux fois : " + std::string(arg));
            }
            // The value starts after the switch's own name: "Fact=80" without its five first
            // characters leaves "80". An empty value fails here, not in isOption.
            if (!parseQuality(name.substr(given.name.size()), line.encode.jpegQuality)) {
                return bad("qualité hors de 0 à 100 : " + std::string(arg));
            }
            qualityGiven = true;
            break;
    }
    return Ok{};
}

}  // namespace

// The order of the checks decides which mistake is named when there are several: bad options
// first, then a dash in the source's place, too many paths, a missing format, too few paths and
// last an empty path.
Result<CommandLine> parseCommandLine(std::span<const std::string_view> arguments) {
    CommandLine line;
    bool qualityGiven = false;
    std::size_t first = 0;  // the first positional argument
    // The first argument that is not an option ends them for good: a "/R" after the source counts
    // as a positional argument.
    for (; first < arguments.size() && isOption(arguments[first]); ++first) {
        if (auto applied = applyOption(arguments[first], line, qualityGiven); !applied) {
            return applied.error();
        }
    }
    const auto positional = arguments.subspan(first);
    // "--aide", "-v": no source or folder is given so.
    if (!positional.empty() && positional[0].size() >= 2 && positional[0][0] == '-' &&
        (positional[0][1] == '-' || positional[0].size() == 2)) {
        // Only two leading dashes, or a dash and a single character, are refused; a name such as
        // "-a.bmp" goes on as a source.
        return bad("option inconnue : " + std::string(positional[0]));
    }
    // Tested before the missing format, so that "/webp a.bmp out" is told that "/webp" is unknown,
    // not that no format was given. With "a b c" the third argument is blamed instead.
    if (positional.size() > 2) {
        if (looksLikeOption(positional[0])) {
            return bad("option inconnue : " + std::string(positional[0]));
        }
        return bad("argument inattendu : " + std::string(positional[2]));
    }
    if (!line.format) {
        return bad("format d'écriture manquant");
    }
    if (positional.size() < 2) {
        return bad("il faut une source et un dossier de résultat après les options");
    }
    line.source = std::string(positional[0]);
    line.resultFolder = std::string(positional[1]);
    // An empty argument, such as a quoted empty shell variable, still counts as positional, so the
    // count above does not catch it.
    if (line.source.empty() || line.resultFolder.empty()) {
        return bad("source ou dossier de résultat vide");
    }
    return line;
}

// These count only when alone and spelled exactly so; "-h" followed by paths goes to
// parseCommandLine, which refuses it as an unknown option.
InfoRequest infoRequest(std::span<const std::string_view> arguments) {
    if (arguments.size() != 1) {
        return InfoRequest::None;
    }
    if (arguments[0] == "-h" || arguments[0] == "--help" || arguments[0] == "/?") {
        return InfoRequest::Usage;
    }
    if (arguments[0] == "--version") {
        return InfoRequest::Version;
    }
    return InfoRequest::None;
}

namespace {

// Joins with single spaces what `name` gives for each format; no formats give an empty string.
template <typename Formats, typename Name>
std::string namesOf(const Formats& formats, Name name) {
    std::string names;
    for (const auto& format : formats) {
        if (!names.empty()) {
            names += ' ';
        }
        names += name(format);
    }
    return names;
}

}  // namespace

// Built on the first call and kept, so the reference stays valid for later callers.
const std::string& usageText() {
    static const std::string text = [] {
        // The format lists come from the registry, so a format added there shows up here by
        // itself.
        const std::string written =
            namesOf(writeFormats(), [](const WriteFormat& f) { return f.token; });
        const std::string read = namesOf(readFormats(), [](const ReadFormat& f) { return f.name; });
        // A default EncodeOptions is also what parseCommandLine starts from, so the text states
        // the quality really used without /Fact.
        const std::string quality = std::to_string(EncodeOptions{}.jpegQuality);
        return "Usage : ConvertImg /FORMAT [/S] [/R] [/Dither] [/Fact=N] SOURCE DOSSIER_RÉSULTAT\n"
               "Convertit une image, ou chaque image d'un dossier qui répond à un motif. Les\n"
               "options viennent avant les deux chemins, en majuscules ou en minuscules.\n"
               "  FORMAT      format d'écriture : " +
               written +
               "\n"
               "  /S          sans question (le convertisseur n'en pose jamais)\n"
               "  /R          remplace un résultat qui existe déjà (sinon il est gardé)\n"
               "  /Dither     tramage des couleurs réduites à une palette (GIF) ; sinon la\n"
               "              couleur la plus proche\n"
               "  /Fact=N     qualité JPEG, de 0 à 100 (" +
               quality +
               " sans /Fact)\n"
               "  SOURCE      un fichier, ou un dossier suivi d'un motif (*.bmp, photo?.jpg) ;\n"
               "              formats lus : " +
               read +
               ",\n"
               "              reconnus au contenu (TGA à l'extension .tga)\n"
               "  DOSSIER_RÉSULTAT  dossier où sont écrits les résultats, créé s'il manque\n"
               "  -h, --help, /?  cette aide ; --version  la version\n"
               "Environnement :\n"
               "  CONVERTIMG_PROGRESS=window|terminal|none  la fenêtre de progression, la ligne\n"
               "              de progression ou rien (par défaut : la ligne sur un terminal, la\n"
               "              fenêtre sans terminal quand un affichage répond)\n"
               "  CONVERTIMG_THREADS=N  nombre de fils de travail (par défaut : les processeurs\n"
               "              que le processus peut utiliser)\n"
               "Code de retour : 0 tout est converti (ou gardé sans /R), 1 des fichiers en\n"
               "échec, 2 ligne de commande incorrecte, 128 + le signal qui a arrêté le programme.\n"
               "Exemple : ConvertImg /png 'photos/*.bmp' converties\n"
               "Voir aussi : man ConvertImg\n";
    }();
    return text;
}

}  // namespace convertimg
