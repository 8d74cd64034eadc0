#include "Error.h"

namespace convertimg {

const char* describe(ErrorCode code) {
    switch (code) {
        case ErrorCode::ReadFailed: return "lecture impossible";
        case ErrorCode::NotThisFormat: return "format non reconnu";
        case ErrorCode::Unsupported: return "variante du format non prise en charge";
        case ErrorCode::Corrupt: return "fichier endommagé";
        case ErrorCode::Truncated: return "fichier tronqué";
        case ErrorCode::TooLarge: return "image trop grande";
        case ErrorCode::WriteFailed: return "écriture impossible";
        case ErrorCode::OutOfMemory: return "mémoire insuffisante";
        case ErrorCode::Cancelled: return "conversion annulée";
    }
    return "erreur inconnue";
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
