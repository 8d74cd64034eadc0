#pragma once

#include <QString>
#include <array>

namespace frontend {

// Everything the window tells the user goes through the status box.
enum class Status {
    GifRefused,     // followed by the read extension
    NoWriteOption,  // written by WriteFormat; the run goes on
    NoFileSelected,
    SameFormat,
    CannotRun,
    Started,  // followed by the result folder
    StartFailed,
};

// Each text is head + argument + tail; only two of them take an argument.
struct StatusRow {
    Status status;
    const char16_t* head;
    const char16_t* tail;
};

inline constexpr std::array<StatusRow, 7> kStatusTexts{{
    {Status::GifRefused, u"Opération abandonnée. La conversion de ",
     u" en gif donne de mauvais résultats"},
    {Status::NoWriteOption, u"Option d'écriture?", u""},
    {Status::NoFileSelected, u"Aucun fichier sélectionné", u""},
    {Status::SameFormat, u"Même extension en lecture et écriture!", u""},
    {Status::CannotRun, u"Exécution impossible", u""},
    {Status::Started, u"Résultat en ", u""},
    {Status::StartFailed, u"Conversion avortée", u""},
}};

QString statusText(Status status, const QString& argument = {});

}  // namespace frontend
