/*
 * Turns the program's arguments into a CommandLine, or into an error that says what is wrong.
 * parseCommandLine walks the leading arguments that isOption accepts and hands each to
 * applyOption, which fills the line in place; the first argument it does not accept starts the
 * positional part, source then result folder. The format tokens come from the registry, the other
 * switches from the table here. infoRequest answers separately for a lone question about the
 * program, which parseCommandLine would refuse.
 */
#include "convertimg/batch/CommandLine.h"

#include <charconv>

namespace convertimg {

namespace {

Error bad(std::string detail) {
    return fail(ErrorCode::BadArguments, std::move(detail));
}

// Digits only, so a sign or a space is refused. The limit of three characters keeps the value at
// 999 or less, so the conversion cannot overflow: "080" gives 80, "101" is refused. On false,
// quality keeps its former value.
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

// The switches beside the write formats' tokens, by name after the slash;
// a valued one is its name and then its value ("/Fact=80").
enum class Switch { Silent, Replace, Dither, Quality };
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

// A valued switch matches by its beginning, the others whole: "Fact=80" and even "Fact=" find the
// quality switch, "Fact" and "Sx" find nothing. The value itself is checked later, in applyOption.
const SwitchName* findSwitch(std::string_view name) {
    for (const SwitchName& s : kSwitches)
        if (s.valued ? name.starts_with(s.name) : name == s.name) return &s;
    return nullptr;
}

// One of our options, by its form alone ("/Fact=" whatever its value).
bool isOption(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '/') return false;
    const std::string_view name = arg.substr(1);
    return findWriteFormat(name) || findSwitch(name);
}

// Looks like an option the user meant but we do not know ("/Q", "/dither",
// "--help" among others): a single component after the slash, as no source or
// folder would be given next to two other positional arguments.
bool looksLikeOption(std::string_view arg) {
    if (arg.starts_with("--")) return true;
    return arg.size() >= 2 && arg[0] == '/' && arg.find('/', 1) == std::string_view::npos;
}

// Needs an argument that isOption accepted: the dereference of findSwitch below relies on it.
// qualityGiven lives in the caller because jpegQuality alone cannot tell a given value from its
// default. A second format or quality is an error, while /S, /R and /Dither may be repeated.
Status applyOption(std::string_view arg, CommandLine& line, bool& qualityGiven) {
    const std::string_view name = arg.substr(1);
    if (const WriteFormat* format = findWriteFormat(name)) {
        if (line.format) return bad("format d'écriture donné deux fois : " + std::string(arg));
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
            if (qualityGiven) return bad("qualité donnée deux fois : " + std::string(arg));
            // For "/Fact=80", name is "Fact=80" and the five characters of "Fact=" are skipped,
            // leaving "80".
            if (!parseQuality(name.substr(given.name.size()), line.encode.jpegQuality))
                return bad("qualité hors de 0 à 100 : " + std::string(arg));
            qualityGiven = true;
            break;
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
    // Checked before the missing format, so that a mistyped one is named: in "/BMP a.bmp out" the
    // token has the wrong case, ends the options and makes three positional arguments, and the
    // error is about "/BMP" rather than a format left out.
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
    // A shell passes "" as a real argument, so the count above does not rule out empty names.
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

// Built on the first call and kept until the program ends, so the reference stays valid. The token
// list is read from the registry and follows it.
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
