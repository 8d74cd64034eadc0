#include "Error.h"

#include <cerrno>

namespace convertimg {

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
    return "erreur inconnue";
}

std::string systemReason(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
            return "fichier ou dossier introuvable";
        case EACCES:
        case EPERM:
            return "accès refusé";
        case ENOTDIR:
            return "un élément du chemin n'est pas un dossier";
        case EISDIR:
            return "c'est un dossier";
        case ENOSPC:
            return "plus de place sur le disque";
        case EROFS:
            return "système de fichiers en lecture seule";
        case EEXIST:
            return "le fichier existe déjà";
        case ENAMETOOLONG:
            return "nom trop long";
        case EMFILE:
        case ENFILE:
            return "trop de fichiers ouverts";
        case EIO:
            return "erreur d'entrée-sortie";
        case ENOMEM:
            return "mémoire insuffisante";
        case EDQUOT:
            return "quota disque dépassé";
        case EFBIG:
            return "fichier trop gros";
    }
    return "erreur système " + std::to_string(errnoValue);
}

std::string message(const Error& error) {
    std::string text = describe(error.code);
    if (!error.detail.empty()) {
        text += " : ";
        text += error.detail;
    }
    return text;
}

}  // namespace convertimg
