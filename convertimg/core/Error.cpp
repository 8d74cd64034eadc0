/*
 * Turns failures into the French text shown to a person. An Error carries a code and an optional
 * detail: describe gives the fixed words for the code, systemReason gives words for an errno value
 * that callers can store as the detail, and message joins the two. The texts are built in, so they
 * do not change with the process's locale as strerror's may.
 */
#include "convertimg/core/Error.h"

#include <cerrno>

namespace convertimg {

// Returns string literals, which live as long as the program, so callers may keep the pointer. The
// switch has no default, which lets the compiler warn when a new ErrorCode is left without a text.
const char* describe(ErrorCode code) {
    switch (code) {
        case ErrorCode::ReadFailed:
            return "lecture impossible";
        case ErrorCode::NotThisFormat:
            return "format non reconnu";
        case ErrorCode::Unsupported:
            return "variante du format non prise en charge";
        case ErrorCode::Corrupt:
            return "fichier endommagé";
        case ErrorCode::Truncated:
            return "fichier tronqué";
        case ErrorCode::TooLarge:
            return "image trop grande";
        case ErrorCode::WriteFailed:
            return "écriture impossible";
        case ErrorCode::OutOfMemory:
            return "mémoire insuffisante";
        case ErrorCode::Cancelled:
            return "conversion annulée";
        case ErrorCode::BadArguments:
            return "ligne de commande incorrecte";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "erreur inconnue";
}

namespace {

// One errno value and its text. The lookup goes through the entries in turn, so their order is
// free and the first match wins. On Linux some names share a value (EWOULDBLOCK is EAGAIN, ENOTSUP
// is EOPNOTSUPP), so one entry serves both.
struct SystemText {
    int errnoValue;
    const char* text;
};

// What the system calls that read, write, rename and list files can report,
// in the words a person reads them in.
constexpr SystemText kSystemTexts[] = {
    {EPERM, "opération non permise"},
    {ENOENT, "fichier ou dossier introuvable"},
    {EINTR, "appel système interrompu"},
    {EIO, "erreur d'entrée-sortie"},
    {ENXIO, "périphérique absent"},
    {E2BIG, "liste d'arguments trop longue"},
    {EBADF, "descripteur de fichier invalide"},
    {EAGAIN, "ressource momentanément indisponible"},
    {ENOMEM, "mémoire insuffisante"},
    {EACCES, "accès refusé"},
    {EFAULT, "adresse invalide"},
    {EBUSY, "périphérique ou ressource occupé"},
    {EEXIST, "le fichier existe déjà"},
    {EXDEV, "lien entre deux systèmes de fichiers impossible"},
    {ENODEV, "périphérique introuvable"},
    {ENOTDIR, "un élément du chemin n'est pas un dossier"},
    {EISDIR, "c'est un dossier"},
    {EINVAL, "argument invalide"},
    {ENFILE, "trop de fichiers ouverts sur le système"},
    {EMFILE, "trop de fichiers ouverts"},
    {ETXTBSY, "fichier occupé"},
    {EFBIG, "fichier trop gros"},
    {ENOSPC, "plus de place sur le disque"},
    {ESPIPE, "déplacement impossible dans ce fichier"},
    {EROFS, "système de fichiers en lecture seule"},
    {EMLINK, "trop de liens"},
    {EPIPE, "tube fermé"},
    {EDEADLK, "interblocage évité"},
    {ENAMETOOLONG, "nom trop long"},
    {ENOLCK, "aucun verrou disponible"},
    {ENOSYS, "fonction non prise en charge par le système"},
    {ENOTEMPTY, "dossier non vide"},
    {ELOOP, "trop de niveaux de liens symboliques"},
    {ENODATA, "aucune donnée disponible"},
    {ETIME, "délai dépassé"},
    {ENOLINK, "lien rompu"},
    {EPROTO, "erreur de protocole"},
    {EOVERFLOW, "valeur trop grande pour le type de données"},
    {EILSEQ, "séquence d'octets invalide"},
    {EUSERS, "trop d'utilisateurs"},
    {ENOTSOCK, "ce n'est pas une socket"},
    {EOPNOTSUPP, "opération non prise en charge"},
    {ENETDOWN, "réseau hors service"},
    {ENETUNREACH, "réseau inaccessible"},
    {ENETRESET, "connexion réseau réinitialisée"},
    {ECONNABORTED, "connexion abandonnée"},
    {ECONNRESET, "connexion réinitialisée par le correspondant"},
    {ENOBUFS, "plus de tampon disponible"},
    {ENOTCONN, "non connecté"},
    {ESHUTDOWN, "connexion fermée"},
    {ETIMEDOUT, "délai de connexion dépassé"},
    {ECONNREFUSED, "connexion refusée"},
    {EHOSTDOWN, "hôte hors service"},
    {EHOSTUNREACH, "hôte inaccessible"},
    {ESTALE, "fichier réseau périmé"},
    {EREMOTEIO, "erreur d'entrée-sortie distante"},
    {EDQUOT, "quota disque dépassé"},
    {ENOMEDIUM, "aucun support dans le lecteur"},
    {EMEDIUMTYPE, "mauvais type de support"},
    {ECANCELED, "opération annulée"},
    {EOWNERDEAD, "le propriétaire du verrou a disparu"},
    {EKEYEXPIRED, "clé expirée"},
    {ERFKILL, "opération impossible : périphérique désactivé"},
    {EHWPOISON, "page mémoire endommagée"},
    {EUCLEAN, "structure du système de fichiers à réparer"},
    {ENOKEY, "clé indisponible"},
};

}  // namespace

// Takes the value rather than reading errno itself, so callers can save it before a later call
// overwrites it. A linear search is enough for a short table read only on failure.
std::string systemReason(int errnoValue) {
    for (const SystemText& entry : kSystemTexts) {
        if (entry.errnoValue == errnoValue) {
            return entry.text;
        }
    }
    // Keeps the number so that an unlisted error can still be looked up; zero, which has no entry,
    // ends here too.
    return "erreur du système numéro " + std::to_string(errnoValue);
}

// WriteFailed with the detail systemReason(EACCES) gives "écriture impossible : accès refusé".
std::string message(const Error& error) {
    std::string text = describe(error.code);
    // Without a detail the code's text stands alone, with no dangling separator. The space before
    // the colon follows French typography.
    if (!error.detail.empty()) {
        text += " : ";
        text += error.detail;
    }
    return text;
}

}  // namespace convertimg
