#include "convertimg/batch/CommandLine.h"

#include <charconv>

namespace convertimg {

namespace {

Error bad(std::string detail) {
    return fail(ErrorCode::BadArguments, std::move(detail));
}

bool parseQuality(std::string_view text, int& quality) {
    if (text.empty() || text.size() > 3) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > 100) return false;
    quality = value;
    return true;
}

// One of our options, by its form alone ("/Fact=" whatever its value).
bool isOption(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '/') return false;
    const std::string_view name = arg.substr(1);
    return findWriteFormat(name) || name == "S" || name == "R" || name == "Dither" ||
           name.starts_with("Fact=");
}

// Looks like an option the user meant but we do not know ("/Q", "/dither",
// "--help" among others): a single component after the slash, as no source or
// folder would be given next to two other positional arguments.
bool looksLikeOption(std::string_view arg) {
    if (arg.starts_with("--")) return true;
    return arg.size() >= 2 && arg[0] == '/' && arg.find('/', 1) == std::string_view::npos;
}

Status applyOption(std::string_view arg, CommandLine& line, bool& qualityGiven) {
    const std::string_view name = arg.substr(1);
    if (const WriteFormat* format = findWriteFormat(name)) {
        if (line.format) return bad("format d'écriture donné deux fois : " + std::string(arg));
        line.format = format;
    } else if (name == "R") {
        line.replace = true;
    } else if (name == "Dither") {
        line.encode.dither = true;
    } else if (name.starts_with("Fact=")) {
        if (qualityGiven) return bad("qualité donnée deux fois : " + std::string(arg));
        if (!parseQuality(name.substr(5), line.encode.jpegQuality))
            return bad("qualité hors de 0 à 100 : " + std::string(arg));
        qualityGiven = true;
    }
    return Ok{};
}

}  // namespace

Result<CommandLine> parseCommandLine(std::span<const std::string_view> arguments) {
    CommandLine line;
    bool qualityGiven = false;
    std::size_t first = 0;  // the first positional argument
    for (; first < arguments.size() && isOption(arguments[first]); ++first)
        if (auto applied = applyOption(arguments[first], line, qualityGiven); !applied)
            return applied.error();
    const auto positional = arguments.subspan(first);
    if (positional.size() > 2) {
        if (looksLikeOption(positional[0]))
            return bad("option inconnue : " + std::string(positional[0]));
        return bad("argument inattendu : " + std::string(positional[2]));
    }
    if (!line.format) return bad("format d'écriture manquant");
    if (positional.size() < 2)
        return bad("il faut une source et un dossier de résultat après les options");
    line.source = std::string(positional[0]);
    line.resultFolder = std::string(positional[1]);
    if (line.source.empty() || line.resultFolder.empty())
        return bad("source ou dossier de résultat vide");
    return line;
}

InfoRequest infoRequest(std::span<const std::string_view> arguments) {
    if (arguments.size() != 1) return InfoRequest::None;
    if (arguments[0] == "--help" || arguments[0] == "/?") return InfoRequest::Usage;
    if (arguments[0] == "--version") return InfoRequest::Version;
    return InfoRequest::None;
}

const std::string& usageText() {
    static const std::string text = [] {
        std::string tokens;
        for (const WriteFormat& format : writeFormats()) {
            if (!tokens.empty()) tokens += ' ';
            tokens += format.token;
        }
        return "Usage : ConvertImg /FORMAT [/S] [/R] [/Dither] [/Fact=N] SOURCE DOSSIER_RESULTAT\n"
               "  FORMAT      format d'écriture : " +
               tokens +
               "\n"
               "  /S          sans question (le convertisseur n'en pose jamais)\n"
               "  /R          remplace un résultat qui existe déjà (sinon il est gardé)\n"
               "  /Dither     tramage des couleurs réduites à une palette (GIF)\n"
               "  /Fact=N     qualité JPEG, de 0 à 100\n"
               "  SOURCE      un fichier, ou un dossier suivi d'un motif (*.bmp, photo?.jpg)\n"
               "  DOSSIER_RESULTAT  dossier où sont écrits les résultats\n";
    }();
    return text;
}

}  // namespace convertimg
